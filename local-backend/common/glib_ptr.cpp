/*
 * Forwards the header's ownership calls to GLib, keeping GLib's own headers out of it; the owners
 * there skip null pointers.
 */
#include "local-backend/common/glib_ptr.h"

#include <glib-object.h>

namespace kovra::localbackend::detail {

void* refObject(void* object) {
  return g_object_ref(object);
}
void unrefObject(void* object) {
  g_object_unref(object);
}
void freeMemory(void* memory) {
  g_free(memory);
}
void freeError(_GError* error) {
  g_error_free(error);
}
void unrefBytes(_GBytes* bytes) {
  g_bytes_unref(bytes);
}

}  // namespace kovra::localbackend::detail
