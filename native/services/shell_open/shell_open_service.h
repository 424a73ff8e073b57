#pragma once

// The shell-open service: opens an address given as "path" with the
// desktop's default handler. Only http(s), mailto and tel addresses are
// opened: anything else (files, programs) is refused, since the address
// comes from a page.

#include "native/services/service.h"

namespace kovra::native::services {

class ShellOpenService final : public Service {
 public:
  std::string_view name() const override { return "shell"; }
  void registerCommands(bridge::CommandTable& commands) override;
  std::vector<std::string> injectedScripts() const override;

  // Throws BridgeError when refused or when nothing opens it.
  void open(const std::string& address);
};

}  // namespace kovra::native::services
