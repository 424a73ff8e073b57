#pragma once

// Catches a screen that fails while rendering: in its place a centred panel
// with "Something went wrong", the failure as a user message and "Try Again",
// which renders the screens again. The failure is logged as "[ErrorBoundary]".

#include <functional>
#include <optional>
#include <string>

#include "i18n/translator.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui {

class ErrorBoundary {
 public:
  explicit ErrorBoundary(std::string id) : id_(std::move(id)) {}

  // The children `render` builds, or the failure panel.
  Node guard(const std::function<Node()>& render, const i18n::Translator& texts);
  bool handleEvent(const UiEvent& event);
  bool failed() const { return failure_.has_value(); }
  // Each failure caught is also handed to `report` (the error reporter).
  void reportFailuresTo(std::function<void(const std::exception_ptr&)> report) {
    report_ = std::move(report);
  }

 private:
  Node panel(const i18n::Translator& texts) const;

  std::string id_;
  std::optional<std::string> failure_;
  std::function<void(const std::exception_ptr&)> report_;
};

}  // namespace kovra::ui
