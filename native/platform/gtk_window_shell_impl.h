#pragma once

// Internals shared by the GTK shell's source files. Included only inside
// native/platform.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "base/glib/glib_ptr.h"
#include "native/platform/gtk_window_shell.h"
#include "native/platform/key_order_guard.h"

namespace kovra::native::platform {

struct GtkWindowShell::Impl {
  struct Window {
    Impl* shell = nullptr;
    std::string label;
    GtkWidget* window = nullptr;  // owned by GTK until destroyed
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;  // owned by the view
    bool minimized = false;
    WindowTheme theme = WindowTheme::System;
    std::unique_ptr<KeyOrderGuard> keyOrder;
  };

  std::string applicationId;
  AssetHandler assetHandler;
  BridgeHandler bridgeHandler;
  std::vector<std::string> injectedScripts;
  std::string bridgeChannelScript;
  // Marks the messages of frames of the app origin; made anew by every shell.
  std::string frameKey;
  std::function<void(const std::string&)> closedHandler;
  std::vector<std::unique_ptr<Window>> windows;
  glib::GMainLoopPtr loop;
  bool quitRequested = false;
  int exitStatus = 0;
  bool systemPrefersDark = false;
  bool composites = true;

  // Tray state; the indicator lives until the process ends.
  struct Tray;
  std::unique_ptr<Tray> tray;
  bool notificationsReady = false;

  Impl();
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  Window* find(std::string_view label) const;
  void forget(Window* window);
};

}  // namespace kovra::native::platform
