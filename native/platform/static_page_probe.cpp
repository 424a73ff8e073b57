/*
 * Blocks the caller in a main loop of its own while WebKit loads the page, and leaves that loop
 * when the page's script message reaches pagePainted.
 */
#include "native/platform/static_page_probe.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/glib/glib_ptr.h"

namespace kovra::native::platform {
namespace {

void pagePainted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

bool runStaticPageProbe(const std::string& html, const std::function<void()>& afterPaint) {
  if (!gtk_init_check(nullptr, nullptr))
    return false;
  const glib::GMainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
  auto content =
      glib::GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // Registering the name is what gives the page an object to post to; the signal detail after "::"
  // must match it.
  webkit_user_content_manager_register_script_message_handler(content.get(), "probe");
  g_signal_connect(content.get(), "script-message-received::probe", G_CALLBACK(pagePainted),
                   loop.get());
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content.get());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "about:blank");
  gtk_widget_show_all(window);
  // Only pagePainted ends this loop, so the page has to post its message for the call to return.
  g_main_loop_run(loop.get());
  if (afterPaint)
    afterPaint();
  // The window holds the view, so destroying it takes down both.
  gtk_widget_destroy(window);
  return true;
}

}  // namespace kovra::native::platform
