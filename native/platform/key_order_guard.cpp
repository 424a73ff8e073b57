#include "native/platform/key_order_guard.h"

#include "base/glib/glib_ptr.h"

namespace kovra::native::platform {
namespace {

constexpr const char* kHandlerName = "kovraKeySeen";

// Reports every key-up the page sees. A key's text may reach the page apart
// from its key-down (an input method commits it); its key-up comes after both.
constexpr const char* kCountingScript = R"(
(() => {
  const seen = window.webkit && window.webkit.messageHandlers &&
               window.webkit.messageHandlers.kovraKeySeen;
  if (seen) window.addEventListener('keyup', () => seen.postMessage(0), true);
})();
)";

}  // namespace

KeyOrderGuard::KeyOrderGuard(WebKitWebView* view, WebKitUserContentManager* content)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
      content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content))) {
  const glib::UserScriptPtr script(
      webkit_user_script_new(kCountingScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content_, script.get());
  webkit_user_content_manager_register_script_message_handler(content_, kHandlerName);
  const std::string signal = std::string("script-message-received::") + kHandlerName;
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(keySeen), this);
  // Connected before the view's own handlers run: these see exactly the
  // events that reach the page.
  g_signal_connect(view_, "key-release-event", G_CALLBACK(keyReleased), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(buttonEvent), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(buttonEvent), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(loadChanged), this);
}

KeyOrderGuard::~KeyOrderGuard() {
  if (timeout_)
    g_source_remove(timeout_);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  webkit_user_content_manager_unregister_script_message_handler(content_, kHandlerName);
  g_object_unref(content_);
  g_object_unref(view_);
}

gboolean KeyOrderGuard::keyReleased(GtkWidget*, GdkEventKey*, gpointer self) {
  ++static_cast<KeyOrderGuard*>(self)->keysDelivered_;
  return FALSE;
}

void KeyOrderGuard::keySeen(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  auto* guard = static_cast<KeyOrderGuard*>(self);
  if (guard->keysSeen_ < guard->keysDelivered_)
    ++guard->keysSeen_;
  guard->releaseReady();
}

gboolean KeyOrderGuard::buttonEvent(GtkWidget*, GdkEventButton* event, gpointer self) {
  return static_cast<KeyOrderGuard*>(self)->hold(event) ? TRUE : FALSE;
}

bool KeyOrderGuard::hold(GdkEventButton* event) {
  // A release follows its press: once one event waits, every later one does.
  if (releasing_ || (held_.empty() && keysSeen_ >= keysDelivered_))
    return false;
  held_.push_back({decltype(HeldEvent::event)(gdk_event_copy(reinterpret_cast<GdkEvent*>(event))),
                   keysDelivered_});
  if (!timeout_)
    timeout_ = g_timeout_add(static_cast<guint>(kLongestWait.count()), waitedLongEnough, this);
  return true;
}

gboolean KeyOrderGuard::waitedLongEnough(gpointer self) {
  auto* guard = static_cast<KeyOrderGuard*>(self);
  guard->timeout_ = 0;
  guard->giveUpOnUnseenKeys();
  return G_SOURCE_REMOVE;
}

void KeyOrderGuard::loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new page reports nothing of the keys the old one had on their way.
  if (event == WEBKIT_LOAD_STARTED)
    static_cast<KeyOrderGuard*>(self)->giveUpOnUnseenKeys();
}

void KeyOrderGuard::giveUpOnUnseenKeys() {
  // Keys the page never reported (one an input method took) are not reported later.
  keysSeen_ = keysDelivered_;
  releaseReady();
}

void KeyOrderGuard::releaseReady() {
  releasing_ = true;
  while (!held_.empty() && held_.front().keysBefore <= keysSeen_) {
    HeldEvent held = std::move(held_.front());
    held_.pop_front();
    gtk_widget_event(GTK_WIDGET(view_), held.event.get());
  }
  releasing_ = false;
  if (held_.empty() && timeout_) {
    g_source_remove(timeout_);
    timeout_ = 0;
  }
}

}  // namespace kovra::native::platform
