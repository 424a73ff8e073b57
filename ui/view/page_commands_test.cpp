/*
 * Checks how the command readers treat well-formed, missing and mistyped arguments. Each test
 * parses a literal JSON text, hands it to one reader and compares the resulting fields. The inputs
 * include arguments that are no object at all, which must read like an object without members.
 */
#include "ui/view/page_commands.h"

#include <gtest/gtest.h>

namespace kovra::ui {
namespace {

using native::bridge::Json;

TEST(PageCommandsTest, NavigateTakesOnlyAnApplicationPath) {
  const auto push = readNavigate(Json::parse(R"({"path":"/clients/7"})"));
  ASSERT_TRUE(push);
  EXPECT_EQ(push->path, "/clients/7");
  EXPECT_FALSE(push->pop);
  const auto pop = readNavigate(Json::parse(R"({"path":"/","mode":"pop"})"));
  ASSERT_TRUE(pop);
  EXPECT_TRUE(pop->pop);
  // One case per way to be refused: no path, an empty one, one without the leading slash, a
  // number, an array holding a good path, and arguments that are an array.
  for (const char* args : {R"({})", R"({"path":""})", R"({"path":"clients"})", R"({"path":7})",
                           R"({"path":["/"]})", R"([])"})
    EXPECT_FALSE(readNavigate(Json::parse(args))) << args;
  // A mode of the wrong type does not spoil the command: the path is still accepted and pop stays
  // false.
  EXPECT_FALSE(readNavigate(Json::parse(R"({"path":"/","mode":1})"))->pop);
}

TEST(PageCommandsTest, EnvironmentReadsTheFlagsItWasGiven) {
  const auto all = readEnvironment(Json::parse(R"({"online":false,"dark":true,"visible":true})"));
  EXPECT_EQ(all.online, false);
  EXPECT_EQ(all.dark, std::optional<bool>(true));
  EXPECT_EQ(all.visible, true);
  // A dark member that is no boolean means "no preference"; without one, no change.
  const auto odd = readEnvironment(Json::parse(R"({"online":"yes","dark":null})"));
  EXPECT_EQ(odd.online, std::nullopt);
  // The outer optional must be checked first, since the next line dereferences it to see the empty
  // inner one.
  ASSERT_TRUE(odd.dark);
  EXPECT_EQ(*odd.dark, std::nullopt);
  EXPECT_FALSE(readEnvironment(Json::parse("{}")).dark);
}

// An ok that was no boolean used to throw after the request was taken off
// the waiting list, so that the clipboard copy waited forever.
TEST(PageCommandsTest, AResultSucceedsOnlyWithOkTrue) {
  struct Case {
    const char* args;
    std::int64_t request;
    bool ok;
  };
  // The two members are read independently, so a bad request still lets ok be true. The text "3"
  // and the floating-point 1e300 are no integers, and 18446744073709551615 is an integer beyond
  // the signed 64-bit range; all three give request 0.
  const Case cases[] = {
      {R"({"request":3,"ok":true})", 3, true},
      {R"({"request":3,"ok":false})", 3, false},
      {R"({"request":3,"ok":"yes"})", 3, false},
      {R"({"request":3})", 3, false},
      {R"({"request":"3","ok":true})", 0, true},
      {R"({"request":1e300,"ok":true})", 0, true},
      {R"({"request":18446744073709551615})", 0, false},
      {R"("text")", 0, false},
  };
  for (const auto& c : cases) {
    const ResultCommand result = readResult(Json::parse(c.args));
    EXPECT_EQ(result.request, c.request) << c.args;
    EXPECT_EQ(result.ok, c.ok) << c.args;
  }
}

TEST(PageCommandsTest, ResyncKeepsTheRegionIdsThatAreTexts) {
  // Entries of other types are skipped one by one, and the order of the remaining ids is kept.
  EXPECT_EQ(readResyncRegions(Json::parse(R"({"regions":["a",1,null,"b"]})")),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(readResyncRegions(Json::parse(R"({"regions":"a"})")).empty());
  EXPECT_TRUE(readResyncRegions(Json::parse("null")).empty());
}

}  // namespace
}  // namespace kovra::ui
