/*
 * Pins down how the client roster is narrowed by search text and status together, how status names
 * convert to filter values and back, and how an expiry timestamp is written for a given language.
 * The table test runs its cases over one fixed roster of four and compares just the ids, in roster
 * order; the remaining checks are single calls.
 */
#include "ui/screens/clients/roster_filter.h"

#include <gtest/gtest.h>

#include "ui/screens/clients/medium_date.h"

namespace kovra::ui::screens::clients {
namespace {

// The client id is derived from the relation id, so "1" belongs to "c-1". An empty e-mail leaves
// the profile unset, and a name passed along with it is dropped.
stores::ClientRelationView relation(std::string id, std::string status,
                                    std::optional<std::string> name, std::string email) {
  stores::ClientRelationView view;
  view.id = id;
  view.client_id = "c-" + id;
  view.status = std::move(status);
  if (!email.empty())
    view.profile = stores::ClientProfileView{view.client_id, email, std::move(name), "client"};
  return view;
}

TEST(RosterFilterTest, SearchAndStatusNarrowTheRosterTogether) {
  const std::vector<stores::ClientRelationView> roster = {
      relation("1", "active", "Émilie Durand", "emilie@x.test"),
      relation("2", "pending", "Bob Stone", "BOB@X.TEST"),
      relation("3", "inactive", std::nullopt, "carla@y.test"),
      relation("4", "active", std::nullopt, ""),  // profile not in the mirror
  };
  const struct {
    std::string search;
    StatusFilter filter;
    std::vector<std::string> ids;
  } cases[] = {
      {"", StatusFilter::All, {"1", "2", "3", "4"}},
      {"   ", StatusFilter::All, {"1", "2", "3", "4"}},
      {"", StatusFilter::Active, {"1", "4"}},
      {"", StatusFilter::Pending, {"2"}},
      {"", StatusFilter::Inactive, {"3"}},
      {"ÉMILIE", StatusFilter::All, {"1"}},
      {"bob@x", StatusFilter::All, {"2"}},
      {"x.test", StatusFilter::All, {"1", "2"}},
      {"x.test", StatusFilter::Active, {"1"}},
      {"stone ", StatusFilter::All, {}},  // the text as typed, blanks included
      {"<b>", StatusFilter::All, {}},
  };
  for (const auto& c : cases) {
    // The trace names the search and the filter, since the compared ids alone would not tell which
    // case failed.
    SCOPED_TRACE("'" + c.search + "' " + std::string(statusFilterName(c.filter)));
    std::vector<std::string> ids;
    for (const auto& shown : filterRoster(roster, c.search, c.filter))
      ids.push_back(shown.id);
    EXPECT_EQ(ids, c.ids);
  }
  // Blanks alone do not count as a filter, which agrees with the table case where "   " keeps all
  // four clients.
  EXPECT_FALSE(isNarrowed("  ", StatusFilter::All));
  EXPECT_TRUE(isNarrowed("a", StatusFilter::All));
  EXPECT_TRUE(isNarrowed("", StatusFilter::Pending));
}

TEST(RosterFilterTest, FilterNamesReadBackAndUnknownOnesMeanAll) {
  for (const auto filter :
       {StatusFilter::All, StatusFilter::Active, StatusFilter::Pending, StatusFilter::Inactive})
    EXPECT_EQ(statusFilterNamed(statusFilterName(filter)), filter);
  EXPECT_EQ(statusFilterNamed("deleted"), StatusFilter::All);
}

TEST(RosterFilterTest, ExpiryDatesReadInTheInterfaceLanguage) {
  // Noon UTC is the same calendar day in every zone the machine may use but the far east.
  EXPECT_EQ(mediumDate("2026-01-15T12:00:00Z", "en"), "Jan 15, 2026");
  EXPECT_EQ(mediumDate("2026-01-15T12:00:00Z", "es"), "15 ene 2026");
  EXPECT_EQ(mediumDate("2026-08-03T12:00:00Z", "it"), "3 ago 2026");
  // The region is not followed: en-GB gets the same month-first form as en.
  EXPECT_EQ(mediumDate("2026-08-03T12:00:00Z", "en-GB"), "Aug 3, 2026");
  // Text that is no timestamp gives an empty result instead of a made-up date.
  EXPECT_EQ(mediumDate("soon", "en"), std::nullopt);
}

}  // namespace
}  // namespace kovra::ui::screens::clients
