#pragma once

// The code exchange of an OAuth sign-in failed: it took too long ("timeout")
// or the backend refused the code ("rejected").

#include <optional>
#include <stdexcept>
#include <string>

#include "backend/errors/thrown_value.h"

namespace kovra::ui::session {

class OAuthExchangeError : public std::runtime_error {
 public:
  enum class Reason { Timeout, Rejected };

  OAuthExchangeError(Reason reason, std::optional<backend::ErrorObject> cause)
      : std::runtime_error("oauth code exchange " + reasonText(reason)),
        reason_(reason),
        cause_(std::move(cause)) {}

  Reason reason() const { return reason_; }
  // The backend's refusal, for "rejected".
  const std::optional<backend::ErrorObject>& cause() const { return cause_; }

  static std::string reasonText(Reason reason) {
    return reason == Reason::Timeout ? "timeout" : "rejected";
  }

 private:
  Reason reason_;
  std::optional<backend::ErrorObject> cause_;
};

}  // namespace kovra::ui::session
