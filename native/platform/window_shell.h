#pragma once

// The window-shell layer: the event loop, windows with one webview each, the
// app-private URI scheme, the page bridge, the tray and the desktop's own
// facilities (notifications, dialogs, opening addresses). Everything above
// this folder talks to the desktop only through this interface; the GTK
// implementation and the headless one for tests live beside it.
//
// Every call is made on the loop thread, and every handler is called there.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::native::platform {

// The URI scheme and host every page of the application is served from.
inline constexpr std::string_view kAppScheme = "kovra";
inline constexpr std::string_view kAppOrigin = "kovra://app";
// Stands in the bridge channel script for the key the shell gives the frames
// of the app origin (web/src/protocol.js names it too).
inline constexpr std::string_view kFrameKeyPlaceholder = "__KOVRA_FRAME_KEY__";

// A request the platform could not carry out (a duplicate label, no display, ...).
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class WindowTheme { Light, Dark, System };

struct WindowOptions {
  std::string label;
  // An application path served from the app scheme ("/", "/routines/new").
  std::string path = "/";
  std::string title;
  int width = 1000;
  int height = 700;
  int minWidth = 0;
  int minHeight = 0;
  bool resizable = true;
  bool center = false;
};

// One answer of the app scheme.
struct AssetResponse {
  std::string contentType;
  std::string body;
};
// Called for every request of the app scheme with its path (no query).
using AssetHandler = std::function<AssetResponse(std::string_view path)>;

// A message a page sent over its bridge. The window is the one the shell
// knows the page lives in; the page never names it.
struct BridgeMessage {
  std::string windowLabel;
  // Whether the sending frame, and the window's page, are of the app origin.
  // Frames of any other origin (a foreign page, a frame inside ours) must get
  // no bridge, so callers drop messages without it.
  bool fromAppOrigin = false;
  std::string body;
};
// Answers one bridge message once: resolve with JSON text, or reject with an error text.
struct BridgeReply {
  std::function<void(std::string json)> resolve;
  std::function<void(std::string error)> reject;
};
using BridgeHandler = std::function<void(BridgeMessage, BridgeReply)>;

struct TrayMenuItem {
  std::string id;
  std::string label;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Pressed, Released };
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Released;
};

struct TrayOptions {
  RgbaImage icon;
  std::vector<TrayMenuItem> menu;
  std::function<void(const std::string& itemId)> onMenuItem;
  std::function<void(const TrayIconEvent&)> onIconEvent;
};

enum class MessageKind { Info, Warning, Error };
struct MessageDialogOptions {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::Info;
  std::string okLabel;      // empty: the platform's own
  std::string cancelLabel;  // empty: no cancel button
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};
struct FileDialogOptions {
  enum class Mode { Open, Save };
  Mode mode = Mode::Open;
  std::string title;
  std::string defaultPath;
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;
};

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // Handlers are set before the first window exists.
  virtual void setAssetHandler(AssetHandler handler) = 0;
  virtual void setBridgeHandler(BridgeHandler handler) = 0;
  // Scripts run at document start in every page of every window, in order.
  virtual void setInjectedScripts(std::vector<std::string> scripts) = 0;
  // The page's end of the bridge: runs at document start, before the injected
  // scripts, in every frame of the app origin and in no other. The shell
  // replaces kFrameKeyPlaceholder in it with a key known only to such frames;
  // a message that does not carry it is not from the app origin.
  virtual void setBridgeChannelScript(std::string script) = 0;
  // Called after a window has gone (closed by the user or the system).
  virtual void setWindowClosedHandler(std::function<void(const std::string& label)> handler) = 0;

  // Creates a visible window with its webview loading `options.path`.
  // Throws PlatformError when the label is taken.
  virtual void createWindow(const WindowOptions& options) = 0;
  virtual bool hasWindow(std::string_view label) const = 0;
  // Labels of the open windows, in creation order.
  virtual std::vector<std::string> windowLabels() const = 0;
  virtual bool showWindow(std::string_view label) = 0;
  // Brings a visible, not minimized window to the front with focus; has no
  // effect on a hidden or minimized one. False when there is no such window.
  virtual bool focusWindow(std::string_view label) = 0;
  virtual bool setWindowTheme(std::string_view label, WindowTheme theme) = 0;
  // Queues `script` in the window's page without waiting for it.
  virtual bool evaluateScript(std::string_view label, std::string script) = 0;
  // Hands `json` to the page client's receiver in the window's page.
  virtual bool postToPage(std::string_view label, std::string json) = 0;
  // Writes a PNG of the window's visible page; `done` gets whether it worked.
  virtual void snapshotWindow(std::string_view label, std::string file,
                              std::function<void(bool)> done) = 0;

  // Shows the status-area icon with its menu until the process ends. Throws PlatformError.
  virtual void createTray(TrayOptions options) = 0;
  // Throws PlatformError when the desktop refuses.
  virtual void showNotification(const std::string& title, const std::string& body) = 0;
  // Opens `uri` with the desktop's default handler. Throws PlatformError.
  virtual void openUri(const std::string& uri) = 0;
  // `done` gets whether the user confirmed.
  virtual void showMessageDialog(const MessageDialogOptions& options,
                                 std::function<void(bool confirmed)> done) = 0;
  // `done` gets the chosen paths, or nothing when the user cancelled.
  virtual void showFileDialog(
      const FileDialogOptions& options,
      std::function<void(std::optional<std::vector<std::string>>)> done) = 0;

  // Runs the event loop until quit(); returns the status given to quit().
  virtual int run() = 0;
  // Ends the loop; run() returns `status`.
  virtual void quit(int status) = 0;
};

}  // namespace kovra::native::platform
