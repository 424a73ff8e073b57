/*
 * Runs a render callback and turns whatever it throws into a stored message and a panel shown in
 * its place. While a message is stored, guard() skips the callback, so a broken screen is not
 * tried again on each render. The retry event clears the message, and the next guard() call
 * renders again.
 */
#include "ui/app/error_boundary.h"

#include "backend/errors/user_message.h"
#include "base/log/log.h"
#include "ui/components/button.h"
#include "ui/components/icon.h"

namespace kovra::ui {

namespace c = components;

Node ErrorBoundary::guard(const std::function<Node()>& render, const i18n::Translator& texts) {
  if (failure_)
    return panel(texts);
  try {
    return render();
  } catch (...) {
    const auto failure = std::current_exception();
    log::error("[ErrorBoundary]", failure);
    // Stored as text, so the detail keeps the language of this call, while the heading and button
    // follow the texts passed each time.
    failure_ = backend::userMessage(failure, texts);
    if (report_)
      report_(failure);
  }
  return panel(texts);
}

bool ErrorBoundary::handleEvent(const UiEvent& event) {
  if (event.action != c::componentAction(id_, "retry"))
    return false;
  failure_.reset();
  return true;
}

Node ErrorBoundary::panel(const i18n::Translator& texts) const {
  return h("div", {{"id", id_}, {"class", "error-boundary"}, {"role", "alert"}},
           {c::icon(c::Icon::AlertCircle, "error-boundary__icon"),
            h("h2", {}, {text(texts.translate("errors.somethingWentWrong"))}),
            h("p", {{"class", "error-boundary__detail"}}, {text(failure_.value_or(""))}),
            c::button({.label = texts.translate("common.tryAgain"),
                       .action = c::Action{c::componentAction(id_, "retry")},
                       .id = id_ + "-retry"})});
}

}  // namespace kovra::ui
