#pragma once

// One process per user installation: the process that holds this lock is the
// only one that opens the database and local storage. The lock goes with the
// process (and with an exec into the updated program), never left behind by
// a crash.

#include <filesystem>
#include <optional>

#include "base/files/file_descriptor.h"

namespace kovra::native {

class InstanceLock {
 public:
  // The lock on `file` (created owner-only), or nothing while another process
  // holds it. Throws std::system_error when the file cannot be opened.
  static std::optional<InstanceLock> acquire(const std::filesystem::path& file);

  InstanceLock(InstanceLock&&) noexcept = default;
  InstanceLock& operator=(InstanceLock&&) noexcept = default;

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}

  files::FileDescriptor fd_;
};

}  // namespace kovra::native
