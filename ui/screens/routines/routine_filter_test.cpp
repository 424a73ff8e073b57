/*
 * Checks the status filter against the four combinations of client or template and active or
 * inactive, and then that filter names convert back.
 */
#include "ui/screens/routines/routine_filter.h"

#include <gtest/gtest.h>

namespace kovra::ui::screens::routines {
namespace {

// Sets only the two fields that passesFilter reads; no client id makes a template.
stores::RoutineView routine(std::optional<std::string> clientId, bool active) {
  stores::RoutineView view;
  view.client_id = std::move(clientId);
  view.is_active = active;
  return view;
}

TEST(RoutineFilterTest, EachStatusPassesItsRoutinesAndAnActiveTemplatePassesTwo) {
  // The four flags say which filters let the routine through. Only the active template has two
  // besides All, because Active ignores the client and Backlog ignores the status.
  const struct {
    const char* what;
    stores::RoutineView routine;
    bool all, active, backlog, inactive;
  } cases[] = {
      {"active client routine", routine("c1", true), true, true, false, false},
      {"inactive client routine", routine("c1", false), true, false, false, true},
      {"inactive template", routine(std::nullopt, false), true, false, true, false},
      {"active template", routine(std::nullopt, true), true, true, true, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(passesFilter(RoutineFilter::All, test.routine), test.all);
    EXPECT_EQ(passesFilter(RoutineFilter::Active, test.routine), test.active);
    EXPECT_EQ(passesFilter(RoutineFilter::Backlog, test.routine), test.backlog);
    EXPECT_EQ(passesFilter(RoutineFilter::Inactive, test.routine), test.inactive);
  }
}

TEST(RoutineFilterTest, NamesReadBackAndUnknownNamesMeanAll) {
  for (const auto filter :
       {RoutineFilter::All, RoutineFilter::Active, RoutineFilter::Backlog, RoutineFilter::Inactive})
    EXPECT_EQ(routineFilterNamed(routineFilterName(filter)), filter);
  EXPECT_EQ(routineFilterName(RoutineFilter::Backlog), "backlog");
  // "templates" describes the backlog but is not its name, so it falls back to All.
  EXPECT_EQ(routineFilterNamed("templates"), RoutineFilter::All);
}

}  // namespace
}  // namespace kovra::ui::screens::routines
