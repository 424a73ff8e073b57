/*
 * Signs and verifies compact tokens of the form header.claims.signature, with each part in
 * base64url. signJwt computes the MAC over the encoded text of the first two parts, and verifyJwt
 * repeats that computation. verifyJwt stops at the first failed check, in the order shape,
 * algorithm, signature, expiry, and hands out the claims only after all of them have passed.
 */
#include "local-backend/auth/jwt.h"

#include <sodium.h>

#include "local-backend/common/random_token.h"

namespace kovra::localbackend {
namespace {

std::string hmacSha256(std::string_view message, std::string_view secret) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                              secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  std::string mac(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
  return mac;
}

std::optional<nlohmann::json> decodeJsonPart(std::string_view part) {
  std::string bytes;
  if (!base64UrlDecode(part, bytes))
    return std::nullopt;
  // With exceptions turned off, bad JSON comes back as a discarded value. Arrays and scalars are
  // refused too, because verifyJwt looks up fields by name.
  auto json = nlohmann::json::parse(bytes, nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return std::nullopt;
  return json;
}

}  // namespace

std::string signJwt(const nlohmann::json& claims, std::string_view secret) {
  const nlohmann::json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  std::string signingInput = base64UrlEncode(header.dump()) + "." + base64UrlEncode(claims.dump());
  std::string signature = base64UrlEncode(hmacSha256(signingInput, secret));
  return signingInput + "." + signature;
}

JwtCheck verifyJwt(std::string_view token, std::string_view secret, std::int64_t nowSeconds) {
  JwtCheck check;
  const auto firstDot = token.find('.');
  // Exactly two dots are required: "abc.def" leaves secondDot at npos, and a third dot is caught
  // by the search behind the second.
  const auto secondDot =
      firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
  if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != token.npos) {
    check.problem = JwtProblem::Malformed;
    return check;
  }
  const auto header = decodeJsonPart(token.substr(0, firstDot));
  auto claims = decodeJsonPart(token.substr(firstDot + 1, secondDot - firstDot - 1));
  std::string signature;
  if (!header || !claims || !base64UrlDecode(token.substr(secondDot + 1), signature)) {
    check.problem = JwtProblem::Malformed;
    return check;
  }
  // Pinning the algorithm keeps a token from choosing its own check: "none" stops here, before the
  // signature is looked at.
  if (header->value("alg", "") != "HS256") {
    check.problem = JwtProblem::UnsupportedAlgorithm;
    return check;
  }
  // The MAC covers the text as received, not JSON written out again, whose spacing or key order
  // could differ from the signer's.
  if (!secretsEqual(signature, hmacSha256(token.substr(0, secondDot), secret))) {
    check.problem = JwtProblem::BadSignature;
    return check;
  }
  // A token that never expires would outlive any sign-out or revocation.
  const auto exp = claims->find("exp");
  if (exp == claims->end()) {
    check.problem = JwtProblem::NoExpiry;
    return check;
  }
  if (!exp->is_number()) {
    check.problem = JwtProblem::Malformed;
    return check;
  }
  const auto expiry = exp->get<std::int64_t>();
  // The second named by exp already counts as expired: exp 100 checked at 100 gives Expired with
  // expiredSeconds 0, and at 161 it gives 61.
  if (expiry <= nowSeconds) {
    check.problem = JwtProblem::Expired;
    check.expiredSeconds = nowSeconds - expiry;
    return check;
  }
  check.claims = std::move(claims);
  return check;
}

std::string describe(JwtProblem problem) {
  switch (problem) {
    case JwtProblem::Malformed:
      return "JWSError (CompactDecodeError Invalid JWT)";
    case JwtProblem::UnsupportedAlgorithm:
      return "JWSError JWSInvalidAlgorithm";
    case JwtProblem::BadSignature:
      return "JWSError JWSInvalidSignature";
    case JwtProblem::Expired:
      return "JWT expired";
    case JwtProblem::NoExpiry:
      return "JWT has no expiry (exp)";
  }
  // Reached only for a value outside the enumerators; without a default case, compilers can warn
  // when a new problem is not handled above.
  return "JWT invalid";
}

}  // namespace kovra::localbackend
