#pragma once

#include <stdexcept>
#include <string>

namespace kovra::db {

// A statement of the data layer failed. The message starts with "Failed query"
// and names the statement text (never its parameter values, which may hold a
// trainer's data), so that the user-message filter recognises it as technical.
class QueryError : public std::runtime_error {
 public:
  QueryError(const std::string& sql, const std::string& cause)
      : std::runtime_error("Failed query: " + sql + "\n" + cause), cause_(cause) {}

  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
};

}  // namespace kovra::db
