#pragma once

// The built-in window and webview groups: listing windows, focusing one,
// its appearance, and opening a new window on an application page.

#include <optional>

#include "native/services/service.h"

namespace kovra::native::services {

struct NewWindowRequest {
  std::string label;
  std::string url;  // an application path ("/clients/<id>")
  std::string title;
  int width = 1000;
  int height = 700;
  bool resizable = true;
  bool center = true;
};

class WindowService final : public Service {
 public:
  std::string_view name() const override { return "window"; }
  void registerCommands(bridge::CommandTable& commands) override;

  std::vector<std::string> allWindows() const;
  // Throws BridgeError when there is no such window.
  void setFocus(const std::string& label);
  // Applies to `label`; nothing (follow the system) is WindowTheme::System.
  void setTheme(const std::string& label, platform::WindowTheme theme);
  // Throws BridgeError for a taken or malformed label, or an address that
  // is not an application path.
  void createWebviewWindow(const NewWindowRequest& request);
};

// "light", "dark", or null for the system's choice; anything else throws BridgeError.
platform::WindowTheme parseTheme(const bridge::Json& value);

}  // namespace kovra::native::services
