#pragma once

// The window-shell services the sign-in needs: the application identifier
// (the deep-link scheme), opening an address in the system browser, and the
// addresses opened with the application's scheme. Loop thread only.

#include <functional>
#include <string>
#include <vector>

#include "ui/session/subscription.h"

namespace kovra::ui::session {

class SessionPlatform {
 public:
  using DeepLinkListener = std::function<void(const std::vector<std::string>& urls)>;

  virtual ~SessionPlatform() = default;
  virtual std::string appIdentifier() = 0;
  // Throws when the address cannot be opened.
  virtual void openUrl(const std::string& url) = 0;
  // `listener` gets every batch of addresses delivered while the subscription lives.
  [[nodiscard]] virtual Subscription listenForDeepLinks(DeepLinkListener listener) = 0;
};

}  // namespace kovra::ui::session
