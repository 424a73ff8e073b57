#pragma once

// What a route shows while its screen is not built yet: the screen's name in
// an empty-state panel, so the content area is never blank.

#include <memory>
#include <string>

#include "ui/components/icon.h"
#include "ui/screens/routed_screen.h"

namespace kovra::ui::screens {

std::unique_ptr<RoutedScreen> makePendingScreen(std::string title, components::Icon icon);

}  // namespace kovra::ui::screens
