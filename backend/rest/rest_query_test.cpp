/*
 * Compares the text that RestQuery renders with exact expected strings, without sending anything.
 * The URL cases fix both the parameter order and the percent-encoding, the next two tests feed in
 * values full of delimiters, and the last one covers the body and Prefer header of writes.
 */
#include "backend/rest/rest_query.h"

#include <gtest/gtest.h>

namespace kovra::backend {
namespace {

TEST(RestQuery, ReadsWithFiltersOrderAndLimit) {
  struct Case {
    RestQuery query;
    std::string expected;
  };
  // The first two cases expect the same URL, because a read without select() falls back to the
  // star. The setters return a reference to the temporary query, and the vector keeps a copy of
  // it.
  const std::vector<Case> cases = {
      {RestQuery("profiles").select().eq("id", "u-1"), "/profiles?select=%2A&id=eq.u-1"},
      {RestQuery("profiles").eq("id", "u-1"), "/profiles?select=%2A&id=eq.u-1"},
      {RestQuery("notifications")
           .select("id, type")
           .eq("profile_id", "p")
           .gte("created_at", "2024-01-01T00:00:00.000Z")
           .order("created_at", false)
           .limit(200),
       "/notifications?select=id%2C%20type&profile_id=eq.p&created_at=gte.2024-01-01T00%3A00%3A00."
       "000Z&order=created_at.desc&limit=200"},
      {RestQuery("professional_invites").is("claimed_at", "null"),
       "/professional_invites?select=%2A&claimed_at=is.null"},
      {RestQuery("exercise_set_logs").gt("id", "abc").lt("set_number", 3).neq("notes", nullptr),
       "/exercise_set_logs?select=%2A&id=gt.abc&set_number=lt.3&notes=neq.null"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.query.pathAndQuery(), c.expected);
}

TEST(RestQuery, QuotesListMembersSoThatNoValueCanChangeTheList) {
  RestQuery query("profiles");
  // The second member holds the list's own delimiters, a comma and a closing parenthesis; the
  // third holds the two characters that need a backslash inside quotes.
  query.in("id", {"a", "b,c)", "d\"e\\f"});
  // in.("a","b,c)","d\"e\\f") percent-encoded.
  EXPECT_EQ(query.pathAndQuery(),
            "/profiles?select=%2A&id=in.%28%22a%22%2C%22b%2Cc%29%22%2C%22d%5C%22e%5C%5Cf%22%29");
}

TEST(RestQuery, FilterValuesCannotAddParameters) {
  RestQuery query("routines");
  // The ampersand and equals sign must come out as %26 and %3D, or the value would start a second
  // select parameter.
  query.eq("trainer_id", "x&select=secret");
  EXPECT_EQ(query.pathAndQuery(), "/routines?select=%2A&trainer_id=eq.x%26select%3Dsecret");
}

TEST(RestQuery, WritesCarryTheirPreferences) {
  auto upsert = RestQuery("routines").upsert(nlohmann::json::array({{{"id", "r"}}}));
  EXPECT_EQ(upsert.pathAndQuery(), "/routines?on_conflict=id");
  EXPECT_EQ(upsert.prefer(), "resolution=merge-duplicates,return=minimal");
  EXPECT_EQ(upsert.body(), R"([{"id":"r"}])");

  // Here select() follows remove(), and naming a column turns the preference from minimal to
  // representation.
  auto deletion = RestQuery("professional_clients").remove().select("id").eq("id", "x");
  EXPECT_EQ(deletion.pathAndQuery(), "/professional_clients?select=id&id=eq.x");
  EXPECT_EQ(deletion.prefer(), "return=representation");

  auto update = RestQuery("profiles").update({{"role", "trainer"}}).eq("id", "u");
  EXPECT_EQ(update.prefer(), "return=minimal");
  EXPECT_FALSE(RestQuery("profiles").prefer().has_value());
}

}  // namespace
}  // namespace kovra::backend
