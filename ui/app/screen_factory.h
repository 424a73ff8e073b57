#pragma once

// The screen each signed-in route shows.

#include <memory>

#include "ui/app/routes.h"
#include "ui/screens/routed_screen.h"

namespace kovra::ui {

std::unique_ptr<screens::RoutedScreen> makeRoutedScreen(Screen screen,
                                                        screens::RoutedScreenContext context);

}  // namespace kovra::ui
