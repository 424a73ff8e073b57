/*
 * Makes KOVRA_VERSION available to callers as a string view.
 */
#include "native/identity.h"

namespace kovra::native {

std::string_view version() {
  return KOVRA_VERSION;
}

}  // namespace kovra::native
