/*
 * Builds an error that reports, table by table, how the local database differs from the declared
 * table objects. The text is composed once at construction, while the findings are kept so that
 * callers can ask separately for absent tables and for tables that lack columns.
 */
#include "src/lib/db/schema_drift_error.h"

namespace kovra::db {
namespace {

std::string describe(const std::vector<SchemaDriftError::Finding>& findings) {
  std::string message = "The local database does not match the declared table objects:\n";
  for (const auto& finding : findings) {
    message += "  " + finding.table + ": ";
    // An absent table has no column list worth printing, so its line ends here.
    if (finding.tableMissing) {
      message += "table missing entirely\n";
      continue;
    }
    message += "missing ";
    for (std::size_t i = 0; i < finding.missingColumns.size(); ++i) {
      message += (i ? ", " : "") + finding.missingColumns[i];
    }
    message += "\n";
  }
  message +=
      "Add a new column to the bootstrap's list of late columns (ALTER TABLE ... ADD COLUMN); "
      "never edit a migration that has already been applied.";
  return message;
}

}  // namespace

// The base class is initialised before findings_, so the message is built while the parameter
// still holds its contents.
SchemaDriftError::SchemaDriftError(std::vector<Finding> findings)
    : std::runtime_error(describe(findings)), findings_(std::move(findings)) {}

std::vector<std::string> SchemaDriftError::missingTables() const {
  std::vector<std::string> tables;
  for (const auto& finding : findings_) {
    if (finding.tableMissing)
      tables.push_back(finding.table);
  }
  return tables;
}

// Complements missingTables: a finding appears in one of the two results, depending on
// tableMissing.
std::vector<SchemaDriftError::Finding> SchemaDriftError::driftedTables() const {
  std::vector<Finding> drifted;
  for (const auto& finding : findings_) {
    if (!finding.tableMissing)
      drifted.push_back(finding);
  }
  return drifted;
}

}  // namespace kovra::db
