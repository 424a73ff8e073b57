/*
 * Reads an id-ordered source page by page until it ends, either gathering the rows in memory or
 * handing each page to a sink, and adds small helpers for slicing id lists and writing times. Both
 * loops continue after the last id of the page before and take a page shorter than the requested
 * size as the end. A fetch error or a missing id is reported in PagedRows together with a reason,
 * while an exception from the sink is rethrown.
 */
#include "sync-engine/paging.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <exception>

#include "base/async/detached.h"

namespace kovra::sync {

async::Task<PagedRows> fetchAllPages(PageFetcher fetchPage, std::int64_t pageSize) {
  // A size of 5000 becomes 1000, and 0 or -3 also become 1000. The end test below compares with
  // this clamped size; against a raw 5000, a full page of 1000 would look like the last one.
  const std::int64_t size = pageSize <= 0 ? kMaxPageSize : std::min(pageSize, kMaxPageSize);
  PagedRows result;
  std::optional<std::string> afterId;
  for (int page = 0; page < kPageBudget; ++page) {
    Page answer = co_await fetchPage(afterId, size);
    // Rows of earlier pages stay in the result, so a caller must check complete before treating
    // them as the whole set.
    if (answer.error || !answer.rows) {
      result.incompleteReason = "request-failed";
      result.error = std::move(answer.error);
      co_return result;
    }
    const auto received = static_cast<std::int64_t>(answer.rows->size());
    for (auto& row : *answer.rows)
      result.rows.push_back(std::move(row));
    // An empty page ends here too, as size is at least 1, so back() below has a row to return.
    if (received < size) {
      result.complete = true;
      co_return result;
    }
    const auto& last = result.rows.back();
    if (!last.is_object() || !last.contains("id") || !last["id"].is_string()) {
      // Without the last id there is no next page to ask for; starting over
      // would fetch the same rows again.
      result.incompleteReason = "request-failed";
      result.error = backend::ErrorObject{};
      result.error->message = "the last row of a full page carries no id";
      co_return result;
    }
    afterId = last["id"].get<std::string>();
  }
  result.incompleteReason = "page-budget-exhausted";
  co_return result;
}

namespace {

// The id to continue after, or none when the last row carries no id.
std::optional<std::string> lastIdOf(const std::vector<nlohmann::json>& rows) {
  // Needs a non-empty vector; the caller asks only after a full page.
  const auto& last = rows.back();
  if (!last.is_object() || !last.contains("id") || !last["id"].is_string())
    return std::nullopt;
  return last["id"].get<std::string>();
}

}  // namespace

async::Task<PagedRows> streamAllPages(PageFetcher fetchPage, PageSink sink, std::int64_t pageSize) {
  const std::int64_t size = pageSize <= 0 ? kMaxPageSize : std::min(pageSize, kMaxPageSize);
  PagedRows result;
  async::Promise<Page> pending = async::share(fetchPage(std::nullopt, size));
  for (int page = 0; page < kPageBudget; ++page) {
    Page answer = co_await pending;
    if (answer.error || !answer.rows) {
      result.incompleteReason = "request-failed";
      result.error = std::move(answer.error);
      co_return result;
    }
    // Measured now because the rows are moved into the sink below.
    const bool last = static_cast<std::int64_t>(answer.rows->size()) < size;
    std::optional<std::string> afterId;
    if (!last) {
      afterId = lastIdOf(*answer.rows);
      if (!afterId) {
        result.incompleteReason = "request-failed";
        result.error = backend::ErrorObject{};
        result.error->message = "the last row of a full page carries no id";
        co_return result;
      }
    }
    // On the last page of the budget nothing is requested ahead, since no later turn would read
    // the answer.
    const bool another = !last && page + 1 < kPageBudget;
    if (another)
      pending = async::share(fetchPage(afterId, size));
    bool goOn = false;
    std::exception_ptr failure;
    try {
      goOn = co_await sink(std::move(*answer.rows));
    } catch (...) {
      // C++ allows no co_await inside a catch handler, so the exception is kept until the request
      // in flight has been awaited.
      failure = std::current_exception();
    }
    if (failure || !goOn) {
      // The request already sent still finishes here, so nothing outlives the caller.
      if (another) {
        try {
          co_await pending;
        } catch (...) {
          // Its answer is not wanted any more.
        }
      }
      if (failure)
        std::rethrow_exception(failure);
      result.incompleteReason = "stopped";
      co_return result;
    }
    if (last) {
      result.complete = true;
      co_return result;
    }
  }
  result.incompleteReason = "page-budget-exhausted";
  co_return result;
}

std::vector<std::vector<std::string>> chunkIds(const std::vector<std::string>& ids,
                                               std::size_t size) {
  if (size == 0)
    size = kIdChunkSize;
  std::vector<std::vector<std::string>> chunks;
  for (std::size_t start = 0; start < ids.size(); start += size) {
    // With 250 ids and size 100 the slices are [0,100), [100,200) and [200,250).
    const auto end = std::min(ids.size(), start + size);
    chunks.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(start),
                        ids.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return chunks;
}

std::string secondsToIso(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  std::array<char, 64> text{};
  // tm_year counts from 1900 and tm_mon from 0, so second 0 has 70 and 0 and prints 1970-01.
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.000Z", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text.data();
}

}  // namespace kovra::sync
