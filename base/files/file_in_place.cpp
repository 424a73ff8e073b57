/*
 * Replaces a file by filling a temporary one in the same directory, flushing it to disk and
 * renaming it over the target. writeFileInPlace fixes that order and leaves the content to a
 * callback; writeBytesInPlace supplies a callback that writes a block of bytes. The steps pass the
 * partial file on by path, each opening and closing a descriptor of its own. Failures of the
 * system calls become FileWriteError with the path and the system's reason.
 */
#include "base/files/file_in_place.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/files/file_descriptor.h"

namespace kovra::files {

namespace {

// Takes the error as a value, so a caller can save errno before cleanup changes it.
std::string failure(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

// A fresh, empty file beside `target`, with the mode the finished file keeps.
std::filesystem::path createPartial(const std::filesystem::path& target, FileMode mode) {
  // The same directory means the same file system, which rename requires. For report.txt the
  // pattern is .report.txt.XXXXXX, and the call below overwrites the X's with the name it picked.
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int permissions = mode == FileMode::OwnerOnly ? 0600 : 0666;
  FileDescriptor fd(g_mkstemp_full(pattern.data(), O_RDWR | O_CLOEXEC, permissions));
  if (fd.get() < 0)
    throw FileWriteError(failure("cannot create a file beside", target, errno));
  // The umask may only take bits away; an owner-only file keeps both of its own.
  if (mode == FileMode::OwnerOnly && ::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) {
    // Saved first, because removing the file may change errno.
    const int error = errno;
    std::error_code ignored;
    std::filesystem::remove(pattern, ignored);
    throw FileWriteError(failure("cannot make private", pattern, error));
  }
  return pattern;
}

void flushToDisk(const std::filesystem::path& partial) {
  // A read-only descriptor will do: fsync flushes the file's data, whichever descriptor wrote it.
  FileDescriptor fd(::open(partial.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0)
    throw FileWriteError(failure("cannot flush", partial, errno));
}

void writeAll(const std::filesystem::path& partial, std::string_view bytes) {
  FileDescriptor fd(::open(partial.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0)
    throw FileWriteError(failure("cannot open", partial, errno));
  // write may take fewer bytes than offered: if 4 of 10 are taken, the next turn offers the other
  // 6. Empty input skips the loop and leaves an empty file.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      throw FileWriteError(failure("cannot write", partial, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // Closed explicitly because some file systems report a failed write only here, and the
  // destructor would drop the error.
  if (fd.close() != 0)
    throw FileWriteError(failure("cannot close", partial, errno));
}

}  // namespace

void writeFileInPlace(const std::filesystem::path& target,
                      const std::function<void(const std::filesystem::path& partial)>& write,
                      FileMode mode) {
  // Outside the try, since there is no partial file to remove if this throws.
  const std::filesystem::path partial = createPartial(target, mode);
  try {
    write(partial);
    // Must precede the rename, or a crash could leave the target's name on content that never
    // reached the disk.
    flushToDisk(partial);
    if (::rename(partial.c_str(), target.c_str()) != 0)
      throw FileWriteError(failure("cannot replace", target, errno));
  } catch (...) {
    std::error_code ignored;
    // The error_code form does not throw, so the original failure is the one passed on.
    std::filesystem::remove(partial, ignored);
    throw;
  }
}

void writeBytesInPlace(const std::filesystem::path& target, std::string_view bytes, FileMode mode) {
  writeFileInPlace(
      target, [bytes](const std::filesystem::path& partial) { writeAll(partial, bytes); }, mode);
}

}  // namespace kovra::files
