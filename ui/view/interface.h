#pragma once

// The interface core of one window. Created when the window's page connects;
// it holds the window's state through its view, renders it into regions and
// sends only the regions whose HTML changed, handles the events the page
// forwards, and drives the page's generic behaviours (history, navigation
// hook, theme marker, focus, clipboard, downloads, printing, leave prompt).
//
// Rendering: invalidate() asks for a render; at most one render runs per loop
// turn, however many changes came before it. Single-threaded: loop thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async/promise.h"
#include "base/async/task.h"
#include "native/bridge/json.h"
#include "native/facade/native_facade.h"
#include "native/local_storage/local_storage.h"
#include "ui/view/regions.h"
#include "ui/view/view.h"

namespace kovra::ui {

// Where an interface sends its messages: its window's page.
class PageChannel {
 public:
  virtual ~PageChannel() = default;
  virtual void send(const native::bridge::Json& message) = 0;
};

// What the page reported when it connected, and later changes of it.
struct PageEnvironment {
  std::string path = "/";
  bool online = true;
  std::optional<bool> systemPrefersDark;  // nothing: the page could not tell
  bool visible = true;
};

enum class HistoryMode { Push, Replace };

// A region as a patch carries it to the page: its HTML, or for a keyed list
// the order of its children and only those that are new or changed.
native::bridge::Json regionPatch(const RegionHtml& region);

class Interface {
 public:
  using ViewFactory = std::function<std::unique_ptr<View>(Interface&)>;

  Interface(std::unique_ptr<native::NativeFacade> native, native::LocalStorage& storage,
            std::unique_ptr<PageChannel> page, PageEnvironment environment,
            const ViewFactory& makeView);
  ~Interface();
  Interface(const Interface&) = delete;
  Interface& operator=(const Interface&) = delete;

  const std::string& windowLabel() const { return native_->windowLabel(); }
  native::NativeFacade& native() { return *native_; }
  native::LocalStorage& storage() { return storage_; }
  View& view() { return *view_; }

  // Asks for a render in this loop turn.
  void invalidate();
  // Renders now and sends what changed. Returns the regions sent.
  std::vector<RegionHtml> renderNow();
  // The tree last rendered (the root region), for tests.
  const std::optional<Node>& lastTree() const { return lastTree_; }
  std::size_t renderCount() const { return renderCount_; }

  // A page message of the interface channel; returns the reply.
  native::bridge::Json handlePageMessage(std::string_view command,
                                         const native::bridge::Json& args);

  // Routing: the path shown, with history mirrored to the page. Navigating
  // to anything but an application path ("/..." on this origin) does nothing.
  const std::string& route() const { return environment_.path; }
  void navigate(const std::string& path, HistoryMode mode = HistoryMode::Push);
  void back();

  const PageEnvironment& environment() const { return environment_; }

  // Page behaviours.
  void setNavigationHook(bool installed);
  bool navigationHookInstalled() const { return hookInstalled_; }
  void applyDocumentTheme(bool dark);
  // Both reach the page right after the next render, which may be the one
  // that draws the element.
  void focus(const std::string& elementId);
  void scrollIntoView(const std::string& elementId);
  // Resolves with whether the page could copy.
  async::Task<bool> copyToClipboard(std::string text);
  void download(const std::string& fileName, const std::string& mimeType, std::string_view bytes);
  // Prints `sheet` from a frame of its own; the tree is serialised with the
  // same escaping as every render.
  void print(const Node& sheet);
  void setLeavePrompt(bool enabled);
  // Opens `url` in a new browsing context of the page (the shell decides
  // where such addresses go).
  void openBlank(const std::string& url);

  // Called once, after the page has painted the first render.
  void onFirstPaint(std::function<void()> callback) { firstPaint_ = std::move(callback); }

 private:
  void send(native::bridge::Json message);
  void routeTo(std::string path);
  // Asks the view whether it holds back a move to `path`; a held move comes later, as `mode`.
  bool holdsLeaving(const std::string& path, HistoryMode mode);

  std::unique_ptr<native::NativeFacade> native_;
  native::LocalStorage& storage_;
  std::unique_ptr<PageChannel> page_;
  PageEnvironment environment_;
  std::unique_ptr<View> view_;
  RegionMemory sentRegions_;
  std::optional<Node> lastTree_;
  std::size_t renderCount_ = 0;
  bool renderQueued_ = false;
  std::vector<native::bridge::Json> afterRender_;  // sent after the next render's patch
  bool hookInstalled_ = false;
  bool painted_ = false;
  std::function<void()> firstPaint_;
  std::int64_t nextRequest_ = 1;
  std::map<std::int64_t, async::Promise<bool>> pendingResults_;
  // Lets queued renders notice that the interface is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui
