#pragma once

// Which window may call which native command. One capability applies to the
// windows whose labels match its globs, for pages of the app origin only;
// anything it does not list is refused. Commands are written as on the
// bridge: "plugin:<group>|<command>".

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::native::config {

// A refused command. The text goes back to the calling page as its error.
class CapabilityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OpenerScope {
  // Applies to these opener commands ("open_url"); empty: every opener command.
  std::set<std::string> commands;
  std::vector<std::string> allow;  // URL globs
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;  // label globs
  std::set<std::string> commands;
  std::vector<OpenerScope> openerScopes;
};

class CapabilitySet {
 public:
  explicit CapabilitySet(std::vector<Capability> capabilities);

  // Whether some capability applies to the window.
  bool knowsWindow(std::string_view label) const;
  bool allows(std::string_view label, std::string_view command) const;
  // Throws CapabilityError naming the command and the window when refused.
  void require(std::string_view label, std::string_view command) const;
  // Whether an opener command ("open_url") may open `url` from this window.
  bool openerAllows(std::string_view label, std::string_view openerCommand,
                    std::string_view url) const;

  const std::vector<Capability>& capabilities() const { return capabilities_; }

 private:
  std::vector<Capability> capabilities_;
};

// The application's capability set, fixed at build time.
CapabilitySet applicationCapabilities();

}  // namespace kovra::native::config
