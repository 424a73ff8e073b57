/*
 * Checks both resolvers against tables of paths and expected outcomes. describe flattens a Route
 * into one line of text and screen builds the expected start of that line, so a table row needs
 * only two strings.
 */
#include "ui/app/routes.h"

#include <gtest/gtest.h>

namespace kovra::ui {
namespace {

// Parameters follow the screen number as name=value and query entries get a question mark, so a
// client id in the wrong map fails the comparison.
std::string describe(const Route& route) {
  if (const auto* redirect = std::get_if<Redirect>(&route))
    return "redirect " + redirect->to;
  const auto& match = std::get<RouteMatch>(route);
  std::string text = "screen " + std::to_string(static_cast<int>(match.screen));
  for (const auto& [name, value] : match.params)
    text += " " + name + "=" + value;
  for (const auto& [name, value] : match.query)
    text += " ?" + name + "=" + value;
  return text;
}

std::string screen(Screen s) {
  return "screen " + std::to_string(static_cast<int>(s));
}

TEST(Routes, SignedInPathsAndTheirRedirect) {
  // The encoded "c%2D1" must come back as "c-1" while "x=1" disappears, and "/clients/c-1/extra"
  // has one segment too many for a match.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", screen(Screen::Dashboard)},
      {"/clients", screen(Screen::Clients)},
      {"/clients/", screen(Screen::Clients)},
      {"/clients/c-1", screen(Screen::ClientDetail) + " clientId=c-1"},
      {"/routines", screen(Screen::Routines)},
      {"/routines/new", screen(Screen::RoutineNew)},
      {"/routines/new?clientId=c%2D1&x=1", screen(Screen::RoutineNew) + " ?clientId=c-1"},
      {"/routines/r-9", screen(Screen::RoutineEdit) + " routineId=r-9"},
      {"/settings", screen(Screen::Settings)},
      {"/login", "redirect /"},
      {"/register", "redirect /"},
      {"/clients/c-1/extra", "redirect /"},
      {"/nowhere", "redirect /"},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(describe(resolveSignedInRoute(path)), expected) << path;
}

TEST(Routes, SignedOutPathsAndTheirRedirect) {
  // Signed-in paths lead to the login screen here, the root among them.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/login", screen(Screen::Login)},
      {"/register", screen(Screen::Register)},
      {"/", "redirect /login"},
      {"/clients", "redirect /login"},
      {"/routines/new", "redirect /login"},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(describe(resolveSignedOutRoute(path)), expected) << path;
}

}  // namespace
}  // namespace kovra::ui
