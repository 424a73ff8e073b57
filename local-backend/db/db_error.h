#pragma once

// A failure reported by PostgreSQL (or by the connection to it), with the
// fields the REST layer forwards to callers.

#include <optional>
#include <stdexcept>
#include <string>

namespace kovra::localbackend {

struct DbErrorFields {
  std::string code;  // SQLSTATE, e.g. "23502"; "08006" when the connection failed
  std::string message;
  std::optional<std::string> details;
  std::optional<std::string> hint;
};

class DbError : public std::runtime_error {
 public:
  explicit DbError(DbErrorFields fields)
      : std::runtime_error(fields.message), fields_(std::move(fields)) {}
  const DbErrorFields& fields() const { return fields_; }

 private:
  DbErrorFields fields_;
};

}  // namespace kovra::localbackend
