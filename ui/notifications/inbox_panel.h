#pragma once

// The bell beside the product name and the inbox panel it opens over the
// right edge of the window: entries grouped by today and earlier, an
// all/unread filter, "Mark all read", and opening an entry to its client.
// Entries are rendered again in the current language each time. Loop thread only.

#include <functional>
#include <string>

#include "i18n/translator.h"
#include "ui/notifications/inbox_store.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::notifications {

struct InboxPanelServices {
  InboxStore& inbox;
  const i18n::Translator& texts;
  std::function<void(const std::string& path)> navigate;
  std::function<void()> invalidate;
};

// The badge's text: the count, "99+" above 99, nothing for none.
std::string badgeText(std::int64_t unread);

class InboxPanel {
 public:
  explicit InboxPanel(InboxPanelServices services);

  Node renderBell() const;
  // The panel while open (its own region); render it at the frame's top level.
  Node renderPanel() const;
  bool isOpen() const { return open_; }
  // Returns whether the event was the inbox's.
  bool handleEvent(const UiEvent& event);

 private:
  Node renderEntry(const InboxEntry& entry) const;
  void openEntry(const std::string& id);

  InboxPanelServices services_;
  bool open_ = false;
  bool unreadOnly_ = false;
  events::Subscription inboxSubscription_;
};

}  // namespace kovra::ui::notifications
