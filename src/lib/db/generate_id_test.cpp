/*
 * Checks the text form of generateId and that 1000 calls give no duplicate.
 */
#include "src/lib/db/generate_id.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace kovra::db {
namespace {

TEST(GenerateId, GivesDistinctLowerCaseVersionFourUuids) {
  // The fixed 4 is the version digit, and [89ab] is the digit holding the variant bits.
  const std::regex uuidV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = generateId();
    ASSERT_TRUE(std::regex_match(id, uuidV4)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace kovra::db
