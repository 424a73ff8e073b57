#include "ui/session/native_session_platform.h"

#include <memory>

#include "base/log/log.h"
#include "native/services/event/event_hub.h"

namespace kovra::ui::session {

std::vector<std::string> deepLinkAddresses(const native::bridge::Json& payload) {
  std::vector<std::string> urls;
  if (payload.is_string()) {
    urls.push_back(payload.get<std::string>());
  } else if (payload.is_array()) {
    for (const auto& item : payload) {
      if (item.is_string())
        urls.push_back(item.get<std::string>());
    }
  }
  return urls;
}

Subscription NativeSessionPlatform::listenForDeepLinks(DeepLinkListener listener) {
  // Addresses the shell kept from before (handed over while listen() runs)
  // are no answer to a sign-in that had not begun: a code or an error is
  // taken only while a sign-in waits for it.
  auto subscribing = std::make_shared<bool>(true);
  const auto id = facade_.listen(
      std::string(native::services::kDeepLinkEvent),
      [listener = std::move(listener), subscribing](const native::bridge::Json& payload) {
        if (*subscribing) {
          log::warn("[auth] ignored a sign-in address that arrived before the sign-in began");
          return;
        }
        listener(deepLinkAddresses(payload));
      });
  *subscribing = false;
  native::NativeFacade* facade = &facade_;
  return Subscription([facade, id] {
    try {
      facade->unlisten(id);
    } catch (...) {
      log::warn("[auth] could not stop listening for deep links:", std::current_exception());
    }
  });
}

}  // namespace kovra::ui::session
