/*
 * Picks the screen maker for a route and hands it the context. Just one return runs per call, so
 * the context is moved from once.
 */
#include "ui/app/screen_factory.h"

#include "ui/screens/client_detail/client_detail_screen.h"
#include "ui/screens/clients/clients_screen.h"
#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/routine_builder/routine_builder_screen.h"
#include "ui/screens/routines/routines_screen.h"

namespace kovra::ui {

std::unique_ptr<screens::RoutedScreen> makeRoutedScreen(Screen screen,
                                                        screens::RoutedScreenContext context) {
  switch (screen) {
    case Screen::Dashboard:
      return screens::makeDashboardScreen(std::move(context));
    case Screen::Clients:
      return screens::makeClientsScreen(std::move(context));
    case Screen::ClientDetail:
      return screens::makeClientDetailScreen(std::move(context));
    case Screen::Routines:
      return screens::makeRoutinesScreen(std::move(context));
    // One builder serves a new and an existing routine; the Screen value itself is not passed on,
    // only the context.
    case Screen::RoutineNew:
    case Screen::RoutineEdit:
      return screens::makeRoutineBuilderScreen(std::move(context));
    case Screen::Settings:  // the frame builds it from parts of its own
    case Screen::Login:     // signed-in windows never route to these two
    case Screen::Register:
      break;
  }
  // Reached for the three values that break above and for a value outside the enum, so these lead
  // to the dashboard maker.
  return screens::makeDashboardScreen(std::move(context));
}

}  // namespace kovra::ui
