/*
 * Checks for an update, offers it in a modal dialog and runs the download and install. mount
 * starts the check; a found update fills handle_ and opens the dialog, and the install action
 * starts the second task. Both tasks run detached and change phase_ and progress_, calling
 * invalidate_ so that render shows the new state. They share the alive_ flag with the prompt,
 * which may be destroyed while they are suspended.
 */
#include "ui/update/update_prompt.h"

#include "base/async/detached.h"
#include "base/log/log.h"
#include "ui/components/action.h"
#include "ui/components/button.h"
#include "ui/components/icon.h"
#include "ui/update/release_notes.h"

namespace kovra::ui::update {

namespace c = components;

namespace {

// Both actions carry the prefix by which handleEvent recognises its own events.
constexpr const char* kInstallAction = "update-prompt:install";
constexpr const char* kLaterAction = "update-prompt:later";

}  // namespace

UpdatePrompt::UpdatePrompt(UpdateSource& source, const i18n::Translator& texts,
                           std::function<void()> invalidate)
    : source_(source), texts_(texts), invalidate_(std::move(invalidate)) {}

// Running tasks hold their own reference to the flag, so they can still read it after the prompt
// is gone and then stop without touching its members.
UpdatePrompt::~UpdatePrompt() {
  *alive_ = false;
}

void UpdatePrompt::mount() {
  async::spawnDetached(check(alive_), "[updater] check");
}

async::Task<void> UpdatePrompt::check(std::shared_ptr<bool> alive) {
  std::optional<UpdateHandle> found;
  // A failed check is logged and otherwise looks like no update: the dialog stays closed.
  try {
    found = co_await source_.check();
  } catch (...) {
    log::warn("[updater] check failed (treating as no update):", std::current_exception());
    co_return;
  }
  // The flag must be tested first after the await, since the lines below use members.
  if (!*alive || !found)
    co_return;
  handle_ = std::move(found);
  phase_ = UpdatePhase::Available;
  modal_.open();
  invalidate_();
}

void UpdatePrompt::startInstall() {
  if (busy() || !handle_)
    return;
  // Set before the task starts, so that a second install action finds the prompt busy and is
  // ignored.
  phase_ = UpdatePhase::Downloading;
  // Chunks are added up, so a retry has to start again from zero.
  progress_ = {};
  invalidate_();
  async::spawnDetached(install(alive_), "[updater] install");
}

void UpdatePrompt::onDownloadEvent(const DownloadEvent& event) {
  switch (event.kind) {
    case DownloadEvent::Kind::Started:
      progress_.total = event.contentLength;
      break;
    // Events carry the size of one chunk, not a running total: with a total of 200, two chunks of
    // 50 show 50%.
    case DownloadEvent::Kind::Progress:
      progress_.downloaded += event.chunkLength;
      break;
    case DownloadEvent::Kind::Finished:
      phase_ = UpdatePhase::Installing;
      break;
  }
  invalidate_();
}

async::Task<void> UpdatePrompt::install(std::shared_ptr<bool> alive) {
  // The callback has its own copy of the flag because it is handed to the source and may be called
  // when the prompt no longer exists.
  std::function<void(const DownloadEvent&)> onEvent = [this, alive](const DownloadEvent& event) {
    if (*alive)
      onDownloadEvent(event);
  };
  // startInstall has already made sure that handle_ is set.
  const std::uint32_t rid = handle_->rid;
  try {
    co_await source_.downloadAndInstall(rid, std::move(onEvent));
    if (!*alive)
      co_return;
    // Inside the try, so a restart that throws also ends in the error state.
    source_.restart();
  } catch (...) {
    log::warn("[updater] install failed:", std::current_exception());
    if (!*alive)
      co_return;
    phase_ = UpdatePhase::Error;
    invalidate_();
  }
}

bool UpdatePrompt::handleEvent(const UiEvent& event) {
  // Any action with the prefix is reported as handled, even when it is ignored for being busy. The
  // modal's close action must carry the prefix too, or it would not get past this check.
  if (!event.action.starts_with("update-prompt:"))
    return false;
  if (event.action == kInstallAction) {
    startInstall();
  } else if (event.action == kLaterAction || event.action == modal_.closeAction()) {
    // Nothing closes the dialog while the new build is being fetched or installed.
    if (!busy())
      modal_.close();
  }
  return true;
}

Node UpdatePrompt::renderBody() const {
  Node body = h("div", {{"class", "update-prompt"}});
  const std::string version = handle_ ? handle_->version : std::string();
  const std::string current = handle_ ? handle_->currentVersion : std::string();
  body.append(
      h("div", {{"class", "update-prompt__summary"}},
        {h("span", {{"class", "update-prompt__badge"}, {"aria-hidden", "true"}},
           {c::icon(c::Icon::Download)}),
         h("div", {},
           {h("p", {{"class", "update-prompt__available"}},
              {text(texts_.translate("updater.available", {i18n::Param("version", version)}))}),
            h("p", {{"class", "update-prompt__current"}},
              {text(texts_.translate("updater.currentVersion",
                                     {i18n::Param("version", current)}))})})}));

  // The items are copies, so they outlive the temporary string passed here. Missing or blank notes
  // give no items, and the heading is then left out as well.
  const auto items = releaseNoteItems(handle_ && handle_->body ? *handle_->body : std::string());
  if (!items.empty()) {
    Node list = h("ul", {{"class", "update-prompt__notes"}});
    for (const auto& item : items)
      list.append(h("li", {}, {text(item)}));
    body.append(h("h3", {{"class", "update-prompt__heading"}},
                  {text(texts_.translate("updater.whatsNew"))}));
    body.append(std::move(list));
  }

  if (phase_ == UpdatePhase::Downloading) {
    const auto percent = downloadPercent(progress_);
    // An unknown total shows a bar stuck at 40%, without a figure.
    Node bar = h("progress",
                 {{"class", percent ? "update-prompt__bar" : "update-prompt__bar is-indeterminate"},
                  {"max", "100"},
                  {"value", std::to_string(percent ? *percent : 40)}});
    // Gives assistive technology a text in place of the placeholder figure of 40.
    if (!percent)
      bar.set("aria-valuetext", texts_.translate("updater.downloading"));
    const std::string caption =
        percent ? texts_.translate("updater.downloadingPercent",
                                   {i18n::Param("percent", std::to_string(*percent))})
                : texts_.translate("updater.downloading");
    bar.set("aria-label", caption);
    body.append(h("div", {{"class", "update-prompt__progress"}},
                  {std::move(bar), h("p", {{"class", "update-prompt__caption"}, {"role", "status"}},
                                     {text(caption)})}));
  } else if (phase_ == UpdatePhase::Installing) {
    body.append(h("p", {{"class", "update-prompt__installing"}, {"role", "status"}},
                  {h("span", {{"class", "spinner"}, {"aria-hidden", "true"}}),
                   text(texts_.translate("updater.installing"))}));
  } else if (phase_ == UpdatePhase::Error) {
    body.append(
        h("p", {{"class", "update-prompt__error"}, {"role", "alert"}},
          {c::icon(c::Icon::AlertTriangle), text(texts_.translate("updater.installFailed"))}));
  }
  return body;
}

std::optional<Node> UpdatePrompt::render() const {
  if (!modal_.isOpen())
    return std::nullopt;
  const bool error = phase_ == UpdatePhase::Error;
  // One id per state: the page leaves the children of the focused element as
  // they are, so a new label and icon come as a new button.
  const char* primaryId = error ? "update-retry" : busy() ? "update-installing" : "update-install";
  // The disabled Later button matches the busy check in handleEvent. Retry sends the same install
  // action as the first attempt, so it too goes through startInstall, which clears the old
  // progress.
  std::vector<Node> footer = {
      c::button({.label = texts_.translate("updater.later"),
                 .action = c::Action{kLaterAction},
                 .variant = c::ButtonVariant::Outline,
                 .disabled = busy(),
                 .id = "update-later"}),
      c::button({.label = texts_.translate(error ? "updater.retry" : "updater.installAndRestart"),
                 .action = c::Action{kInstallAction},
                 .icon = error ? c::Icon::Refresh : c::Icon::Download,
                 .loading = busy(),
                 .autofocus = true,
                 .id = primaryId}),
  };
  return modal_.render({.title = texts_.translate("updater.title"),
                        .body = {renderBody()},
                        .footer = std::move(footer),
                        .size = c::ModalSize::Medium},
                       texts_);
}

}  // namespace kovra::ui::update
