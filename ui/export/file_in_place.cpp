/*
 * Replaces a file in one step: the new content goes into a temporary file in the target's
 * directory, is flushed to disk and is then renamed over the target. A failure before the rename
 * leaves the old target as it was. Content comes from a callback that is given the temporary path,
 * or as bytes, which take the same route. The callback must have written everything out by the
 * time it returns, because the flush follows at once.
 */
#include "ui/export/file_in_place.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace kovra::ui::exports {

namespace {

// Owns one descriptor, with a negative value meaning none. close() sets fd_ to -1 before closing,
// so the destructor cannot close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting what close reports.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

std::string failure(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

// A fresh, empty file beside `target`, readable as a document the user saved.
std::filesystem::path createPartial(const std::filesystem::path& target) {
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  // Fills in the six X's inside pattern itself, so pattern is the real path afterwards. The umask
  // narrows 0666.
  FileDescriptor fd(g_mkstemp_full(pattern.data(), O_RDWR | O_CLOEXEC, 0666));
  if (fd.get() < 0)
    throw FileWriteError(failure("cannot create a file beside", target, errno));
  return pattern;
}

void flushToDisk(const std::filesystem::path& partial) {
  FileDescriptor fd(::open(partial.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0)
    throw FileWriteError(failure("cannot flush", partial, errno));
}

void writeAll(const std::filesystem::path& partial, std::string_view bytes) {
  FileDescriptor fd(::open(partial.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0)
    throw FileWriteError(failure("cannot open", partial, errno));
  // write may take fewer bytes than offered: if 4 of 10 go through, the loop goes on with the
  // other 6.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      throw FileWriteError(failure("cannot write", partial, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (fd.close() != 0)
    throw FileWriteError(failure("cannot close", partial, errno));
}

}  // namespace

void writeFileInPlace(const std::filesystem::path& target,
                      const std::function<void(const std::filesystem::path& partial)>& write) {
  // Stands outside the try, since there is nothing to remove when creation fails.
  const std::filesystem::path partial = createPartial(target);
  try {
    write(partial);
    // Must come before the rename, or a crash could leave the target's name on content that never
    // reached the disk.
    flushToDisk(partial);
    if (::rename(partial.c_str(), target.c_str()) != 0)
      throw FileWriteError(failure("cannot replace", target, errno));
  } catch (...) {
    // With an error code, a failed removal does not throw and hide the error being rethrown.
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw;
  }
}

void writeBytesInPlace(const std::filesystem::path& target, std::string_view bytes) {
  writeFileInPlace(target,
                   [bytes](const std::filesystem::path& partial) { writeAll(partial, bytes); });
}

}  // namespace kovra::ui::exports
