#pragma once

// A failure as the code that words it for people sees it: whatever was thrown, or the error
// object a backend answer carried.

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kovra::backend {

// An error object. Fields the answer did not carry as texts are absent.
struct ErrorObject {
  // False for a plain object that was thrown as it is; its message is then not shown to people,
  // though the invitation classifier still reads its fields.
  bool isError = true;
  std::string name{};  // "Error", "AuthApiError", ...
  std::optional<std::string> message{};
  std::optional<std::string> code{};  // SQLSTATE ("23503", "42501") or REST code ("PT429")
  std::optional<std::string> details{};
  std::optional<std::string> hint{};
  std::optional<int> status{};  // HTTP status, when the answer had one

  bool operator==(const ErrorObject&) const = default;
};

// Anything thrown: an error object, a text, a number, or nothing usable (null, a boolean).
using ThrownValue = std::variant<std::monostate, ErrorObject, std::string, double>;

// Carries an error object through coroutine chains; what() is its message.
class BackendError : public std::exception {
 public:
  explicit BackendError(ErrorObject error) : error_(std::move(error)) {}

  const ErrorObject& error() const { return error_; }
  const char* what() const noexcept override {
    return error_.message ? error_.message->c_str() : "backend error";
  }

 private:
  ErrorObject error_;
};

// A caught exception as a thrown value: a BackendError gives its object, any other
// std::exception an error whose message is what(), anything else nothing usable.
ThrownValue thrownValueOf(const std::exception_ptr& failure);

// The message people may read: an error's message or a thrown text, else empty text.
std::string messageOf(const ThrownValue& failure);

// The failure on one line, every field included, for the diagnostic log.
std::string describe(const ThrownValue& failure);

}  // namespace kovra::backend
