#pragma once

// A GTK window of this process as a trainer sees it: shown on the screen.

#include <gtk/gtk.h>

#include "base/glib/glib_ptr.h"

namespace kovra::testing {

// The visible toplevel GTK window whose type is `typeName` (a dialog, a
// chooser), if any.
inline GtkWidget* shownWindowOfType(const char* typeName) {
  const glib::GListPtr toplevels(gtk_window_list_toplevels());
  for (GList* item = toplevels.get(); item; item = item->next) {
    auto* widget = GTK_WIDGET(item->data);
    if (gtk_widget_get_visible(widget) &&
        g_type_is_a(G_OBJECT_TYPE(widget), g_type_from_name(typeName)))
      return widget;
  }
  return nullptr;
}

}  // namespace kovra::testing
