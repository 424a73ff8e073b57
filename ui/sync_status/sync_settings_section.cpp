/*
 * Draws the settings screen's sync section from the store's state and turns its two buttons into
 * work on that store. render() keeps nothing of its own: it reads the state each time.
 * handleEvent() starts the work detached and returns at once, so results come back through the
 * store, whose subscription calls invalidate to have the section drawn again.
 */
#include "ui/sync_status/sync_settings_section.h"

#include "backend/errors/user_message.h"
#include "base/async/detached.h"
#include "base/glib/glib_ptr.h"
#include "base/log/log.h"
#include "ui/components/button.h"

namespace kovra::ui::sync_status {

namespace c = components;

namespace {

// render() puts these on the buttons and handleEvent() compares against them, so both sides must
// use the same constants.
constexpr const char* kSettingsSyncNow = "settings:sync-now";
constexpr const char* kRetryDeadLettered = "settings:sync-retry-dead-lettered";

}  // namespace

// GLib takes whole seconds, so the fraction is cut: 1.5 s after the epoch becomes 1. A moment
// outside GLib's date range gives a dash, and if the conversion to local time fails the UTC value
// is formatted instead.
std::string localeDateTime(async::TimeMs at) {
  const glib::GDateTimePtr utc(g_date_time_new_from_unix_utc(
      std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count()));
  if (!utc)
    return "—";
  const glib::GDateTimePtr local(g_date_time_to_local(utc.get()));
  const glib::GCharPtr formatted(g_date_time_format(local ? local.get() : utc.get(), "%x %X"));
  return formatted ? formatted.get() : "—";
}

SyncSettingsSection::SyncSettingsSection(SyncSettingsServices services)
    : services_(std::move(services)) {
  // Subscribed before the refresh starts, so that a change it reports already leads to a redraw.
  storeSubscription_ = services_.store.subscribe([this] { services_.invalidate(); });
  async::spawnDetached(services_.store.refreshPending(), "[settings] sync status refresh");
}

SyncSettingsSection::~SyncSettingsSection() {
  *alive_ = false;
}

Node SyncSettingsSection::render() const {
  const auto& texts = services_.texts;
  const auto& state = services_.store.state();

  Node status =
      h("div", {{"class", "settings-sync__status"}},
        {h("p", {{"class", "settings-sync__label"}}, {text(texts.translate("settings.lastSync"))}),
         h("p", {{"class", "settings-sync__when"}, {"data-testid", "settings-last-sync"}},
           {text(state.lastSyncAt ? localeDateTime(*state.lastSyncAt) : "—")})});
  // The three notices below are independent, so several can show at once.
  if (state.lastError)
    status.append(h("p", {{"class", "settings-sync__error"}, {"role", "alert"}},
                    {text(backend::userMessage(state.lastError, texts))}));
  // The callback is optional; calling an empty std::function would throw.
  if (services_.hasSchemaDrift && services_.hasSchemaDrift())
    status.append(h("p", {{"class", "settings-sync__drift"}},
                    {text(texts.translate("settings.schemaDrift"))}));
  if (!state.failures.empty())
    status.append(
        h("p", {{"class", "settings-sync__error"}},
          {text(texts.translate("settings.syncFailures", {{"count", state.failures.size()}}))}));

  Node row = h("div", {{"class", "settings-sync__row"}},
               {std::move(status), c::button({.label = texts.translate("settings.syncNow"),
                                              .action = c::Action{kSettingsSyncNow},
                                              .variant = c::ButtonVariant::Outline,
                                              .icon = c::Icon::Refresh,
                                              .loading = state.isSyncing,
                                              .disabled = state.isSyncing,
                                              .id = "settings-sync-now"})});
  Node section = h("div", {{"class", "settings-sync"}}, {std::move(row)});
  // The retry block exists only while there are given-up rows, and its button is disabled during a
  // cycle.
  if (!state.deadLettered.empty())
    section.append(
        h("div",
          {{"class", "settings-sync__dead-lettered"}, {"data-testid", "settings-dead-lettered"}},
          {h("p", {},
             {text(texts.translate("settings.syncDeadLettered",
                                   {{"count", state.deadLettered.size()}}))}),
           c::button({.label = texts.translate("settings.syncRetryDeadLettered"),
                      .action = c::Action{kRetryDeadLettered},
                      .variant = c::ButtonVariant::Outline,
                      .size = c::ButtonSize::Small,
                      .disabled = state.isSyncing,
                      .id = "settings-sync-retry"})}));
  return section;
}

bool SyncSettingsSection::handleEvent(const UiEvent& event) {
  auto& store = services_.store;
  if (event.action == kSettingsSyncNow) {
    // The event is still the section's, so it is claimed, but no second cycle starts.
    if (store.state().isSyncing)
      return true;
    // The store is passed as a parameter, not captured: the lambda object is gone after this
    // statement, while the coroutine may still be suspended. Parameters live in the coroutine's
    // own frame. The store itself must outlive the cycle.
    async::spawnDetached(
        [](syncStore& store) -> async::Task<void> {
          try {
            co_await store.syncNow();
          } catch (...) {
            log::error("[settings] manual sync failed:", std::current_exception());
          }
        }(store),
        "[settings] manual sync");
  } else if (event.action == kRetryDeadLettered) {
    // During a cycle the click is dropped, yet the event still counts as handled.
    if (!store.state().isSyncing)
      async::spawnDetached(store.retryFailures(), "[settings] retry given-up changes");
  } else {
    return false;
  }
  services_.invalidate();
  return true;
}

}  // namespace kovra::ui::sync_status
