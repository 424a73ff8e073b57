/*
 * Exposes the window, tray, notification, dialog and main loop operations of WindowShell as
 * overrides, without naming a GTK or WebKit type. State sits behind impl_: the window records, the
 * handlers the setters take and the loop belong to Impl, whose definition the GTK sources share
 * through a separate internal header.
 */
#pragma once

// The window shell on GTK 3 and WebKitGTK 4.1. One process-wide instance:
// GTK is initialised by the constructor, which throws PlatformError when
// there is no display.

#include <memory>

#include "native/platform/window_shell.h"

namespace kovra::native::platform {

class GtkWindowShell final : public WindowShell {
 public:
  // `applicationId` names the tray icon and the notification source.
  explicit GtkWindowShell(std::string applicationId);
  // Declared here and defined elsewhere because unique_ptr can delete an Impl only where that type
  // is complete, and in this header it is just a name.
  ~GtkWindowShell() override;
  // Deleting the copies also leaves the class without moves, so a shell stays at one address for
  // its whole life.
  GtkWindowShell(const GtkWindowShell&) = delete;
  GtkWindowShell& operator=(const GtkWindowShell&) = delete;

  void setAssetHandler(AssetHandler handler) override;
  void setBridgeHandler(BridgeHandler handler) override;
  void setInjectedScripts(std::vector<std::string> scripts) override;
  void setBridgeChannelScript(std::string script) override;
  void setWindowClosedHandler(std::function<void(const std::string&)> handler) override;

  void createWindow(const WindowOptions& options) override;
  bool hasWindow(std::string_view label) const override;
  std::vector<std::string> windowLabels() const override;
  bool showWindow(std::string_view label) override;
  bool focusWindow(std::string_view label) override;
  bool setWindowTheme(std::string_view label, WindowTheme theme) override;
  bool evaluateScript(std::string_view label, std::string script) override;
  bool postToPage(std::string_view label, std::string json) override;
  void snapshotWindow(std::string_view label, std::string file,
                      std::function<void(bool)> done) override;

  void createTray(TrayOptions options) override;
  void showNotification(const std::string& title, const std::string& body) override;
  void openUri(const std::string& uri) override;
  void showMessageDialog(const MessageDialogOptions& options,
                         std::function<void(bool)> done) override;
  void showFileDialog(const FileDialogOptions& options,
                      std::function<void(std::optional<std::vector<std::string>>)> done) override;

  int run() override;
  void quit(int status) override;

  // Public so that code outside the class, such as plain C callbacks, can name it and the types
  // nested in it.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kovra::native::platform
