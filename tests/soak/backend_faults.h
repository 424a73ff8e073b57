#pragma once

// The local backend's fault controls as the soak uses them, and a restart of
// the backend's server process (its database keeps running and keeps its data).

#include <optional>
#include <string>

namespace kovra::soak {

struct FailureFault {
  std::string path;
  std::optional<std::string> method;
  int count = 1;
  int status = 500;
  std::optional<std::string> code;  // a SQLSTATE for the error body
  std::optional<std::string> message;
};

void armFailure(const FailureFault& fault);
void delayAnswers(const std::string& path, int milliseconds);
void clearFaults();

// Ends the server process of the test instance and starts it again on the
// same port; returns once it answers its health check.
void restartBackendServer();

}  // namespace kovra::soak
