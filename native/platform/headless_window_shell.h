#pragma once

// The window shell without a display, for tests and for running interface
// cores without a real window. It keeps what a real shell would show as
// plain state that tests read, and lets tests act as the user or the page.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/window_shell.h"

namespace kovra::native::platform {

class HeadlessWindowShell final : public WindowShell {
 public:
  struct Window {
    WindowOptions options;
    bool visible = true;
    bool minimized = false;
    WindowTheme theme = WindowTheme::System;
    std::vector<std::string> evaluatedScripts;
    std::vector<std::string> postedMessages;
  };
  struct ReplyRecord {
    bool settled = false;
    bool ok = false;
    std::string payload;  // JSON on success, the error text otherwise
  };

  void setAssetHandler(AssetHandler handler) override { assetHandler_ = std::move(handler); }
  void setBridgeHandler(BridgeHandler handler) override { bridgeHandler_ = std::move(handler); }
  void setInjectedScripts(std::vector<std::string> scripts) override {
    injectedScripts_ = std::move(scripts);
  }
  void setBridgeChannelScript(std::string script) override {
    bridgeChannelScript_ = std::move(script);
  }
  void setWindowClosedHandler(std::function<void(const std::string&)> handler) override {
    closedHandler_ = std::move(handler);
  }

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

  // What tests read and do.
  const Window* window(std::string_view label) const;
  Window* window(std::string_view label);
  // The label that last received focus, if any.
  const std::optional<std::string>& focusedWindow() const { return focused_; }
  // The user closes a window.
  void closeWindow(std::string_view label);
  void minimizeWindow(std::string_view label, bool minimized);
  void hideWindow(std::string_view label);
  // A page sends `body`; the returned record is filled when the shell answers.
  std::shared_ptr<ReplyRecord> sendFromPage(std::string label, std::string body,
                                            bool fromAppOrigin = true);
  // The webview asks the app scheme for `path`.
  AssetResponse requestAsset(std::string_view path) const { return assetHandler_(path); }
  const std::vector<std::string>& injectedScripts() const { return injectedScripts_; }
  const std::string& bridgeChannelScript() const { return bridgeChannelScript_; }
  const std::optional<TrayOptions>& tray() const { return tray_; }
  const std::vector<std::pair<std::string, std::string>>& notifications() const {
    return notifications_;
  }
  const std::vector<std::string>& openedUris() const { return openedUris_; }
  std::optional<int> quitStatus() const { return quitStatus_; }
  // Answers the next dialogs (confirmation, chosen paths).
  void answerDialogsWith(bool confirmed, std::optional<std::vector<std::string>> paths) {
    dialogConfirms_ = confirmed;
    dialogPaths_ = std::move(paths);
  }
  // Makes the next notifications or openings fail.
  void failDesktopCalls(bool fail) { failDesktopCalls_ = fail; }

 private:
  AssetHandler assetHandler_;
  BridgeHandler bridgeHandler_;
  std::vector<std::string> injectedScripts_;
  std::string bridgeChannelScript_;
  std::function<void(const std::string&)> closedHandler_;
  std::vector<std::pair<std::string, Window>> windows_;
  std::optional<std::string> focused_;
  std::optional<TrayOptions> tray_;
  std::vector<std::pair<std::string, std::string>> notifications_;
  std::vector<std::string> openedUris_;
  std::optional<int> quitStatus_;
  bool dialogConfirms_ = true;
  std::optional<std::vector<std::string>> dialogPaths_;
  bool failDesktopCalls_ = false;
};

}  // namespace kovra::native::platform
