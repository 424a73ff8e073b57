// Pages of a pull as the server may answer them, read by keyset paging both
// at once and streamed: the two agree, each request continues after the last
// id received, and a refusal's code is classified as the push counts it.
//
// The first byte picks the page size (1 to 4), the second after how many
// pages the streaming sink stops; the rest is a JSON list of answers: a list
// of rows, a refusal {"status": ..., "body": "..."}, or anything else for no
// result. Past the list every answer is an empty page.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/rest/rest_client.h"
#include "base/async/block_on.h"
#include "base/async/virtual_clock.h"
#include "sync-engine/paging.h"
#include "sync-engine/rejection.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using nlohmann::json;
namespace async = kovra::async;
namespace sync = kovra::sync;
using kovra::fuzz::check;

sync::Page pageOf(const json& answer) {
  sync::Page page;
  if (answer.is_array()) {
    page.rows.emplace(answer.begin(), answer.end());
  } else if (answer.is_object() && answer.contains("status") &&
             answer["status"].is_number_integer() && answer.contains("body") &&
             answer["body"].is_string()) {
    page.error = kovra::backend::restErrorFrom(answer["status"].get<int>(),
                                               answer["body"].get<std::string>());
  }
  return page;
}

void checkClassified(const std::optional<std::string>& code) {
  const auto rejection = sync::classifyRejection(code);
  const std::int64_t threshold = sync::thresholdOf(rejection);
  check((rejection == sync::RejectionClass::NotCounted) == (threshold == 0),
        "a counted rejection without a threshold");
  if (rejection != sync::RejectionClass::NotCounted) {
    std::size_t letters = 0;
    for (const char c : *code)
      letters += c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v';
    check(letters == 5, "a counted code that is not five characters");
  }
}

// Answers in order, checking that each request continues where the last full
// page ended.
struct Server {
  sync::PageFetcher fetcher() {
    return
        [this](std::optional<std::string> afterId, std::int64_t size) -> async::Task<sync::Page> {
          check(size >= 1 && size <= sync::kMaxPageSize, "a page size outside 1-1000");
          check(afterId == expectedAfter, "a request that does not continue after the last id");
          const json answer = asked < answers.size() ? answers[asked] : json::array();
          ++asked;
          sync::Page page = pageOf(answer);
          rowsSent += page.rows ? page.rows->size() : 0;
          if (page.rows && !page.rows->empty() && page.rows->back().is_object()) {
            const auto id = page.rows->back().find("id");
            expectedAfter = id != page.rows->back().end() && id->is_string()
                                ? std::optional<std::string>(id->get<std::string>())
                                : std::nullopt;
          }
          co_return page;
        };
  }
  std::vector<json> answers;
  std::size_t asked = 0;
  std::size_t rowsSent = 0;
  std::optional<std::string> expectedAfter;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static async::VirtualClock clock;
  static async::ScopedScheduler useClock(clock);
  if (size < 2)
    return 0;
  const std::int64_t pageSize = 1 + data[0] % 4;
  const std::size_t stopAfter = data[1];
  const auto answers = json::parse(data + 2, data + size, nullptr, false);
  if (answers.is_discarded() || !answers.is_array())
    return 0;

  for (const auto& answer : answers) {
    const sync::Page page = pageOf(answer);
    if (page.error)
      checkClassified(page.error->code);
  }

  Server whole;
  whole.answers.assign(answers.begin(), answers.end());
  const sync::PagedRows all = async::blockOn(sync::fetchAllPages(whole.fetcher(), pageSize));
  check(all.complete != all.incompleteReason.has_value(), "complete with a reason, or neither");
  check(all.rows.size() <= whole.rowsSent, "more rows than the pages held");

  Server streamed;
  streamed.answers = whole.answers;
  std::vector<json> received;
  std::size_t pages = 0;
  auto sink = [&](std::vector<json> rows) -> async::Task<bool> {
    received.insert(received.end(), rows.begin(), rows.end());
    co_return ++pages <= stopAfter;
  };
  const sync::PagedRows stream =
      async::blockOn(sync::streamAllPages(streamed.fetcher(), sink, pageSize));
  check(stream.rows.empty(), "a streamed result that keeps rows");
  const bool prefix = received.size() <= all.rows.size() &&
                      std::equal(received.begin(), received.end(), all.rows.begin());
  check(prefix, "streaming hands over other rows than reading at once");
  if (stream.incompleteReason != "stopped") {
    check(stream.complete == all.complete && stream.incompleteReason == all.incompleteReason,
          "streaming ends otherwise than reading at once");
    // A full page without a last id is kept by the one and not handed over
    // by the other; a complete read hands over the same rows.
    check(!all.complete || received.size() == all.rows.size(),
          "a complete stream that handed over fewer rows");
  }
  return 0;
}
