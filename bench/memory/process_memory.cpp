/*
 * Adds up the memory of a process and its WebKit helpers from the text files under /proc. One pass
 * over the numbered directories groups processes by parent, then a walk from the root follows the
 * children with matching names and sums their resident and proportional sizes. The listing is
 * taken once, so processes started later are not seen.
 */
#include "bench/memory/process_memory.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kovra::bench {
namespace {

// The value of the first "`key`: N kB" line of `file`.
long kibOf(const std::filesystem::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0)
      return std::stol(line.substr(key.size() + 1));
  }
  // A file that can't be read, or lacks the key, adds nothing to the sums.
  return 0;
}

struct Stat {
  pid_t parent = 0;
  std::string name;
};

// The name sits in parentheses and may hold blanks; the parent follows the state.
bool readStat(const std::filesystem::path& file, Stat& stat) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto open = text.find('(');
  // Searching from the end copes with names that hold parentheses: "12 (a) b) S 7" gives the name
  // "a) b" and parent 7.
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos)
    return false;
  stat.name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  char state = 0;
  rest >> state >> stat.parent;
  return static_cast<bool>(rest);
}

}  // namespace

ProcessMemory webkitProcessTreeMemory(pid_t root) {
  std::map<pid_t, std::vector<std::pair<pid_t, std::string>>> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    Stat stat;
    // A process may exit between the listing and this read; it is then left out.
    if (readStat(entry.path() / "stat", stat))
      children[stat.parent].emplace_back(std::stoi(name), stat.name);
  }
  ProcessMemory total;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    Stat stat;
    readStat(proc / "stat", stat);
    const ProcessShare share{stat.name, kibOf(proc / "status", "VmRSS"),
                             kibOf(proc / "smaps_rollup", "Pss")};
    total.residentKiB += share.residentKiB;
    total.proportionalKiB += share.proportionalKiB;
    ++total.processes;
    total.each.push_back(share);
    // The root is counted whatever its name. A child that doesn't match is dropped together with
    // its own descendants.
    for (const auto& [child, name] : children[pid]) {
      // Sandboxed, the engine's processes run under bubblewrap.
      if (name.rfind("WebKit", 0) == 0 || name == "bwrap")
        pending.push_back(child);
    }
  }
  return total;
}

}  // namespace kovra::bench
