#pragma once

// A routine or a client in a window of its own (one window per item: a second
// request focuses the open one), and addresses that leave the application.
// Loop thread only.

#include <optional>
#include <string>

#include "native/facade/native_facade.h"

namespace kovra::ui::windows {

// Focuses the window labelled `label`, or asks the shell for a new one and
// returns without waiting for it. A refused focus or creation changes nothing.
void openOrFocusWindow(native::NativeFacade& native, const std::string& label,
                       const std::string& url, const std::string& title, int width = 1000,
                       int height = 700);

// "routine-<id>" at "/routines/<id>", or "routine-new" without an id.
void openRoutineWindow(native::NativeFacade& native, const std::optional<std::string>& routineId);
// "client-<id>" at "/clients/<id>".
void openClientWindow(native::NativeFacade& native, const std::string& clientId);

// Opens `url` with the shell; when that fails, `openInPage` opens it in a new
// browsing context instead.
void openExternalLink(native::NativeFacade& native, const std::string& url,
                      const std::function<void(const std::string&)>& openInPage);

// Opens `url` with the system's opener; a failure is thrown to the caller.
void openWithSystem(native::NativeFacade& native, const std::string& url);

// The window functions bound to one window, as screens reach them.
class WindowFunctions {
 public:
  WindowFunctions(native::NativeFacade& native, std::function<void(const std::string&)> openInPage)
      : native_(native), openInPage_(std::move(openInPage)) {}

  void openRoutineWindow(const std::optional<std::string>& routineId) {
    windows::openRoutineWindow(native_, routineId);
  }
  void openClientWindow(const std::string& clientId) {
    windows::openClientWindow(native_, clientId);
  }
  void openExternalLink(const std::string& url) {
    windows::openExternalLink(native_, url, openInPage_);
  }
  void openWithSystem(const std::string& url) { windows::openWithSystem(native_, url); }

 private:
  native::NativeFacade& native_;
  std::function<void(const std::string&)> openInPage_;
};

}  // namespace kovra::ui::windows
