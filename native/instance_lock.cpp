/*
 * Takes an exclusive lock on a file: acquire returns the lock, or nothing when it cannot be had.
 */
#include "native/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

namespace kovra::native {

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& file) {
  // A directory that could not be made shows up as a failed open below.
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  // Close-on-exec: a restart into the updated program takes the lock anew.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
  InstanceLock lock(fd);
  int locked;
  // LOCK_NB makes a held lock fail at once; only an interrupted call is repeated.
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0)
    return std::nullopt;
  return lock;
}

}  // namespace kovra::native
