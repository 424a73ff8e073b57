#pragma once

#include <string>

namespace kovra::backend {

// A PKCE pair: a random verifier of 64 unreserved characters and its S256
// challenge (base64url of its SHA-256, without padding).
struct PkcePair {
  std::string verifier;
  std::string challenge;
};

PkcePair makePkcePair();
std::string pkceChallenge(const std::string& verifier);

}  // namespace kovra::backend
