#pragma once

// Files only their owner may read: a trainer's clients and session stay
// private on a shared computer, whatever the umask of whoever started us.

#include <filesystem>

namespace kovra::files {

// Creates `directory` (and its missing parents); the directory itself is left
// readable by its owner only (0700). Throws std::filesystem::filesystem_error.
void createPrivateDirectory(const std::filesystem::path& directory);

// Creates `file` empty when it is missing; either way it is left readable and
// writable by its owner only (0600). A symbolic link is refused, not followed.
// Throws std::filesystem::filesystem_error.
void createPrivateFile(const std::filesystem::path& file);

// Narrows an existing file to 0600; a missing one is left missing. Throws
// std::filesystem::filesystem_error.
void restrictToOwner(const std::filesystem::path& file);

}  // namespace kovra::files
