#pragma once

// Opens addresses with the desktop's default handler, within the opener
// scopes of the calling window's capability.

#include "native/services/service.h"

namespace kovra::native::services {

class OpenerService final : public Service {
 public:
  // With `linkClickScript`, every page gets the opener's link-click handler.
  explicit OpenerService(bool linkClickScript) : linkClickScript_(linkClickScript) {}
  std::string_view name() const override { return "opener"; }
  void registerCommands(bridge::CommandTable& commands) override;
  std::vector<std::string> injectedScripts() const override;

  // Throws BridgeError when the scope refuses the address or nothing opens it.
  void openUrl(const std::string& label, const std::string& url);

 private:
  bool linkClickScript_;
};

}  // namespace kovra::native::services
