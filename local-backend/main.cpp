// kovra-local-backend: the local stand-in for the hosted backend.
//
//   kovra-local-backend start  --data-dir DIR [--port N] [--reset]
//                              [--invite-delivery dry-run|send] [--access-token-seconds N]
//   kovra-local-backend stop   --data-dir DIR
//   kovra-local-backend status --data-dir DIR
//   kovra-local-backend serve  --data-dir DIR      (run by start)

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "local-backend/instance/instance_commands.h"

namespace {

// Returns 2, so that main can end with `return usage()` and a wrong command line differs from a
// failed command, which gives 1.
int usage() {
  std::cerr << "usage: kovra-local-backend start|stop|status --data-dir DIR [--port N] [--reset]\n"
               "         [--invite-delivery dry-run|send] [--access-token-seconds N]\n";
  return 2;
}

// stoll stops at the first character it cannot use: "80x" gives 80 with `used` at 2, and the size
// check turns it down. Negative numbers, words, empty text and values beyond long long also give
// no result.
std::optional<long long> wholeNumber(const std::string& text) {
  try {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used);
    if (used != text.size() || value < 0)
      return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kovra::localbackend;
  if (argc < 2)
    return usage();
  const std::string command = argv[1];
  StartOptions options;
  // Emptied first, so that the check after the loop can tell whether --data-dir was given,
  // whatever value StartOptions begins with.
  options.dataDirectory.clear();
  for (int index = 2; index < argc; ++index) {
    const std::string argument = argv[index];
    // An option that stands last without its value matches no branch below and so ends in usage().
    const bool hasValue = index + 1 < argc;
    if (argument == "--data-dir" && hasValue) {
      options.dataDirectory = argv[++index];
    } else if (argument == "--port" && hasValue) {
      const auto port = wholeNumber(argv[++index]);
      // The range is checked before the cast, since int cannot hold every long long; 65535 is the
      // highest TCP port.
      if (!port || *port > 65535)
        return usage();
      options.port = static_cast<int>(*port);
    } else if (argument == "--reset") {
      options.reset = true;
    } else if (argument == "--invite-delivery" && hasValue) {
      options.inviteDelivery = argv[++index];
      if (*options.inviteDelivery != "dry-run" && *options.inviteDelivery != "send")
        return usage();
    } else if (argument == "--access-token-seconds" && hasValue) {
      const auto seconds = wholeNumber(argv[++index]);
      // wholeNumber lets 0 through, so it is turned down here.
      if (!seconds || *seconds < 1)
        return usage();
      options.accessTokenSeconds = *seconds;
    } else {
      return usage();
    }
  }
  if (options.dataDirectory.empty())
    return usage();
  try {
    // The options are parsed alike for each command, but only start receives all of them; the
    // others take just the data directory.
    if (command == "start")
      return startInstance(options);
    if (command == "stop")
      return stopInstance(options.dataDirectory);
    if (command == "status")
      return reportStatus(options.dataDirectory);
    if (command == "serve")
      return serveInstance(options.dataDirectory);
  } catch (const std::exception& failure) {
    std::cerr << "kovra-local-backend " << command << ": " << failure.what() << "\n";
    return 1;
  }
  // Reached when the command is none of the four, after its options have parsed without error.
  return usage();
}
