#pragma once

// The settings screen's "Sync" section over the window's sync status model:
// when the last cycle ended, what went wrong, and the manual cycle and the
// retry of given-up changes. Loop thread only.

#include <functional>
#include <memory>
#include <string>

#include "base/async/scheduler.h"
#include "i18n/translator.h"
#include "ui/sync_status/sync_store.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::sync_status {

// The moment in the user's locale date-and-time format, local time.
std::string localeDateTime(async::TimeMs at);

struct SyncSettingsServices {
  syncStore& store;
  const i18n::Translator& texts;
  // Whether the local database's check found missing schema at start.
  std::function<bool()> hasSchemaDrift;
  std::function<void()> invalidate;
};

class SyncSettingsSection {
 public:
  explicit SyncSettingsSection(SyncSettingsServices services);
  ~SyncSettingsSection();
  SyncSettingsSection(const SyncSettingsSection&) = delete;
  SyncSettingsSection& operator=(const SyncSettingsSection&) = delete;

  // The section's body, beside the card title the screen draws.
  Node render() const;
  // Returns whether the event was the section's.
  bool handleEvent(const UiEvent& event);

 private:
  SyncSettingsServices services_;
  events::Subscription storeSubscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::sync_status
