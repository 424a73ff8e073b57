#pragma once

// Reads an exported workbook or CSV file back through read_export.py, which
// uses only Python's standard library: what the tests see is what another
// program reads, not what the writer meant to write.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/python_script.h"

namespace kovra::ui::exports::testing {

inline nlohmann::json readExported(const std::string& kind, const std::filesystem::path& file) {
  return kovra::testing::runPythonScript(KOVRA_EXPORT_READER, {kind, file.string()});
}

}  // namespace kovra::ui::exports::testing
