#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kovra::db {

// The live schema lacks tables or columns that the table objects declare.
// The application carries on degraded; the message is meant for developers.
class SchemaDriftError : public std::runtime_error {
 public:
  // One table that is missing entirely, or that lacks some columns.
  struct Finding {
    std::string table;
    bool tableMissing = false;
    std::vector<std::string> missingColumns;
  };

  // Findings in the order of the table objects.
  explicit SchemaDriftError(std::vector<Finding> findings);

  const std::vector<Finding>& findings() const { return findings_; }
  std::vector<std::string> missingTables() const;
  std::vector<Finding> driftedTables() const;

 private:
  std::vector<Finding> findings_;
};

}  // namespace kovra::db
