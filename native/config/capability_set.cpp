/*
 * Answers what a window may do by matching its label against each capability's globs. Grants add
 * up across the matching capabilities, and none can take away what another gives. The command
 * check and the opener check are separate: a scope that permits an address does not permit the
 * command that opens it.
 */
#include "native/config/capability_set.h"

#include <algorithm>

#include "native/config/glob.h"

namespace kovra::native::config {
namespace {

bool matchesAny(const std::vector<std::string>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return globMatches(pattern, text); });
}

}  // namespace

CapabilitySet::CapabilitySet(std::vector<Capability> capabilities)
    : capabilities_(std::move(capabilities)) {}

bool CapabilitySet::knowsWindow(std::string_view label) const {
  return std::any_of(capabilities_.begin(), capabilities_.end(),
                     [&](const Capability& c) { return matchesAny(c.windows, label); });
}

bool CapabilitySet::allows(std::string_view label, std::string_view command) const {
  return std::any_of(capabilities_.begin(), capabilities_.end(), [&](const Capability& c) {
    // Labels match by glob, but the command must equal a listed one in full; a trailing space is
    // enough to refuse it.
    return matchesAny(c.windows, label) && c.commands.contains(std::string(command));
  });
}

void CapabilitySet::require(std::string_view label, std::string_view command) const {
  // Asked first so that an unknown window gets its own message; allows would refuse it too.
  if (!knowsWindow(label))
    throw CapabilityError("window " + std::string(label) + " may not call native commands");
  if (!allows(label, command)) {
    throw CapabilityError(std::string(command) + " not allowed for window " + std::string(label));
  }
}

bool CapabilitySet::openerAllows(std::string_view label, std::string_view openerCommand,
                                 std::string_view url) const {
  const std::string command(openerCommand);
  for (const Capability& capability : capabilities_) {
    if (!matchesAny(capability.windows, label))
      continue;
    // One applicable scope with one matching glob is enough, so the order of scopes does not
    // change the answer.
    for (const OpenerScope& scope : capability.openerScopes) {
      const bool applies = scope.commands.empty() || scope.commands.contains(command);
      if (applies && matchesAny(scope.allow, url))
        return true;
    }
  }
  return false;
}

}  // namespace kovra::native::config
