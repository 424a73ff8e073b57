#include "ui/app/screen_factory.h"

#include "ui/screens/client_detail/client_detail_screen.h"
#include "ui/screens/clients/clients_screen.h"
#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/pending/pending_screen.h"
#include "ui/screens/routine_builder/routine_builder_screen.h"
#include "ui/screens/routines/routines_screen.h"

namespace kovra::ui {

namespace c = components;

std::unique_ptr<screens::RoutedScreen> makeRoutedScreen(Screen screen,
                                                        screens::RoutedScreenContext context) {
  const auto& texts = context.common.texts;
  switch (screen) {
    case Screen::Dashboard:
      return screens::makeDashboardScreen(std::move(context));
    case Screen::Clients:
      return screens::makeClientsScreen(std::move(context));
    case Screen::ClientDetail:
      return screens::makeClientDetailScreen(std::move(context));
    case Screen::Routines:
      return screens::makeRoutinesScreen(std::move(context));
    case Screen::RoutineNew:
    case Screen::RoutineEdit:
      return screens::makeRoutineBuilderScreen(std::move(context));
    case Screen::Settings:
      return screens::makePendingScreen(texts.translate("settings.title"), c::Icon::Settings);
    case Screen::Login:
    case Screen::Register:
      break;
  }
  return screens::makePendingScreen(texts.translate("navigation.dashboard"), c::Icon::Dashboard);
}

}  // namespace kovra::ui
