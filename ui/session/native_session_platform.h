#pragma once

// The sign-in's shell services through a window's native facade, so the
// capability set of that window applies.

#include "native/facade/native_facade.h"
#include "ui/session/session_platform.h"

namespace kovra::ui::session {

class NativeSessionPlatform final : public SessionPlatform {
 public:
  // The facade must outlive this object and every subscription it hands out.
  explicit NativeSessionPlatform(native::NativeFacade& facade) : facade_(facade) {}

  std::string appIdentifier() override { return facade_.appIdentifier(); }
  void openUrl(const std::string& url) override { facade_.openUrl(url); }
  Subscription listenForDeepLinks(DeepLinkListener listener) override;

 private:
  native::NativeFacade& facade_;
};

// The addresses of a deep-link event's payload: an array of texts, or one text.
std::vector<std::string> deepLinkAddresses(const native::bridge::Json& payload);

}  // namespace kovra::ui::session
