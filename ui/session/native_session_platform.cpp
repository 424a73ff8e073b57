#include "ui/session/native_session_platform.h"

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
  const auto id =
      facade_.listen(std::string(native::services::kDeepLinkEvent),
                     [listener = std::move(listener)](const native::bridge::Json& payload) {
                       listener(deepLinkAddresses(payload));
                     });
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
