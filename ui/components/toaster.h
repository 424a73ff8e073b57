#pragma once

// The toasts of one window, stacked at the bottom right: an icon for the
// kind, the text, at most one action button and a close button. A toast
// stays 4000 ms (or its own duration), then fades out over 200 ms. At most
// five are on screen: a sixth drops the oldest at once. Pressing the action
// runs it once and dismisses the toast; closing dismisses it at once.
//
// Timers run on the current scheduler (the virtual clock in tests); the
// toaster calls `changed` whenever a timer changes what it shows. Loop thread only.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "base/async/timer.h"
#include "i18n/translator.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::components {

enum class ToastKind { Success, Error, Warning, Info };

struct ToastAction {
  std::string label;
  std::function<void()> run;
};

struct ToastOptions {
  async::Milliseconds duration{4000};
  std::optional<ToastAction> action = std::nullopt;
};

using ToastId = std::uint64_t;

class Toaster {
 public:
  static constexpr async::Milliseconds kDefaultDuration{4000};
  static constexpr async::Milliseconds kFadeDuration{200};
  static constexpr std::size_t kMaxToasts = 5;

  // `id` is the id of the toasts' region and the prefix of their actions.
  explicit Toaster(std::function<void()> changed, std::string id = "toasts");
  ~Toaster();
  Toaster(const Toaster&) = delete;
  Toaster& operator=(const Toaster&) = delete;

  ToastId show(ToastKind kind, std::string text, ToastOptions options = {});
  ToastId success(std::string text) { return show(ToastKind::Success, std::move(text)); }
  ToastId error(std::string text) { return show(ToastKind::Error, std::move(text)); }
  ToastId warning(std::string text) { return show(ToastKind::Warning, std::move(text)); }
  ToastId info(std::string text) { return show(ToastKind::Info, std::move(text)); }

  // Removes the toast at once; an id no longer shown is ignored.
  void dismiss(ToastId id);
  // Handles the toasts' own buttons; returns whether the event was one of them.
  bool handleEvent(const UiEvent& event);

  std::size_t size() const { return toasts_.size(); }

  // The toasts' region (present, possibly empty, in every render).
  Node render(const i18n::Translator& texts) const;

 private:
  struct Toast;
  std::list<std::unique_ptr<Toast>>::iterator find(ToastId id);
  std::optional<ToastId> idFrom(const UiEvent& event) const;
  void notify();

  std::function<void()> changed_;
  std::string id_;
  ToastId nextId_ = 1;
  std::list<std::unique_ptr<Toast>> toasts_;  // oldest first
};

}  // namespace kovra::ui::components
