#pragma once

// Where an OAuth flow may send the browser back with its code. An allowed
// address is matched on its scheme, host and port exactly, and on its path,
// never by prefix: "http://127.0.0.1.evil.example" or
// "myapp://auth@evil.example/callback" must not pass for an allowed one.

#include <string>
#include <string_view>
#include <vector>

namespace kovra::localbackend {

// True when `requested` is one of `allowed`: same scheme, host, port and
// path (a query may follow), and no user information.
bool redirectAllowed(std::string_view requested, const std::vector<std::string>& allowed);

}  // namespace kovra::localbackend
