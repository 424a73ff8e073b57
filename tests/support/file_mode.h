#pragma once

// File modes in tests: what a path's mode is, and the most permissive umask
// for as long as a test needs it, so that only the code's own modes count.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace kovra::testing {

// The permission bits, as ls shows them; the path itself, not a link's target.
inline unsigned fileModeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777u;
}

class OpenUmask {
 public:
  OpenUmask() : previous_(::umask(0)) {}
  ~OpenUmask() { ::umask(previous_); }
  OpenUmask(const OpenUmask&) = delete;
  OpenUmask& operator=(const OpenUmask&) = delete;

 private:
  mode_t previous_;
};

}  // namespace kovra::testing
