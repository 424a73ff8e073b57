#pragma once

// The application in a real window, read from inside its page: what has the
// focus, what a field holds, where an element is on the screen. The tests that
// act through the X server (keys and clicks as a trainer makes them) check
// their effect with these.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>

#include "base/glib/glib_ptr.h"
#include "tests/e2e/app_in_a_real_window.h"

namespace kovra::testing {

class PageInARealWindow : public AppInARealWindow {
 protected:
  using Json = nlohmann::json;

  static WebKitWebView* pageView() {
    const glib::GListPtr toplevels(gtk_window_list_toplevels());
    for (GList* item = toplevels.get(); item; item = item->next) {
      auto* widget = GTK_WIDGET(item->data);
      if (!gtk_widget_get_visible(widget) || !GTK_IS_BIN(widget))
        continue;
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
      if (child && WEBKIT_IS_WEB_VIEW(child))
        return WEBKIT_WEB_VIEW(child);
    }
    return nullptr;
  }

  // What `script` (an expression giving JSON text) gives in the page.
  Json pageValue(const std::string& script) {
    struct Answer {
      std::string text;
      bool done = false;
    } answer;
    webkit_web_view_evaluate_javascript(
        pageView(), script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* answer = static_cast<Answer*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value) {
            const glib::GCharPtr text(jsc_value_to_string(value));
            answer->text = text.get();
            g_object_unref(value);
          }
          if (error)
            g_error_free(error);
          answer->done = true;
        },
        &answer);
    EXPECT_TRUE(async::testing::runUntil([&] { return answer.done; }, std::chrono::seconds(10)));
    return Json::parse(answer.text, nullptr, false);
  }

  // Where on the screen the middles of the elements `first` and `second` are,
  // once `first` is scrolled to the middle of the window.
  std::pair<std::pair<int, int>, std::pair<int, int>> screenPointsOf(const std::string& first,
                                                                     const std::string& second) {
    const Json boxes = pageValue(
        "JSON.stringify((() => { const middle = (id) => { const r = "
        "document.getElementById(id).getBoundingClientRect(); return [r.left + r.width / 2, "
        "r.top + r.height / 2]; }; document.getElementById(" +
        Json(first).dump() + ").scrollIntoView({ block: 'center' }); return [middle(" +
        Json(first).dump() + "), middle(" + Json(second).dump() + ")]; })())");
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(pageView())), &x, &y);
    if (!boxes.is_array() || boxes.size() != 2)
      return {};
    const auto at = [&](const Json& box) {
      return std::pair{x + static_cast<int>(box[0].get<double>()),
                       y + static_cast<int>(box[1].get<double>())};
    };
    return {at(boxes[0]), at(boxes[1])};
  }

  // The id of the element that has the page's focus ("" for none).
  std::string focusedId() {
    const Json id =
        pageValue("JSON.stringify(document.activeElement ? document.activeElement.id : '')");
    return id.is_string() ? id.get<std::string>() : "";
  }

  // What the field `id` holds in the page.
  std::string valueShown(const std::string& id) {
    const Json value =
        pageValue("JSON.stringify(document.getElementById(" + Json(id).dump() + ").value)");
    return value.is_string() ? value.get<std::string>() : "<no field>";
  }
};

}  // namespace kovra::testing
