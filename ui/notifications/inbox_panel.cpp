/*
 * Draws the bell and the inbox dialog as node trees from the store's current state, and turns
 * clicks on them back into changes. Clickable nodes carry an action name, some with a JSON
 * argument, and handleEvent matches those names to update the panel's two flags or to start work
 * in the store. Store changes reach the screen through the invalidate callback, after which the
 * trees are built afresh.
 */
#include "ui/notifications/inbox_panel.h"

#include <utility>
#include <vector>

#include "base/async/detached.h"
#include "ui/components/button.h"
#include "ui/components/icon.h"
#include "ui/notifications/entry_time.h"
#include "ui/notifications/notification_text.h"
#include "ui/stores/local_calendar.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::notifications {

namespace c = components;
namespace p = protocol;
using native::bridge::Json;

namespace {

// The shared "inbox:" prefix is what handleEvent tests to claim an event, so a new action must
// start with it too.
constexpr const char* kToggle = "inbox:toggle";
constexpr const char* kClose = "inbox:close";
constexpr const char* kFilter = "inbox:filter";
constexpr const char* kMarkAll = "inbox:mark-all";
constexpr const char* kOpenEntry = "inbox:open-entry";

// `value` serves twice: as the suffix of the element's id and, encoded as a JSON string, as the
// argument that handleEvent compares with "unread".
Node filterTab(const std::string& label, bool selected, const char* value) {
  return h("button",
           {{"type", "button"},
            {"id", std::string("inbox-filter-") + value},
            {"class", selected ? "inbox-filter__tab is-selected" : "inbox-filter__tab"},
            {"role", "tab"},
            {"aria-selected", selected ? "true" : "false"},
            {std::string(p::kOnClick), kFilter},
            {std::string(p::kArgs), Json(value).dump()}},
           {text(label)});
}

}  // namespace

std::string badgeText(std::int64_t unread) {
  if (unread <= 0)
    return {};
  return unread > 99 ? "99+" : std::to_string(unread);
}

// The listener holds its own copy of the callback rather than a pointer to the panel. The store
// and the translator are kept by reference, so both must outlive the panel.
InboxPanel::InboxPanel(InboxPanelServices services) : services_(std::move(services)) {
  auto invalidate = services_.invalidate;
  inboxSubscription_ = services_.inbox.subscribe([invalidate] { invalidate(); });
}

// The label gives the exact count while the badge is capped: with 100 unread the label says 100
// and the badge "99+". The badge is hidden from assistive technology so that the count is not read
// out twice.
Node InboxPanel::renderBell() const {
  const auto& texts = services_.texts;
  const std::int64_t unread = services_.inbox.state().unreadCount;
  const std::string label = unread > 0 ? texts.translate("inbox.openUnread", {{"count", unread}})
                                       : texts.translate("inbox.open");
  Node bell = h("button",
                {{"type", "button"},
                 {"id", "inbox-bell"},
                 {"class", "inbox-bell"},
                 {"aria-label", label},
                 {"title", label},
                 {"aria-haspopup", "dialog"},
                 {"aria-expanded", open_ ? "true" : "false"},
                 {std::string(p::kOnClick), kToggle}},
                {c::icon(c::Icon::Bell)});
  if (unread > 0)
    bell.append(h("span", {{"class", "inbox-bell__badge"}, {"aria-hidden", "true"}},
                  {text(badgeText(unread))}));
  return bell;
}

// Expects an entry whose type passed isKnownType, because the rendered text is dereferenced
// without a check; renderPanel filters for this first.
Node InboxPanel::renderEntry(const InboxEntry& entry) const {
  const auto& texts = services_.texts;
  const auto rendered = renderNotification(entry.type, entry.data, texts);
  const bool unread = !entry.readAt;
  Node item = h("button", {{"type", "button"},
                           {"id", "inbox-entry-" + entry.id},
                           {"class", unread ? "inbox-entry is-unread" : "inbox-entry"},
                           {"data-testid", "inbox-entry"},
                           {std::string(p::kOnClick), kOpenEntry},
                           {std::string(p::kArgs), Json(entry.id).dump()}});
  // The dot shows the unread state only to the eye; the visually hidden "inbox.unread" text
  // further down says the same to screen readers.
  item.append(h("span", {{"class", unread ? "inbox-entry__dot" : "inbox-entry__dot is-read"},
                         {"aria-hidden", "true"}}));
  Node content = h("span", {{"class", "inbox-entry__content"}});
  Node head = h("span", {{"class", "inbox-entry__head"}},
                {h("span", {{"class", "inbox-entry__title"}}, {text(rendered->title)}),
                 h("span", {{"class", "inbox-entry__time"}},
                   {text(entryTime(entry.receivedAt, async::now(), texts.language()))})});
  content.append(std::move(head));
  content.append(h("span", {{"class", "inbox-entry__body"}}, {text(rendered->body)}));
  if (unread)
    content.append(
        h("span", {{"class", "inbox-sr-only"}}, {text(texts.translate("inbox.unread"))}));
  item.append(std::move(content));
  return h("li", {{"class", "inbox-list__item"}}, {std::move(item)});
}

// Splits the entries into two groups and builds the dialog around them. The groups hold pointers
// into the store's entries, which stay valid only while that list is unchanged, so they must not
// be kept beyond this call.
Node InboxPanel::renderPanel() const {
  const auto& texts = services_.texts;
  const auto& state = services_.inbox.state();
  const std::string closeLabel = texts.translate("common.close");

  std::vector<const InboxEntry*> today;
  std::vector<const InboxEntry*> earlier;
  // The start of the current local day. An entry received exactly at midnight belongs to today,
  // and one from a second before to earlier.
  const async::TimeMs midnight = stores::localMidnight(stores::localDateOf(async::now()));
  for (const auto& entry : state.entries) {
    if (!isKnownType(entry.type) || (unreadOnly_ && entry.readAt))
      continue;
    (entry.receivedAt >= midnight ? today : earlier).push_back(&entry);
  }

  // The count and the disabled state come from the store's total, so switching the filter changes
  // neither.
  Node toolbar = h("div", {{"class", "inbox-panel__toolbar"}},
                   {h("div",
                      {{"class", "inbox-filter"},
                       {"role", "tablist"},
                       {"aria-label", texts.translate("inbox.filter")}},
                      {filterTab(texts.translate("inbox.tabAll"), !unreadOnly_, "all"),
                       filterTab(texts.translate("inbox.tabUnread"), unreadOnly_, "unread")}),
                    h("span", {{"class", "inbox-panel__count"}},
                      {text(texts.translate("inbox.unreadCount", {{"count", state.unreadCount}}))}),
                    c::button({.label = texts.translate("inbox.markAllRead"),
                               .action = c::Action{kMarkAll},
                               .variant = c::ButtonVariant::Ghost,
                               .size = c::ButtonSize::Small,
                               .disabled = state.unreadCount == 0,
                               .id = "inbox-mark-all"})});

  Node body = h("div", {{"class", "inbox-panel__body"}});
  if (today.empty() && earlier.empty()) {
    // Nothing to list has two meanings: under the unread filter with entries in the store,
    // everything has been read; otherwise the inbox counts as empty.
    const bool caughtUp = unreadOnly_ && !state.entries.empty();
    body.append(h("p", {{"class", "inbox-panel__empty"}},
                  {text(texts.translate(caughtUp ? "inbox.allCaughtUp"
                                                 : "kovraDesktop.notifications.inbox.empty"))}));
  }
  // The first pair spells out its type because a bare braced pair gives the compiler nothing to
  // deduce from. The order here is the order on screen, and a group without entries gets no
  // heading.
  for (const auto& [key, group] :
       {std::pair<const char*, const std::vector<const InboxEntry*>*>{"inbox.today", &today},
        {"inbox.earlier", &earlier}}) {
    if (group->empty())
      continue;
    Node list = h("ul", {{"class", "inbox-list"}});
    for (const auto* entry : *group)
      list.append(renderEntry(*entry));
    body.append(h("section", {{"class", "inbox-group"}},
                  {h("h3", {{"class", "inbox-group__title"}}, {text(texts.translate(key))}),
                   std::move(list)}));
  }

  // The close button, the backdrop and the dialog's own close request all send the same action, so
  // closing has a single path through handleEvent.
  Node panel = h("div",
                 {{"id", "inbox-panel-dialog"},
                  {"class", "inbox-panel"},
                  {"role", "dialog"},
                  {"aria-modal", "true"},
                  {"aria-labelledby", "inbox-panel-title"},
                  {"tabindex", "-1"},
                  {std::string(p::kModal), ""},
                  {std::string(p::kOnClose), kClose}},
                 {h("div", {{"class", "inbox-panel__header"}},
                    {h("h2", {{"id", "inbox-panel-title"}, {"class", "inbox-panel__title"}},
                       {text(texts.translate("inbox.title"))}),
                     h("button",
                       {{"type", "button"},
                        {"id", "inbox-panel-close"},
                        {"class", "modal__close"},
                        {"aria-label", closeLabel},
                        {"title", closeLabel},
                        {std::string(p::kOnClick), kClose}},
                       {c::icon(c::Icon::Close)})}),
                  std::move(toolbar), std::move(body)});
  // The backdrop is a sibling of the dialog, not its parent, so a click inside the dialog does not
  // pass through the element that closes it.
  Node overlay =
      h("div", {{"id", "inbox-panel"}, {"class", "inbox-overlay"}},
        {h("div", {{"class", "inbox-overlay__backdrop"}, {std::string(p::kOnClick), kClose}}),
         std::move(panel)});
  overlay.asRegion();
  return overlay;
}

// An id no longer in the list is ignored, since the entry may have gone between drawing and
// clicking.
void InboxPanel::openEntry(const std::string& id) {
  const auto& state = services_.inbox.state();
  const auto found = std::find_if(state.entries.begin(), state.entries.end(),
                                  [&id](const InboxEntry& entry) { return entry.id == id; });
  if (found == state.entries.end())
    return;
  // markRead takes its strings by value, so the detached task does not depend on `id` once this
  // method has returned.
  if (!found->readAt && state.ownerId)
    async::spawnDetached(services_.inbox.markRead(*state.ownerId, id), "[inbox] mark read");
  // An entry without a route is still marked read, but the panel stays open. With a route, the
  // panel is closed before navigating, so a redraw started by the navigation already finds it
  // closed.
  if (const auto route = notificationRoute(found->type, found->data)) {
    open_ = false;
    services_.navigate(*route);
  }
}

// Claims every action with the inbox prefix, even one that matches no branch, and asks for a
// redraw each time. Arguments that are not strings are ignored.
bool InboxPanel::handleEvent(const UiEvent& event) {
  if (!event.action.starts_with("inbox:"))
    return false;
  if (event.action == kToggle) {
    open_ = !open_;
    // Every opening starts on "All".
    if (open_)
      unreadOnly_ = false;
  } else if (event.action == kClose) {
    open_ = false;
  } else if (event.action == kFilter) {
    // Any string other than "unread" selects the full list.
    if (event.args.is_string())
      unreadOnly_ = event.args.get<std::string>() == "unread";
  } else if (event.action == kMarkAll) {
    // Without an owner no user's entries are loaded, so there is nothing to mark.
    if (const auto& owner = services_.inbox.state().ownerId)
      async::spawnDetached(services_.inbox.markAllRead(*owner), "[inbox] mark all read");
  } else if (event.action == kOpenEntry) {
    if (event.args.is_string())
      openEntry(event.args.get<std::string>());
  }
  services_.invalidate();
  return true;
}

}  // namespace kovra::ui::notifications
