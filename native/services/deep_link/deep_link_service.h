#pragma once

// Deep links on Linux, and the one running instance. The desktop starts this
// program with an address of the application's scheme. When another instance
// runs, the launch is handed to it over a per-user socket and this process
// ends: the address, or an empty line for a plain launch, on which the
// running instance brings its main window forward (or opens it again).
// Otherwise this process starts and delivers its address once the shell
// runs. Addresses reach the interface as the event "deep-link://new-url"
// with an array of addresses.

#include <filesystem>
#include <memory>
#include <optional>

#include "native/services/service.h"

namespace kovra::native::services {

class DeepLinkService final : public Service {
 public:
  // `socketPath` is the per-user socket; `initialAddress` the address this
  // process was started with, if any.
  DeepLinkService(std::filesystem::path socketPath, std::optional<std::string> initialAddress);
  ~DeepLinkService() override;

  std::string_view name() const override { return "deep-link"; }
  void initialize(ServiceContext& context) override;
  void registerCommands(bridge::CommandTable&) override {}
  void started() override;

  // Whether this process listens on the socket (another instance may).
  bool listening() const;

  // Hands `address` ("" for a plain launch) to the instance listening on
  // `socketPath`. False when none answers.
  static bool handOver(const std::filesystem::path& socketPath, const std::string& address);
  // The socket of this user: under the runtime directory, in a folder named
  // after the bundle identifier.
  static std::filesystem::path defaultSocketPath();

  // Delivers an address as if the desktop had opened it; "" brings the main
  // window forward. Addresses of another scheme are dropped.
  void receive(const std::string& address);

  struct Listener;

 private:
  void bringMainWindowForward();

  std::filesystem::path socketPath_;
  std::optional<std::string> initialAddress_;
  std::string scheme_;
  std::unique_ptr<Listener> listener_;
};

}  // namespace kovra::native::services
