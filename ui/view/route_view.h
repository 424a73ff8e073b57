#pragma once

// The view every window shows until the application frame replaces it: the
// product name, the current route and a few links between routes. It
// installs the navigation hook when it starts, as the signed-in frame does,
// and applies the stored colour theme.

#include "ui/view/interface.h"
#include "ui/view/view.h"

namespace kovra::ui {

class RouteView final : public View {
 public:
  explicit RouteView(Interface& window);
  Node render() override;
  void handleEvent(const UiEvent& event) override;

 private:
  Interface& window_;
};

}  // namespace kovra::ui
