/*
 * Runs the seen-ratings functions against a real storage file in a temporary directory, with a
 * fixed current time. The tests cover the cycle of counting, marking and counting again, reading
 * damaged records, and keeping other clients' entries when one is marked.
 */
#include "ui/stores/seen_hard_ratings.h"

#include <gtest/gtest.h>

#include "tests/support/temp_directory.h"

namespace kovra::ui::stores {
namespace {

using namespace std::chrono;

// `dir_` must be declared before `storage_`, whose path is built from it; members are also
// destroyed in reverse, so the storage goes before its directory.
class SeenHardRatingsTest : public ::testing::Test {
 protected:
  // Noon UTC keeps every log well inside its day in any zone the machine has.
  const TimeMs now_ = TimeMs(sys_days(2024y / 3 / 7) + 12h);
  kovra::testing::TempDirectory dir_;
  native::LocalStorage storage_{dir_.path() / "storage.json"};
};

TEST_F(SeenHardRatingsTest, MarkingSeenClearsTheCountUntilANewHardLogArrives) {
  // Just h1 counts: h-old is 9 days old, outside the recent window, and e1 is rated easy.
  std::vector<AdherenceLog> logs = {{"h1", now_ - days(2), "hard"},
                                    {"h-old", now_ - days(9), "hard"},
                                    {"e1", now_ - days(1), "easy"}};
  // Indexing the returned map gives an empty list for a client without an entry, so nothing counts
  // as seen yet.
  EXPECT_EQ(unseenHardCount(logs, readSeenHardRatings(storage_, "t1")["c1"], now_), 1);
  markHardRatingsSeen(storage_, "t1", "c1", logs, now_);
  EXPECT_EQ(unseenHardCount(logs, readSeenHardRatings(storage_, "t1")["c1"], now_), 0);
  EXPECT_EQ(readSeenHardRatings(storage_, "t1")["c1"], (std::vector<std::string>{"h1"}));

  logs.push_back({"h2", now_ - hours(1), "hard"});
  EXPECT_EQ(unseenHardCount(logs, readSeenHardRatings(storage_, "t1")["c1"], now_), 1);
  // Another trainer's record is apart.
  EXPECT_TRUE(readSeenHardRatings(storage_, "t2").empty());
}

TEST_F(SeenHardRatingsTest, AnUnreadableRecordCountsAsEmptyAndOnlyTextIdsAreKept) {
  // The first three cases fail as a whole: broken JSON, then valid JSON that is not an object. The
  // last one is read in part: the number and the null are dropped from c1, and c2 keeps an empty
  // list.
  const std::pair<const char*, SeenHardRatings> cases[] = {
      {"not json", {}},
      {"[\"h1\"]", {}},
      {"42", {}},
      {R"({"c1": ["h1", 7, null, "h2"], "c2": "h3"})", {{"c1", {"h1", "h2"}}, {"c2", {}}}},
  };
  for (const auto& [stored, expected] : cases) {
    ASSERT_TRUE(storage_.setItem(seenHardRatingsKey("t1"), stored));
    EXPECT_EQ(readSeenHardRatings(storage_, "t1"), expected) << stored;
  }
}

TEST_F(SeenHardRatingsTest, MarkingOneClientKeepsTheOthersInTheRecord) {
  // Stores c2 beforehand, so a write that kept just the marked client would lose it and fail the
  // comparison.
  ASSERT_TRUE(storage_.setItem(seenHardRatingsKey("t1"), R"({"c2": ["x"]})"));
  const std::vector<AdherenceLog> logs = {{"h1", now_, "hard"}};
  markHardRatingsSeen(storage_, "t1", "c1", logs, now_);
  EXPECT_EQ(readSeenHardRatings(storage_, "t1"), (SeenHardRatings{{"c1", {"h1"}}, {"c2", {"x"}}}));
}

}  // namespace
}  // namespace kovra::ui::stores
