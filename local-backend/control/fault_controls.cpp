/*
 * Keeps failure and delay rules that match requests by plain text prefix of the path. Failure
 * rules are used up as they answer requests, while delays stay until replaced or cleared.
 */
#include "local-backend/control/fault_controls.h"

#include <algorithm>

#include "local-backend/rest/rest_error.h"

namespace kovra::localbackend {

void FaultControls::addFailure(FailureRule rule) {
  failures_.push_back(std::move(rule));
}

void FaultControls::setDelay(DelayRule rule) {
  std::erase_if(delays_,
                [&](const DelayRule& existing) { return existing.pathPrefix == rule.pathPrefix; });
  // The old delay for this prefix is already gone, so 0 simply switches it off.
  if (rule.milliseconds > 0)
    delays_.push_back(std::move(rule));
}

void FaultControls::clear() {
  failures_.clear();
  delays_.clear();
}

std::optional<HttpResponse> FaultControls::takeFailure(const HttpRequest& request) {
  // The rule armed earliest wins, and one request uses up one failure of one rule.
  for (auto rule = failures_.begin(); rule != failures_.end(); ++rule) {
    if (request.path.rfind(rule->pathPrefix, 0) != 0)
      continue;
    if (rule->method && *rule->method != request.method)
      continue;
    // Built before the erase below, which destroys the rule it reads. With a count of 2, the
    // second match reaches 0 and removes the rule.
    HttpResponse response =
        restError(rule->status, rule->code.value_or(std::to_string(rule->status)), rule->message,
                  std::string("Injected by the local backend's fault controls"));
    if (--rule->remaining <= 0)
      failures_.erase(rule);
    return response;
  }
  return std::nullopt;
}

int FaultControls::delayFor(const std::string& path) const {
  int longest = 0;
  for (const auto& rule : delays_) {
    // Overlapping delays do not add up: 100 for "/" and 300 for "/rest" hold "/rest/x" for 300.
    if (path.rfind(rule.pathPrefix, 0) == 0)
      longest = std::max(longest, rule.milliseconds);
  }
  return longest;
}

}  // namespace kovra::localbackend
