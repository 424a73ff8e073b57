/*
 * Maps a page's "sqlite:" address to a path by stripping the scheme, checking the rest as a plain
 * file name and joining it to the directory.
 */
#include "native/services/sql/database_address.h"

#include <string>

#include "native/services/sql/sql_error.h"

namespace kovra::native::sql {

std::filesystem::path resolveDatabaseAddress(std::string_view address,
                                             const std::filesystem::path& directory) {
  constexpr std::string_view kScheme = "sqlite:";
  if (!address.starts_with(kScheme)) {
    throw SqlError("invalid database address " + std::string(address) +
                   ": it must start with \"sqlite:\"");
  }
  const std::string_view name = address.substr(kScheme.size());
  // The dot names are refused as whole names, separators and NUL anywhere: "..a.db" passes,
  // "a/b.db" does not.
  const bool leavesDirectory =
      name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos;
  if (name.empty() || leavesDirectory) {
    throw SqlError("invalid database address " + std::string(address) +
                   ": it must name a file inside the application's configuration directory");
  }
  // Joining an absolute path would replace directory; the slash check above rules that out.
  return directory / std::string(name);
}

}  // namespace kovra::native::sql
