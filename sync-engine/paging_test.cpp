/*
 * Checks the paging loops, id slicing and time text against an in-memory table. FakeTable hands
 * out a fetcher that records each cursor it is given and counts the pages served, so the tests can
 * check which requests were made as well as which rows came back. The paging tests run their
 * coroutines to the end with blockOn under a scheduler on a virtual clock.
 */
#include "sync-engine/paging.h"

#include <gtest/gtest.h>

#include "base/async/block_on.h"
#include "base/async/virtual_clock.h"

namespace kovra::sync {
namespace {

// A server holding `total` rows with ids "r0000".."r<total-1>", failing the
// page whose number is `failPage` (counting from 1).
struct FakeTable {
  explicit FakeTable(int rows, int failingPage = 0) : total(rows), failPage(failingPage) {}

  int total = 0;
  // 0 fails no page, because pagesServed is raised before the comparison and so starts at 1.
  int failPage = 0;
  int pagesServed = 0;
  // The cursors in the order received; none stands for a request from the start.
  std::vector<std::optional<std::string>> afterIds;

  PageFetcher fetcher() {
    // The lambda holds this, so the table must outlive the fetcher and must not be moved while it
    // is in use.
    return [this](std::optional<std::string> afterId, std::int64_t size) -> async::Task<Page> {
      afterIds.push_back(afterId);
      // A failing request is still counted and its cursor is already recorded, so request counts
      // include it.
      if (++pagesServed == failPage)
        co_return Page{std::nullopt, backend::ErrorObject{}};
      int start = 0;
      // The cursor "r0999" gives 999, so the next page starts at row 1000.
      if (afterId)
        start = std::stoi(afterId->substr(1)) + 1;
      std::vector<nlohmann::json> rows;
      for (int i = start; i < total && static_cast<std::int64_t>(rows.size()) < size; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "r%04d", i);
        rows.push_back({{"id", id}});
      }
      // A cursor on the last row yields an empty list rather than missing rows, which the paging
      // code would take as a failure.
      co_return Page{rows, std::nullopt};
    };
  }
};

class PagingTest : public ::testing::Test {
 protected:
  // Declared before use_, which is built from it, so the clock is constructed first and destroyed
  // last.
  async::VirtualClock clock_;
  async::ScopedScheduler use_{clock_};
};

TEST_F(PagingTest, ReadsPagesUntilAShortOne) {
  FakeTable table(2500);
  const auto result = async::blockOn(fetchAllPages(table.fetcher(), 1000));
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.rows.size(), 2500u);
  // The pages hold 1000, 1000 and 500 rows; the second and third requests carry the last id of the
  // page before.
  EXPECT_EQ(table.afterIds,
            (std::vector<std::optional<std::string>>{std::nullopt, "r0999", "r1999"}));
}

TEST_F(PagingTest, AFailedPageMakesTheResultIncomplete) {
  FakeTable table(2500, 2);
  const auto result = async::blockOn(fetchAllPages(table.fetcher(), 1000));
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.incompleteReason, "request-failed");
  EXPECT_TRUE(result.error.has_value());
  // The rows of page one are kept although page two failed.
  EXPECT_EQ(result.rows.size(), 1000u);
}

TEST_F(PagingTest, PageSizeIsClampedAndTheBudgetIsTwoHundredPages) {
  FakeTable table(5000);
  const auto small = async::blockOn(fetchAllPages(table.fetcher(), 10));
  EXPECT_FALSE(small.complete);
  EXPECT_EQ(small.incompleteReason, "page-budget-exhausted");
  // 200 pages of 10 rows reach 2000 of the 5000 rows.
  EXPECT_EQ(small.rows.size(), 2000u);
  FakeTable exact(1000);
  const auto zero = async::blockOn(fetchAllPages(exact.fetcher(), 0));
  EXPECT_TRUE(zero.complete);
  EXPECT_EQ(exact.pagesServed, 2);  // a full page, then an empty one
}

TEST_F(PagingTest, AFullPageWhoseLastRowHasNoIdEndsThePagingIncomplete) {
  // One row per way to lack a usable id: no key, a null, a number, and a value that is no object.
  const std::vector<nlohmann::json> lastRows = {
      nlohmann::json::object(), {{"id", nullptr}}, {{"id", 7}}, nlohmann::json("not a row")};
  for (const auto& lastRow : lastRows) {
    std::vector<std::optional<std::string>> afterIds;
    PageFetcher fetcher = [&](std::optional<std::string> afterId,
                              std::int64_t) -> async::Task<Page> {
      afterIds.push_back(afterId);
      // Two rows at page size 2 make the page full, so the loop needs an id from the last one.
      std::vector<nlohmann::json> rows = {{{"id", "a"}}, lastRow};
      co_return Page{rows, std::nullopt};
    };
    const auto result = async::blockOn(fetchAllPages(fetcher, 2));
    EXPECT_FALSE(result.complete) << lastRow;
    EXPECT_EQ(result.incompleteReason, "request-failed") << lastRow;
    EXPECT_TRUE(result.error.has_value()) << lastRow;
    EXPECT_EQ(result.rows.size(), 2u) << lastRow;
    // A single request without a cursor shows that the paging stopped instead of starting over.
    EXPECT_EQ(afterIds, (std::vector<std::optional<std::string>>{std::nullopt})) << lastRow;
  }
}

TEST(ChunkIds, SplitsIntoConsecutiveSlices) {
  std::vector<std::string> ids;
  for (int i = 0; i < 250; ++i)
    ids.push_back(std::to_string(i));
  const auto chunks = chunkIds(ids);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[2].size(), 50u);
  EXPECT_EQ(chunks[1].front(), "100");
  // No ids give no slices, not one empty slice.
  EXPECT_TRUE(chunkIds({}).empty());
}

TEST(SecondsToIso, WritesUtcWithMilliseconds) {
  EXPECT_EQ(secondsToIso(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(secondsToIso(1700000000), "2023-11-14T22:13:20.000Z");
}

// Streaming: every page reaches the sink in order, the next request is sent
// before the sink writes the current page, and the result keeps no rows.
TEST_F(PagingTest, StreamedPagesOverlapTheNextRequestWithTheSink) {
  struct Case {
    int rows;
    int failingPage;
    int stopAfterPage;  // 0: never
    bool complete;
    const char* reason;
    // Differs from requests when a page fails or the sink stops: with 2500 rows and page 2
    // failing, one page is sunk but two are requested.
    int pagesSunk;
    int requests;
  };
  const std::vector<Case> cases = {
      {2500, 0, 0, true, "", 3, 3},
      {2000, 0, 0, true, "", 3, 3},  // an exact multiple ends on an empty page
      {2500, 2, 0, false, "request-failed", 1, 2},
      {2500, 0, 1, false, "stopped", 1, 2},  // the request in flight is still awaited
      {500, 0, 1, false, "stopped", 1, 1},
  };
  for (const Case& c : cases) {
    FakeTable table(c.rows, c.failingPage);
    std::vector<std::string> seen;
    int sunk = 0;
    bool overlapped = true;
    PageSink sink = [&](std::vector<nlohmann::json> rows) -> async::Task<bool> {
      ++sunk;
      const bool full = rows.size() == 1000;
      // While the sink holds full page n, n + 1 requests must have been recorded: during page 1
      // the table has already seen two cursors.
      if (full && static_cast<int>(table.afterIds.size()) != sunk + 1)
        overlapped = false;
      for (const auto& row : rows)
        seen.push_back(row["id"].get<std::string>());
      // sunk is at least 1 here, so a stopAfterPage of 0 never matches and the sink goes on.
      co_return sunk != c.stopAfterPage;
    };
    const auto result = async::blockOn(streamAllPages(table.fetcher(), sink, 1000));
    SCOPED_TRACE(std::to_string(c.rows) + " rows, failing " + std::to_string(c.failingPage));
    EXPECT_EQ(result.complete, c.complete);
    EXPECT_EQ(result.incompleteReason.value_or(""), c.reason);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(sunk, c.pagesSunk);
    EXPECT_EQ(table.pagesServed, c.requests);
    EXPECT_TRUE(overlapped);
    // Row i must carry the id built from i, which catches a gap, a repeat or a swapped page.
    for (std::size_t i = 0; i < seen.size(); ++i) {
      char id[32];
      std::snprintf(id, sizeof id, "r%04zu", i);
      ASSERT_EQ(seen[i], id);
    }
    if (c.complete) {
      EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.rows));
    }
  }
}

}  // namespace
}  // namespace kovra::sync
