#pragma once

// Build archives for tests, made entry by entry so that tests can also make
// the malformed ones a hostile server would send.

#include <filesystem>
#include <string>
#include <vector>

namespace kovra::native::updater::testing {

struct TarEntry {
  std::string name;
  std::string content = {};
  char type = '0';  // '0' file, '5' folder, '2' symbolic link, ...
  unsigned mode = 0644;
  std::string linkTarget = {};
};

std::string tarGz(const std::vector<TarEntry>& entries);

// A build whose program is a shell script printing `version`.
std::string buildArchive(const std::string& version);

// An installed build in `folder` whose program prints `version`.
void makeInstalledBuild(const std::filesystem::path& folder, const std::string& version);

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// Runs `program` with `arguments` and returns what it printed, trimmed; empty
// when it cannot start.
std::string runProgram(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments = {});

// A fresh folder under the temporary folder, removed with its owner.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kovra::native::updater::testing
