#pragma once

// What page script may ask of the native side. Every rule of the application
// lives in the window's interface core, which calls the native services
// in-process through the facade; a page needs only what the page client and
// the injected scripts do themselves: desktop notifications, opening
// addresses (opener and shell-open) and subscribing to its own events. The
// capability set still decides what each window's core may call.

#include <string_view>

#include "native/bridge/json.h"

namespace kovra::native::bridge {

// Whether a page may send `command` with `args`. Events meant for the
// interface core (the deep-link addresses) are not a page's to subscribe to.
bool pageMayCall(std::string_view command, const Json& args);

}  // namespace kovra::native::bridge
