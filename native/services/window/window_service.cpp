/*
 * Turns window and webview commands from pages into calls on the window shell. The command
 * handlers unpack and type-check JSON arguments, then call the public methods, which native code
 * can call directly as well. Label and address checks sit in createWebviewWindow and so cover both
 * routes, while the size limits are applied only while the command's arguments are read. Refusals
 * are thrown as BridgeError.
 */
#include "native/services/window/window_service.h"

#include <algorithm>

#include "native/bridge/bridge_error.h"

namespace kovra::native::services {

using bridge::BridgeError;
using bridge::CallContext;
using bridge::Json;

namespace {

// Compares against ASCII ranges, so the result does not depend on the locale: "client-7" passes,
// while "client 7" fails at the space and accented letters fail too.
bool isLabelCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '/' || c == ':';
}

// Windows only ever show application pages: an address with a scheme or a
// host would put a foreign page in a window of ours.
bool isApplicationPath(std::string_view url) {
  // A second slash would start a host, so "//host/x" is refused although it begins with a slash.
  // An empty string fails the first test.
  return url.starts_with('/') && !url.starts_with("//") &&
         url.find_first_of("\\\r\n") == std::string_view::npos;
}

// An absent argument and an explicit null both give the fallback; a value of the wrong type is an
// error, not a reason to fall back.
int dimension(const Json& args, const char* name, int fallback) {
  if (!args.contains(name) || args[name].is_null())
    return fallback;
  if (!args[name].is_number())
    throw BridgeError(std::string("argument ") + name + " must be a number");
  const double value = args[name].get<double>();
  // The range is tested on the double, before the cast, because converting a double that does not
  // fit into an int is undefined behaviour.
  if (value < 1 || value > 100000)
    throw BridgeError(std::string("argument ") + name + " is out of range");
  // Fractions are cut off: 800.9 becomes 800, while 0.5 has already been refused as less than 1.
  return static_cast<int>(value);
}

bool flag(const Json& args, const char* name, bool fallback) {
  if (!args.contains(name) || args[name].is_null())
    return fallback;
  // Nothing is converted to a boolean: 1 and "true" are both refused.
  if (!args[name].is_boolean())
    throw BridgeError(std::string("argument ") + name + " must be true or false");
  return args[name].get<bool>();
}

}  // namespace

platform::WindowTheme parseTheme(const Json& value) {
  if (value.is_null())
    return platform::WindowTheme::System;
  if (value == "light")
    return platform::WindowTheme::Light;
  if (value == "dark")
    return platform::WindowTheme::Dark;
  // Reached by strings in another case, such as "Light", and by values that are not strings, since
  // those compare unequal to both names.
  throw BridgeError("theme must be \"light\", \"dark\" or null");
}

std::vector<std::string> WindowService::allWindows() const {
  return context().shell.windowLabels();
}

void WindowService::setFocus(const std::string& label) {
  // A false result from the shell is reported to the caller as a missing window.
  if (!context().shell.focusWindow(label))
    throw BridgeError("window not found: " + label);
}

void WindowService::setTheme(const std::string& label, platform::WindowTheme theme) {
  if (!context().shell.setWindowTheme(label, theme))
    throw BridgeError("window not found: " + label);
}

void WindowService::createWebviewWindow(const NewWindowRequest& request) {
  // all_of is true for an empty range, so the empty label needs its own test.
  if (request.label.empty() ||
      !std::all_of(request.label.begin(), request.label.end(), isLabelCharacter)) {
    throw BridgeError("invalid window label: " + request.label);
  }
  if (!isApplicationPath(request.url))
    throw BridgeError("a window can only show an application page, not " + request.url);
  // Checked before createWindow, so a refused request leaves the existing window as it was.
  if (context().shell.hasWindow(request.label))
    throw BridgeError("a window labelled " + request.label + " already exists");
  context().shell.createWindow(platform::WindowOptions{
      .label = request.label,
      .path = request.url,
      .title = request.title,
      .width = request.width,
      .height = request.height,
      .resizable = request.resizable,
      .center = request.center,
  });
}

// The handlers capture this, so the service must live as long as they can be called. App declares
// its command table after its services, which destroys the table first.
void WindowService::registerCommands(bridge::CommandTable& commands) {
  commands.add(bridge::commandName("window", "get_all_windows"),
               [this](CallContext, Json) -> async::Task<Json> { co_return Json(allWindows()); });
  commands.add(bridge::commandName("window", "set_focus"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 setFocus(bridge::requireString(args, "label"));
                 co_return Json(nullptr);
               });
  commands.add(bridge::commandName("window", "set_theme"),
               [this](CallContext call, Json args) -> async::Task<Json> {
                 // Without a label, the theme applies to the window the call came from.
                 const std::string label =
                     bridge::optionalString(args, "label").value_or(call.windowLabel);
                 setTheme(label, parseTheme(bridge::requireArgument(args, "theme")));
                 co_return Json(nullptr);
               });
  commands.add(bridge::commandName("webview", "create_webview_window"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 // Sets each field, so the defaults in NewWindowRequest play no part for this
                 // command. The initialisers run in order, so label is read before url.
                 createWebviewWindow(NewWindowRequest{
                     .label = bridge::requireString(args, "label"),
                     .url = bridge::requireString(args, "url"),
                     .title = bridge::optionalString(args, "title").value_or(""),
                     .width = dimension(args, "width", 1000),
                     .height = dimension(args, "height", 700),
                     .resizable = flag(args, "resizable", true),
                     .center = flag(args, "center", false),
                 });
                 co_return Json(nullptr);
               });
}

}  // namespace kovra::native::services
