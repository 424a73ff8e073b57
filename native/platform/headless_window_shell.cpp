/*
 * Simulates a desktop in memory: calls from the app change or append to recorded state, and page
 * or user actions are injected by calling the handlers the app installed. Windows sit in a vector
 * in creation order, and the methods that act on one find it by label through window(). Dialogs,
 * snapshots and the closed handler are called back before the method returns. Only run() blocks,
 * turning the default GLib context until quit() has stored a status.
 */
#include "native/platform/headless_window_shell.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace kovra::native::platform {

// The label is the key for every lookup, so a duplicate throws before anything changes. The new
// window starts visible and takes the focus. Appending may move the stored windows, so pointers
// obtained from window() earlier must not be kept across this call.
void HeadlessWindowShell::createWindow(const WindowOptions& options) {
  if (hasWindow(options.label))
    throw PlatformError("a window labelled " + options.label + " already exists");
  Window window;
  window.options = options;
  windows_.emplace_back(options.label, std::move(window));
  focused_ = options.label;
}

bool HeadlessWindowShell::hasWindow(std::string_view label) const {
  return window(label) != nullptr;
}

std::vector<std::string> HeadlessWindowShell::windowLabels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_)
    labels.push_back(label);
  return labels;
}

const HeadlessWindowShell::Window* HeadlessWindowShell::window(std::string_view label) const {
  for (const auto& [candidate, window] : windows_) {
    if (candidate == label)
      return &window;
  }
  return nullptr;
}

HeadlessWindowShell::Window* HeadlessWindowShell::window(std::string_view label) {
  // as_const selects the const overload; without it this function would call itself forever. The
  // cast only gives back the write access that the non-const object already allows.
  return const_cast<Window*>(std::as_const(*this).window(label));
}

bool HeadlessWindowShell::showWindow(std::string_view label) {
  Window* target = window(label);
  if (!target)
    return false;
  // Neither clears the minimized flag nor moves the focus.
  target->visible = true;
  return true;
}

bool HeadlessWindowShell::focusWindow(std::string_view label) {
  Window* target = window(label);
  if (!target)
    return false;
  // True means the window exists, not that it got the focus. With "b" focused and "a" minimized,
  // focusWindow("a") returns true and focused_ stays "b".
  if (target->visible && !target->minimized)
    focused_ = std::string(label);
  return true;
}

bool HeadlessWindowShell::setWindowTheme(std::string_view label, WindowTheme theme) {
  Window* target = window(label);
  if (!target)
    return false;
  target->theme = theme;
  return true;
}

bool HeadlessWindowShell::evaluateScript(std::string_view label, std::string script) {
  Window* target = window(label);
  if (!target)
    return false;
  // The script is recorded in call order, not run.
  target->evaluatedScripts.push_back(std::move(script));
  return true;
}

bool HeadlessWindowShell::postToPage(std::string_view label, std::string json) {
  Window* target = window(label);
  if (!target)
    return false;
  target->postedMessages.push_back(std::move(json));
  return true;
}

void HeadlessWindowShell::snapshotWindow(std::string_view, std::string,
                                         std::function<void(bool)> done) {
  // There are no pixels to write without a display.
  done(false);
}

void HeadlessWindowShell::createTray(TrayOptions options) {
  // Nothing resets tray_, so a second call throws for the rest of the shell's life.
  if (tray_)
    throw PlatformError("the tray exists already");
  tray_ = std::move(options);
}

void HeadlessWindowShell::showNotification(const std::string& title, const std::string& body) {
  // Throws before recording, so a failed notification leaves no entry behind.
  if (failDesktopCalls_)
    throw PlatformError("notifications are not available");
  notifications_.emplace_back(title, body);
}

void HeadlessWindowShell::openUri(const std::string& uri) {
  if (failDesktopCalls_)
    throw PlatformError("no handler for " + uri);
  openedUris_.push_back(uri);
}

void HeadlessWindowShell::showMessageDialog(const MessageDialogOptions&,
                                            std::function<void(bool)> done) {
  done(dialogConfirms_);
}

void HeadlessWindowShell::showFileDialog(
    const FileDialogOptions&, std::function<void(std::optional<std::vector<std::string>>)> done) {
  // Passes a copy, so the same answer serves later dialogs until answerDialogsWith() changes it;
  // with no answer set, the caller gets nullopt.
  done(dialogPaths_);
}

int HeadlessWindowShell::run() {
  // TRUE lets each turn sleep until a source is ready. The status is tested first, so a quit()
  // made before run() returns at once without a turn.
  while (!quitStatus_)
    g_main_context_iteration(nullptr, TRUE);
  return *quitStatus_;
}

void HeadlessWindowShell::quit(int status) {
  // The first status wins: quit(3) followed by quit(0) makes run() return 3.
  if (!quitStatus_)
    quitStatus_ = status;
  // Storing a status does not by itself end a blocked iteration; the wakeup makes it return so
  // that run() tests the status again.
  g_main_context_wakeup(nullptr);
}

void HeadlessWindowShell::closeWindow(std::string_view label) {
  auto found = std::find_if(windows_.begin(), windows_.end(),
                            [&](const auto& entry) { return entry.first == label; });
  if (found == windows_.end())
    return;
  // Copied because erase destroys the stored label, which the focus check and the handler still
  // need.
  const std::string closed = found->first;
  windows_.erase(found);
  if (focused_ == closed)
    focused_.reset();
  // Called last, when the window is already gone: the handler sees hasWindow() false and may
  // create a window with the same label.
  if (closedHandler_)
    closedHandler_(closed);
}

void HeadlessWindowShell::minimizeWindow(std::string_view label, bool minimized) {
  if (Window* target = window(label))
    target->minimized = minimized;
}

void HeadlessWindowShell::hideWindow(std::string_view label) {
  // The focus record is left alone, so a hidden window can still be the one focusedWindow() names.
  if (Window* target = window(label))
    target->visible = false;
}

std::shared_ptr<HeadlessWindowShell::ReplyRecord> HeadlessWindowShell::sendFromPage(
    std::string label, std::string body, bool fromAppOrigin) {
  // Shared with both reply closures, so the handler may keep the reply and answer after this
  // function has returned. The first answer settles the record and later ones are dropped: resolve
  // then reject leaves ok true.
  auto record = std::make_shared<ReplyRecord>();
  BridgeReply reply{
      .resolve =
          [record](std::string json) {
            if (record->settled)
              return;
            *record = {true, true, std::move(json)};
          },
      .reject =
          [record](std::string error) {
            if (record->settled)
              return;
            *record = {true, false, std::move(error)};
          },
  };
  // Without a handler the record comes back unsettled and stays so.
  if (bridgeHandler_) {
    bridgeHandler_(BridgeMessage{std::move(label), fromAppOrigin, std::move(body)},
                   std::move(reply));
  }
  return record;
}

}  // namespace kovra::native::platform
