#pragma once

#include <filesystem>
#include <string_view>

namespace kovra::native::sql {

// The file behind "sqlite:<file>": a plain file name inside `directory`.
// Addresses of another scheme, empty names, and names that would leave the
// directory (separators, "." or "..") are refused with SqlError, since the
// address comes from a page.
std::filesystem::path resolveDatabaseAddress(std::string_view address,
                                             const std::filesystem::path& directory);

}  // namespace kovra::native::sql
