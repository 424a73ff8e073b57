#pragma once

// Keeps clicks behind the keys typed before them. WebKit hands key presses to
// the page one at a time, each once the page has finished the one before,
// while a click goes in at once: on a busy page a click can act before keys
// typed earlier, and those keys then land in whatever the click focused. A
// click that comes while keys are still on their way to the page waits until
// the page has seen them all, or for a bounded time.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>

namespace kovra::native::platform {

class KeyOrderGuard {
 public:
  // The longest a click waits for keys the page may never report (one taken
  // by an input method, a page that stopped answering). A page working through
  // a backlog of keys reports them well within it.
  static constexpr std::chrono::milliseconds kLongestWait{2000};

  // Watches `view`; `content` is its content manager, which gets the page's
  // counting script. Call before the view loads its first page.
  KeyOrderGuard(WebKitWebView* view, WebKitUserContentManager* content);
  ~KeyOrderGuard();
  KeyOrderGuard(const KeyOrderGuard&) = delete;
  KeyOrderGuard& operator=(const KeyOrderGuard&) = delete;

 private:
  struct EventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
  };
  struct HeldEvent {
    std::unique_ptr<GdkEvent, EventFree> event;
    std::uint64_t keysBefore;  // the keys delivered before it, which the page must see first
  };

  static gboolean keyReleased(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean buttonEvent(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static void keySeen(WebKitUserContentManager* content, WebKitJavascriptResult* result,
                      gpointer self);
  static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean waitedLongEnough(gpointer self);

  bool hold(GdkEventButton* event);
  // Hands the view, in the order they came, the held events whose keys the
  // page has seen.
  void releaseReady();
  // Stops waiting for keys not reported yet, and hands every held event on.
  void giveUpOnUnseenKeys();

  WebKitWebView* view_;
  WebKitUserContentManager* content_;
  // Key releases handed to the view, and key-ups the page has reported: a key
  // still held when the click comes (Shift of a Shift-click) is not waited for.
  std::uint64_t keysDelivered_ = 0;
  std::uint64_t keysSeen_ = 0;
  std::deque<HeldEvent> held_;
  guint timeout_ = 0;
  bool releasing_ = false;
};

}  // namespace kovra::native::platform
