#pragma once

// The sidebar's sync pill and its popover: the state at a glance, and the
// rows the server refused with their retry and discard (asked first). The
// popover's open flag, the row whose discard question shows and the last
// failed action's message live as long as the pill. Loop thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/connectivity/connectivity_source.h"
#include "base/async/timer.h"
#include "i18n/translator.h"
#include "ui/sync_status/sync_status_text.h"
#include "ui/sync_status/sync_store.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::sync_status {

struct SyncIndicatorServices {
  syncStore& store;
  const backend::ConnectivitySource& connectivity;
  const i18n::Translator& texts;
  std::function<void()> invalidate;
};

class SyncIndicator {
 public:
  explicit SyncIndicator(SyncIndicatorServices services);
  ~SyncIndicator();
  SyncIndicator(const SyncIndicator&) = delete;
  SyncIndicator& operator=(const SyncIndicator&) = delete;

  Node render() const;
  // Returns whether the event was the pill's.
  bool handleEvent(const UiEvent& event);

  bool isOpen() const { return open_; }
  PillState state() const;

 private:
  PillInputs inputs() const;
  bool actionsBlocked() const;
  Node renderPopover() const;
  Node renderProblem(const ProblemRow& row) const;
  void runRowAction(std::function<async::Task<void>()> action, bool closesQuestion);
  std::optional<ProblemRow> listedRow(const UiEvent& event) const;

  SyncIndicatorServices services_;
  bool open_ = false;
  std::optional<ProblemRow> asking_;
  std::optional<std::string> actionMessage_;
  async::Timer refreshTimer_;
  events::Subscription storeSubscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::sync_status
