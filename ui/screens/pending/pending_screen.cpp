/*
 * Renders a fixed title and icon as a heading above an empty-state panel, and hands the screen out
 * only as a RoutedScreen, so callers never depend on the concrete class.
 */
#include "ui/screens/pending/pending_screen.h"

#include "ui/components/empty_state.h"

namespace kovra::ui::screens {

namespace {

class PendingScreen final : public RoutedScreen {
 public:
  PendingScreen(std::string title, components::Icon icon) : title_(std::move(title)), icon_(icon) {}

  Node render() override {
    return h("div", {{"class", "screen screen--pending"}},
             {h("h1", {{"class", "screen__title"}}, {text(title_)}),
              components::emptyState({.icon = icon_, .title = title_})});
  }
  // Nothing here reacts to input, so each event is reported as not handled.
  bool handleEvent(const UiEvent&) override { return false; }

 private:
  std::string title_;
  components::Icon icon_;
};

}  // namespace

std::unique_ptr<RoutedScreen> makePendingScreen(std::string title, components::Icon icon) {
  return std::make_unique<PendingScreen>(std::move(title), icon);
}

}  // namespace kovra::ui::screens
