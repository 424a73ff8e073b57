/*
 * Opens routine and client windows and passes addresses to the shell or the system's opener. A
 * window's identity is its label: the routine and client functions build it from the item's id,
 * and openOrFocusWindow() looks it up to choose between focus and creation. Failures end
 * differently by function: logged for windows, turned over to the page for external links, thrown
 * on by openWithSystem().
 */
#include "ui/windows/window_functions.h"

#include <algorithm>
#include <exception>

#include "base/log/log.h"

namespace kovra::ui::windows {

void openOrFocusWindow(native::NativeFacade& native, const std::string& label,
                       const std::string& url, const std::string& title, int width, int height) {
  try {
    const auto open = native.getAllWindows();
    // Only the label is compared; when it matches, the url, title and size passed in go unused.
    if (std::find(open.begin(), open.end(), label) != open.end()) {
      native.setFocus(label);
      return;
    }
    native.createWebviewWindow({.label = label,
                                .url = url,
                                .title = title,
                                .width = width,
                                .height = height,
                                .resizable = true,
                                .center = true});
  } catch (const std::exception& error) {
    // The button that asked shows nothing; the window simply does not appear.
    log::warn(std::string("[windows] ") + label + ": " + error.what());
  }
}

void openRoutineWindow(native::NativeFacade& native, const std::optional<std::string>& routineId) {
  // The titles stay English whatever the language: the window list shows them.
  if (routineId)
    openOrFocusWindow(native, "routine-" + *routineId, "/routines/" + *routineId, "Edit Routine",
                      1000, 700);
  else
    openOrFocusWindow(native, "routine-new", "/routines/new", "New Routine", 1000, 700);
}

void openClientWindow(native::NativeFacade& native, const std::string& clientId) {
  openOrFocusWindow(native, "client-" + clientId, "/clients/" + clientId, "Client Detail", 1100,
                    800);
}

void openExternalLink(native::NativeFacade& native, const std::string& url,
                      const std::function<void(const std::string&)>& openInPage) {
  try {
    native.shellOpen(url);
  } catch (const std::exception&) {
    // Calling an empty std::function would throw std::bad_function_call out of this handler, so
    // without a callback the failed open simply ends here.
    if (openInPage)
      openInPage(url);
  }
}

void openWithSystem(native::NativeFacade& native, const std::string& url) {
  native.openUrl(url);
}

}  // namespace kovra::ui::windows
