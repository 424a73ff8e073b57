#pragma once

// The answer of a backend call: data, or the error object the answer carried.
// Failures are values here, never exceptions.

#include <optional>
#include <utility>

#include "backend/errors/thrown_value.h"

namespace kovra::backend {

template <class T>
struct [[nodiscard]] Result {
  std::optional<T> data;
  std::optional<ErrorObject> error;

  static Result success(T value) { return {std::move(value), std::nullopt}; }
  static Result failure(ErrorObject error) { return {std::nullopt, std::move(error)}; }
  bool ok() const { return !error.has_value(); }
};

// An error object with just a message (and a name), for failures found here.
inline ErrorObject errorWithMessage(std::string message, std::string name = "Error") {
  ErrorObject error;
  error.name = std::move(name);
  error.message = std::move(message);
  return error;
}

}  // namespace kovra::backend
