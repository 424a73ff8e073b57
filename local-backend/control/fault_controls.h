#pragma once

// Faults that tests switch on: answers held back for a while, the next N
// requests to a path failed with a status or a SQLSTATE, and (through the
// realtime hub) sockets dropped.

#include <optional>
#include <string>
#include <vector>

#include "local-backend/http/http_types.h"

namespace kovra::localbackend {

struct FailureRule {
  std::string pathPrefix;
  std::optional<std::string> method;  // any method when empty
  int remaining = 1;
  int status = 500;
  std::optional<std::string> code;  // SQLSTATE or REST code for the error body
  std::string message = "Failure injected by the local backend";
};

struct DelayRule {
  std::string pathPrefix;
  int milliseconds = 0;
};

class FaultControls {
 public:
  void addFailure(FailureRule rule);
  void setDelay(DelayRule rule);
  void clear();

  // The injected answer for this request, if a rule still has failures left.
  std::optional<HttpResponse> takeFailure(const HttpRequest& request);
  // How long to hold back the answer to `path`.
  int delayFor(const std::string& path) const;

 private:
  std::vector<FailureRule> failures_;
  std::vector<DelayRule> delays_;
};

}  // namespace kovra::localbackend
