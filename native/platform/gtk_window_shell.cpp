/*
 * Runs the application's windows, each a GTK window around one WebKit view. Pages load from the
 * app's own URI scheme, answered by the asset handler; their messages reach the bridge handler and
 * are settled through a pending reply, while postToPage and evaluateScript go the other way.
 * Scripts have to be set before createWindow, which puts them into the new window's content
 * manager; handlers are looked up when needed. Impl owns the windows, and signal handlers hold
 * plain pointers to them. Closing the last window, or calling quit, ends the main loop that run()
 * waits in.
 */
#include "native/platform/gtk_window_shell.h"

#include <cairo.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "base/glib/glib_ptr.h"
#include "native/platform/compositing_choice.h"
#include "native/platform/gtk_window_shell_impl.h"
#include "native/platform/navigation_policy.h"
#include "native/platform/page_receiver.h"

namespace kovra::native::platform {
namespace {

using Impl = GtkWindowShell::Impl;
using glib::GCharPtr;
using glib::GObjectPtr;

constexpr const char* kMessageHandlerName = "kovra";

// Adds a slash only when the path lacks its own: an empty path gives the origin followed by a
// slash, and home and /home give the same address.
std::string appUri(std::string_view path) {
  std::string uri(kAppOrigin);
  if (path.empty() || path.front() != '/')
    uri += '/';
  uri += path;
  return uri;
}

// Also false while the view has no address yet, when WebKit returns null.
bool servedFromAppOrigin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && isAppOriginPage(uri);
}

// Makes 32 random bytes and writes them as 64 hex digits; the byte 0xa7 becomes a7. The
// constructor calls this once, so all windows of a shell share one key.
std::string newFrameKey() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on from what is already filled.
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      throw PlatformError("no randomness for the bridge key");
    }
    filled += static_cast<std::size_t>(got);
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char byte : bytes) {
    key += kHex[byte >> 4];
    key += kHex[byte & 0x0f];
  }
  return key;
}

// Compares without stopping at the first difference, so timing tells nothing of the key.
bool sameKey(std::string_view given, std::string_view key) {
  // The length is no secret, as newFrameKey makes keys of 64 characters. The empty string that
  // stringProperty gives for a missing property fails here.
  if (given.size() != key.size())
    return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ key[i]);
  return difference == 0;
}

// Replaces every placeholder. The search resumes behind the inserted key, so inserted text is not
// scanned again.
std::string withFrameKey(std::string script, const std::string& key) {
  for (std::size_t at = script.find(kFrameKeyPlaceholder); at != std::string::npos;
       at = script.find(kFrameKeyPlaceholder, at + key.size()))
    script.replace(at, kFrameKeyPlaceholder.size(), key);
  return script;
}

// An absent property and one that is not a string both give an empty string, so callers cannot
// tell them apart.
std::string stringProperty(JSCValue* object, const char* name) {
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get()))
    return {};
  return GCharPtr(jsc_value_to_string(value.get())).get();
}

// Answers one request for the app scheme. A throw from the asset handler becomes a failed load,
// because an exception must not pass through WebKit's C frames.
void answerAppScheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<Impl*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Stands when no asset handler is set: the page then gets an empty text with status 200.
  AssetResponse answer{"text/plain", ""};
  try {
    if (shell->assetHandler)
      answer = shell->assetHandler(path ? path : "/");
  } catch (const std::exception& failure) {
    glib::GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, failure.what()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const auto size = static_cast<gint64>(answer.body.size());
  // g_bytes_new copies the body, so the stream can still be read after answer is gone.
  glib::GBytesPtr bytes(g_bytes_new(answer.body.data(), answer.body.size()));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_content_type(response.get(), answer.contentType.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Holds a pending reply until the shell answers; an unanswered message is
// rejected when the last copy goes, so the page's promise always settles.
struct PendingReply {
  glib::ScriptMessageReplyPtr reply;
  GObjectPtr<JSCContext> context;
  bool answered = false;

  // Takes references of its own, since the answer may come after the signal handler has returned.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(GObjectPtr<JSCContext>::ref(c)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (!answered)
      webkit_script_message_reply_return_error_message(reply.get(), "the shell gave no answer");
  }
  // The first answer counts and later ones are dropped. The page receives the JSON as a string,
  // not as an object.
  void resolve(const std::string& json) {
    if (std::exchange(answered, true))
      return;
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context.get(), json.c_str()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
  }
  void reject(const std::string& error) {
    if (std::exchange(answered, true))
      return;
    webkit_script_message_reply_return_error_message(reply.get(), error.c_str());
  }
};

// Turns a page's message into a BridgeMessage and passes it on. Only the object form can carry the
// key; plain text and other values go on with keyed false. Returning TRUE tells WebKit that the
// reply is taken care of, now or later.
gboolean receiveBridgeMessage(WebKitUserContentManager*, JSCValue* value,
                              WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<Impl::Window*>(data);
  // The channel of an app-origin frame sends {key, body}; anything else comes
  // from a frame without the key, whatever the window shows.
  std::string body;
  bool keyed = false;
  if (jsc_value_is_object(value) && !jsc_value_is_array(value)) {
    keyed = sameKey(stringProperty(value, "key"), window->shell->frameKey);
    body = stringProperty(value, "body");
  } else if (jsc_value_is_string(value)) {
    body = GCharPtr(jsc_value_to_string(value)).get();
  } else {
    // Not the text a page sends: keep it as JSON so the bridge refuses it clearly.
    GCharPtr json(jsc_value_to_json(value, 0));
    body = json ? json.get() : "";
  }
  // Shared by both callbacks and by every copy of them, so a handler may keep its answer for
  // later; the destructor runs when the last copy goes.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  BridgeReply answer{
      .resolve = [pending](std::string json) { pending->resolve(json); },
      .reject = [pending](std::string error) { pending->reject(error); },
  };
  Impl* shell = window->shell;
  if (!shell->bridgeHandler) {
    answer.reject("no bridge");
    return TRUE;
  }
  try {
    // Both have to hold: the key shows that an app-origin frame spoke, and the view's address
    // shows that the window itself is on an app page.
    shell->bridgeHandler(
        BridgeMessage{window->label, keyed && servedFromAppOrigin(window->view), body}, answer);
  } catch (const std::exception& failure) {
    // If the handler answered before it threw, the answered flag makes this rejection do nothing.
    answer.reject(failure.what());
  }
  return TRUE;
}

// Keeps minimized current for focusWindow. FALSE lets GTK's other handlers see the event.
gboolean trackWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* window = static_cast<Impl::Window*>(data);
  window->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

void windowDestroyed(GtkWidget*, gpointer data) {
  auto* window = static_cast<Impl::Window*>(data);
  window->shell->forget(window);
}

// Requests to open a new browsing context (window.open, target "_blank")
// go to the desktop's handler: the application has no browser windows.
GtkWidget* openNewContextWithSystem(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri) {
    const std::string_view address(uri);
    // Addresses with other schemes are dropped silently, and a failed launch is not reported
    // either.
    if (address.starts_with("http://") || address.starts_with("https://") ||
        address.starts_with("mailto:") || address.starts_with("tel:")) {
      g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    }
  }
  return nullptr;
}

// Keeps the page and its frames on the app origin (navigation_policy.h).
gboolean decideNavigation(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves the choice to WebKit's default, so a request for a new window goes on to the
  // create signal.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // A request with no address falls through and is blocked like a foreign one.
  if (uri && navigationStaysOnAppOrigin(uri))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void applyPreferDark(bool dark) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE,
               nullptr);
}

}  // namespace

// Null when no window has the label. The pointer is good until forget() removes that window.
Impl::Window* Impl::find(std::string_view label) const {
  for (const auto& window : windows) {
    if (window->label == label)
      return window.get();
  }
  return nullptr;
}

void Impl::forget(Window* window) {
  // Copied because erasing the entry frees the window, and the close handler still needs its
  // label.
  const std::string label = window->label;
  // The content manager may outlive the window for a moment; it must not call back into it.
  g_signal_handlers_disconnect_by_data(window->content, window);
  std::erase_if(windows, [window](const auto& candidate) { return candidate.get() == window; });
  if (closedHandler)
    closedHandler(label);
  // With no close handler of its own, the application ends with its last window.
  if (windows.empty()) {
    // Set even when no loop is running, so a later run() returns at once.
    quitRequested = true;
    exitStatus = 0;
    if (loop)
      g_main_loop_quit(loop.get());
  }
}

GtkWindowShell::GtkWindowShell(std::string applicationId) : impl_(std::make_unique<Impl>()) {
  impl_->applicationId = std::move(applicationId);
  impl_->frameKey = newFrameKey();
  // Has to come before the settings and WebKit calls below, which need GTK to be initialised.
  if (!gtk_init_check(nullptr, nullptr))
    throw PlatformError("cannot open a display");
  // Read now, because setWindowTheme overwrites this same property later.
  gboolean preferDark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &preferDark,
               nullptr);
  impl_->systemPrefersDark = preferDark;
  impl_->composites = hasGpuRenderNode();

  WebKitWebContext* context = webkit_web_context_get_default();
  const std::string scheme(kAppScheme);
  // WebKit keeps impl_ as a plain pointer; the unique_ptr keeps that address fixed while the shell
  // lives.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answerAppScheme, impl_.get(),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Pages of the scheme then count as secure, as https ones do, and the scheme may be the target
  // of cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  impl_->loop.reset(g_main_loop_new(nullptr, FALSE));
}

GtkWindowShell::~GtkWindowShell() {
  // Cleared first, so the teardown below reports no closed windows.
  impl_->closedHandler = nullptr;
  while (!impl_->windows.empty()) {
    // Destroying fires "destroy", which removes the entry.
    gtk_widget_destroy(impl_->windows.back()->window);
  }
}

void GtkWindowShell::setAssetHandler(AssetHandler handler) {
  impl_->assetHandler = std::move(handler);
}

void GtkWindowShell::setBridgeHandler(BridgeHandler handler) {
  impl_->bridgeHandler = std::move(handler);
}

void GtkWindowShell::setInjectedScripts(std::vector<std::string> scripts) {
  impl_->injectedScripts = std::move(scripts);
}

void GtkWindowShell::setBridgeChannelScript(std::string script) {
  impl_->bridgeChannelScript = std::move(script);
}

void GtkWindowShell::setWindowClosedHandler(std::function<void(const std::string&)> handler) {
  impl_->closedHandler = std::move(handler);
}

void GtkWindowShell::createWindow(const WindowOptions& options) {
  if (impl_->find(options.label))
    throw PlatformError("a window labelled " + options.label + " already exists");
  // Lives on the heap, so the pointer given to the signal handlers stays valid when the unique_ptr
  // is moved into the list at the end.
  auto window = std::make_unique<Impl::Window>();
  window->shell = impl_.get();
  window->label = options.label;

  auto ownedContent =
      GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* content = ownedContent.get();
  window->content = content;
  if (!impl_->bridgeChannelScript.empty()) {
    // Goes into all frames, but the allow list limits it to app-origin addresses, so a foreign
    // frame is not given the key.
    const std::string channel = withFrameKey(impl_->bridgeChannelScript, impl_->frameKey);
    const std::string appPages = std::string(kAppOrigin) + "/*";
    const char* const allowList[] = {appPages.c_str(), nullptr};
    const glib::UserScriptPtr channelScript(
        webkit_user_script_new(channel.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr));
    webkit_user_content_manager_add_script(content, channelScript.get());
  }
  // These run in the top frame alone and, with no allow list, on any address; the key is not put
  // into them.
  for (const auto& script : impl_->injectedScripts) {
    const glib::UserScriptPtr userScript(
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, userScript.get());
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, kMessageHandlerName, nullptr);
  // The part after the colons narrows the signal to one handler name and has to equal the name
  // registered above.
  const std::string signal =
      std::string("script-message-with-reply-received::") + kMessageHandlerName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(receiveBridgeMessage), window.get());

  // The view takes its own references to the context and the content manager.
  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                              webkit_web_context_get_default(),
                                              "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(window->view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  if (!impl_->composites)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  window->keyOrder = std::make_unique<KeyOrderGuard>(window->view, content);
  g_signal_connect(window->view, "create", G_CALLBACK(openNewContextWithSystem), nullptr);
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(decideNavigation), nullptr);

  window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtkWindow = GTK_WINDOW(window->window);
  gtk_window_set_title(gtkWindow, options.title.c_str());
  gtk_window_set_default_size(gtkWindow, options.width, options.height);
  gtk_window_set_resizable(gtkWindow, options.resizable);
  if (options.minWidth > 0 || options.minHeight > 0) {
    GdkGeometry geometry{};
    geometry.min_width = options.minWidth;
    geometry.min_height = options.minHeight;
    gtk_window_set_geometry_hints(gtkWindow, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (options.center)
    gtk_window_set_position(gtkWindow, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
  g_signal_connect(window->window, "window-state-event", G_CALLBACK(trackWindowState),
                   window.get());
  g_signal_connect(window->window, "destroy", G_CALLBACK(windowDestroyed), window.get());

  // Loaded only once scripts and handlers are in place: the scripts run at document start, and
  // decideNavigation judges this first address too.
  webkit_web_view_load_uri(window->view, appUri(options.path).c_str());
  gtk_widget_show_all(window->window);
  gtk_window_present(gtkWindow);
  impl_->windows.push_back(std::move(window));
}

bool GtkWindowShell::hasWindow(std::string_view label) const {
  return impl_->find(label) != nullptr;
}

std::vector<std::string> GtkWindowShell::windowLabels() const {
  std::vector<std::string> labels;
  for (const auto& window : impl_->windows)
    labels.push_back(window->label);
  return labels;
}

bool GtkWindowShell::showWindow(std::string_view label) {
  Impl::Window* window = impl_->find(label);
  if (!window)
    return false;
  gtk_widget_show(window->window);
  return true;
}

bool GtkWindowShell::focusWindow(std::string_view label) {
  Impl::Window* window = impl_->find(label);
  if (!window)
    return false;
  // A hidden or minimized window is left as it is, since presenting would bring it up. The result
  // says only that the label exists.
  if (gtk_widget_get_visible(window->window) && !window->minimized)
    gtk_window_present(GTK_WINDOW(window->window));
  return true;
}

bool GtkWindowShell::setWindowTheme(std::string_view label, WindowTheme theme) {
  Impl::Window* window = impl_->find(label);
  if (!window)
    return false;
  window->theme = theme;
  // GTK 3 keeps one dark preference per process; the latest request wins,
  // and "follow the system" restores what the desktop asked for at start.
  switch (theme) {
    case WindowTheme::Light:
      applyPreferDark(false);
      break;
    case WindowTheme::Dark:
      applyPreferDark(true);
      break;
    case WindowTheme::System:
      applyPreferDark(impl_->systemPrefersDark);
      break;
  }
  return true;
}

bool GtkWindowShell::evaluateScript(std::string_view label, std::string script) {
  Impl::Window* window = impl_->find(label);
  if (!window)
    return false;
  // Runs without a callback, so neither the script's result nor its errors come back; true means
  // that the window was found.
  webkit_web_view_evaluate_javascript(window->view, script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return true;
}

bool GtkWindowShell::postToPage(std::string_view label, std::string json) {
  Impl::Window* window = impl_->find(label);
  if (!window)
    return false;
  // The message travels as an argument, never spliced into script text.
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  // The receiver's code sees this as a variable named message. The type s requires valid UTF-8.
  g_variant_dict_insert(&arguments, "message", "s", json.c_str());
  webkit_web_view_call_async_javascript_function(
      window->view, kPageReceiverCall.data(), static_cast<gssize>(kPageReceiverCall.size()),
      g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
  return true;
}

namespace {

// Travels through the asynchronous snapshot and is freed in snapshotTaken.
struct SnapshotRequest {
  std::string file;
  std::function<void(bool)> done;
};

void snapshotTaken(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
  glib::ErrorOut error;
  // Null on failure, which leaves written false; otherwise the surface belongs to the caller and
  // has to be destroyed.
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, error.out());
  bool written = false;
  if (surface) {
    written = cairo_surface_write_to_png(surface, request->file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
  }
  request->done(written);
}

}  // namespace

void GtkWindowShell::snapshotWindow(std::string_view label, std::string file,
                                    std::function<void(bool)> done) {
  Impl::Window* window = impl_->find(label);
  // An unknown label is answered before this call returns; other answers come later, from the main
  // loop.
  if (!window) {
    done(false);
    return;
  }
  auto request =
      std::make_unique<SnapshotRequest>(SnapshotRequest{std::move(file), std::move(done)});
  webkit_web_view_get_snapshot(window->view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, snapshotTaken,
                               request.release());
}

int GtkWindowShell::run() {
  // Quitting a loop that has not started has no lasting effect, so an earlier quit is noticed
  // through the flag instead.
  if (!impl_->quitRequested)
    g_main_loop_run(impl_->loop.get());
  return impl_->exitStatus;
}

// The first call decides the status; a second one, or one made after the last window closed,
// changes nothing.
void GtkWindowShell::quit(int status) {
  if (impl_->quitRequested)
    return;
  impl_->quitRequested = true;
  impl_->exitStatus = status;
  g_main_loop_quit(impl_->loop.get());
}

}  // namespace kovra::native::platform
