#pragma once

// Paging helpers for pulls: keyset paging by id, id chunks, and times as text.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/errors/thrown_value.h"
#include "base/async/task.h"

namespace kovra::sync {

inline constexpr std::int64_t kMaxPageSize = 1000;
inline constexpr int kPageBudget = 200;
inline constexpr std::size_t kIdChunkSize = 100;

// One page as a fetcher answers it: rows, an error, or neither (no result).
struct Page {
  std::optional<std::vector<nlohmann::json>> rows;
  std::optional<backend::ErrorObject> error;
};

// Fetches the page of rows whose id follows `afterId` (none for the first page).
using PageFetcher =
    std::function<async::Task<Page>(std::optional<std::string> afterId, std::int64_t pageSize)>;

struct PagedRows {
  std::vector<nlohmann::json> rows;
  bool complete = false;
  // "request-failed" or "page-budget-exhausted" when incomplete.
  std::optional<std::string> incompleteReason;
  std::optional<backend::ErrorObject> error;
};

// Calls `fetchPage` until a page comes back shorter than the page size (the
// size clamped to 1..1000; 0 means 1000), at most 200 times.
async::Task<PagedRows> fetchAllPages(PageFetcher fetchPage, std::int64_t pageSize = kMaxPageSize);

// Takes one page's rows; false stops the paging.
using PageSink = std::function<async::Task<bool>(std::vector<nlohmann::json> rows)>;

// Pages as fetchAllPages does, but hands each page to `sink` while the request
// for the following page is already on its way, so that writing a page and
// fetching the next overlap. The result keeps no rows. A sink that stops ends
// the paging incomplete with reason "stopped". No request is left running on
// return.
async::Task<PagedRows> streamAllPages(PageFetcher fetchPage, PageSink sink,
                                      std::int64_t pageSize = kMaxPageSize);

// Consecutive slices of at most `size` ids.
std::vector<std::vector<std::string>> chunkIds(const std::vector<std::string>& ids,
                                               std::size_t size = kIdChunkSize);

// "2023-11-14T22:13:20.000Z" for whole seconds since the epoch.
std::string secondsToIso(std::int64_t seconds);

}  // namespace kovra::sync
