/*
 * Keeps a short list of toasts and draws it. Each toast uses one timer twice, first for its stay
 * and then for its fade, and goes when the fade ends, when one of its buttons is pressed, on
 * dismiss() or when newer toasts push it out. Changes to the list or to a toast's look end in
 * notify(), which tells the owner to render again. Rendered buttons carry the toast's id in their
 * arguments, and handleEvent() uses it to find the toast again.
 */
#include "ui/components/toaster.h"

#include "ui/components/action.h"
#include "ui/components/icon.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::components {

using native::bridge::Json;

struct Toaster::Toast {
  ToastId id = 0;
  ToastKind kind = ToastKind::Info;
  std::string text;
  std::optional<ToastAction> action;
  bool leaving = false;
  async::Timer timer;  // stay, then fade; cancelled when the toast goes
};

namespace {

std::string_view kindName(ToastKind kind) {
  switch (kind) {
    case ToastKind::Success:
      return "success";
    case ToastKind::Error:
      return "error";
    case ToastKind::Warning:
      return "warning";
    case ToastKind::Info:
      return "info";
  }
  return "";
}

Icon kindIcon(ToastKind kind) {
  switch (kind) {
    case ToastKind::Success:
      return Icon::CheckCircle;
    case ToastKind::Error:
      return Icon::AlertCircle;
    case ToastKind::Warning:
      return Icon::AlertTriangle;
    case ToastKind::Info:
      return Icon::Info;
  }
  return Icon::Info;
}

}  // namespace

Toaster::Toaster(std::function<void()> changed, std::string id)
    : changed_(std::move(changed)), id_(std::move(id)) {}

// Defined here, where Toast is complete, because deleting through the list's unique_ptr needs the
// full type.
Toaster::~Toaster() = default;

ToastId Toaster::show(ToastKind kind, std::string text, ToastOptions options) {
  // Makes room before adding: with five shown, the first goes and the new one becomes the fifth.
  while (toasts_.size() >= kMaxToasts)
    toasts_.pop_front();
  auto toast = std::make_unique<Toast>();
  toast->id = nextId_++;
  toast->kind = kind;
  toast->text = std::move(text);
  toast->action = std::move(options.action);
  const ToastId id = toast->id;
  // The move below empties the pointer, but the Toast stays at its address, so the reference holds
  // for the timer.
  Toast& shown = *toast;
  toasts_.push_back(std::move(toast));
  // With the default duration the toast turns to leaving at 4000 ms and is dismissed at 4200 ms.
  // The one timer serves both steps.
  shown.timer.startOnce(options.duration, [this, &shown] {
    shown.leaving = true;
    notify();
    shown.timer.startOnce(kFadeDuration, [this, id = shown.id] { dismiss(id); });
  });
  notify();
  return id;
}

void Toaster::dismiss(ToastId id) {
  auto found = find(id);
  if (found == toasts_.end())
    return;
  toasts_.erase(found);
  notify();
}

bool Toaster::handleEvent(const UiEvent& event) {
  const bool isAction = event.action == componentAction(id_, "action");
  if (!isAction && event.action != componentAction(id_, "dismiss"))
    return false;
  const std::optional<ToastId> id = idFrom(event);
  // An event without a usable id still belongs to this toaster, so it counts as handled but
  // changes nothing.
  auto found = id ? find(*id) : toasts_.end();
  if (found == toasts_.end())
    return true;  // already gone: a second press does nothing
  // Removed before running, so that the action runs once even if it shows a toast.
  std::optional<ToastAction> action = isAction ? std::move((*found)->action) : std::nullopt;
  // The action was moved out first, since erasing destroys the toast that held it.
  toasts_.erase(found);
  notify();
  // An action may have a label but no function; calling an empty std::function would throw.
  if (action && action->run)
    action->run();
  return true;
}

std::list<std::unique_ptr<Toaster::Toast>>::iterator Toaster::find(ToastId id) {
  return std::find_if(toasts_.begin(), toasts_.end(),
                      [id](const std::unique_ptr<Toast>& toast) { return toast->id == id; });
}

std::optional<ToastId> Toaster::idFrom(const UiEvent& event) const {
  // The checks run in this order because the const lookup below needs an object that has the key.
  // A negative number or a string gives no id.
  if (!event.args.is_object() || !event.args.contains("id") ||
      !event.args["id"].is_number_unsigned())
    return std::nullopt;
  return event.args["id"].get<ToastId>();
}

void Toaster::notify() {
  if (changed_)
    changed_();
}

Node Toaster::render(const i18n::Translator& texts) const {
  Node region = h("section", {{"id", id_}, {"class", "toaster"}, {"aria-live", "polite"}});
  const std::string closeLabel = texts.translate("common.close");
  for (const auto& toast : toasts_) {
    const std::string kind(kindName(toast->kind));
    const Json args = {{"id", toast->id}};
    Node item =
        h("div", {{"id", id_ + "-" + std::to_string(toast->id)},
                  {"class", "toast toast--" + kind + (toast->leaving ? " toast--leaving" : "")},
                  {"role", toast->kind == ToastKind::Error ? "alert" : "status"}});
    item.append(icon(kindIcon(toast->kind), "toast__icon"));
    item.append(h("p", {{"class", "toast__text"}}, {text(toast->text)}));
    if (toast->action) {
      Node actionButton = h("button", {{"type", "button"}, {"class", "toast__action"}},
                            {text(toast->action->label)});
      bindAction(actionButton, protocol::kOnClick, {componentAction(id_, "action"), args});
      item.append(std::move(actionButton));
    }
    Node close = h("button",
                   {{"type", "button"},
                    {"class", "toast__close"},
                    {"aria-label", closeLabel},
                    {"title", closeLabel}},
                   {icon(Icon::Close)});
    bindAction(close, protocol::kOnClick, {componentAction(id_, "dismiss"), args});
    item.append(std::move(close));
    region.append(std::move(item));
  }
  region.asRegion();
  return region;
}

}  // namespace kovra::ui::components
