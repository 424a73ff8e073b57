#pragma once

// The answer of a backend call: data, or the error the answer carried.
// Failures are values here, never exceptions, and an answer may not be
// dropped unread: a discarded call does not compile.

#include <optional>
#include <utility>

#include "backend/errors/thrown_value.h"

namespace kovra::backend {

template <class T, class E = ErrorObject>
struct [[nodiscard]] Result {
  std::optional<T> data;
  std::optional<E> error;

  static Result success(T value) { return {std::move(value), std::nullopt}; }
  static Result failure(E error) { return {std::nullopt, std::move(error)}; }
  bool ok() const { return !error.has_value(); }
};

// The answer of a call that brings no data: empty, or the error it carried.
template <class E>
struct [[nodiscard]] Result<void, E> : std::optional<E> {
  using std::optional<E>::optional;
  // Implicit, so an optional error converts where an answer is returned.
  Result(std::optional<E> error) : std::optional<E>(std::move(error)) {}
  bool ok() const { return !this->has_value(); }
};
using Status = Result<void>;

// An error object with just a message (and a name), for failures found here.
inline ErrorObject errorWithMessage(std::string message, std::string name = "Error") {
  ErrorObject error;
  error.name = std::move(name);
  error.message = std::move(message);
  return error;
}

}  // namespace kovra::backend
