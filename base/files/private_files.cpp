/*
 * Creates directories and files that only their owner can use, and narrows existing files to the
 * same modes. Modes are set explicitly after creation, so the result does not depend on the umask.
 * Failures are thrown as filesystem_error.
 */
#include "base/files/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/files/file_descriptor.h"

namespace kovra::files {
namespace {

constexpr auto kOwnerOnlyDirectory = std::filesystem::perms::owner_all;
constexpr auto kOwnerOnlyFile =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Reads errno, so call it straight after the failed system call.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path,
                                          std::error_code(errno, std::generic_category()));
}

}  // namespace

void createPrivateDirectory(const std::filesystem::path& directory) {
  // An existing directory is no error; its mode is then replaced as well.
  std::filesystem::create_directories(directory);
  std::filesystem::permissions(directory, kOwnerOnlyDirectory,
                               std::filesystem::perm_options::replace);
}

// An existing file keeps its content and only has its mode changed, as neither O_EXCL nor O_TRUNC
// is given. O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
void createPrivateFile(const std::filesystem::path& file) {
  // Created 0600 so that it is never readable by others, not even between
  // its creation and the chmod that sets the mode whatever the umask.
  const FileDescriptor fd(
      ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (fd.get() < 0)
    fail("cannot create a private file", file);
  if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0)
    fail("cannot make a file private", file);
}

void restrictToOwner(const std::filesystem::path& file) {
  std::error_code error;
  // symlink_status looks at the path itself, so links, directories and missing files are left
  // alone without an error. Failing to change a regular file's mode still throws.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)))
    return;
  std::filesystem::permissions(file, kOwnerOnlyFile, std::filesystem::perm_options::replace);
}

}  // namespace kovra::files
