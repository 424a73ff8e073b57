#pragma once

// Writes a file so that the chosen path holds either the whole new file or
// what it held before: the content goes to a file of its own beside the
// target, which then replaces the target in one rename. Blocking: run it off
// the interface thread.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace kovra::files {

class FileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class FileMode {
  Document,   // as any file the user saves: 0666 less the umask
  OwnerOnly,  // 0600 whatever the umask
};

// `write` fills the partial file at the path it is given. Any failure (of
// `write`, of the disk, of the rename) removes the partial file and throws.
void writeFileInPlace(const std::filesystem::path& target,
                      const std::function<void(const std::filesystem::path& partial)>& write,
                      FileMode mode = FileMode::Document);

// The bytes as the whole file.
void writeBytesInPlace(const std::filesystem::path& target, std::string_view bytes,
                       FileMode mode = FileMode::Document);

}  // namespace kovra::files
