#pragma once

// A view made of two functions, for tests that compose components without
// writing a view class.

#include <functional>
#include <utility>

#include "ui/view/view.h"

namespace kovra::ui::testing {

class FunctionView final : public View {
 public:
  FunctionView(std::function<Node()> render, std::function<void(const UiEvent&)> handle)
      : render_(std::move(render)), handle_(std::move(handle)) {}
  Node render() override { return render_(); }
  void handleEvent(const UiEvent& event) override {
    if (handle_)
      handle_(event);
  }

 private:
  std::function<Node()> render_;
  std::function<void(const UiEvent&)> handle_;
};

}  // namespace kovra::ui::testing
