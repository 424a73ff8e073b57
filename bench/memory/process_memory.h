#pragma once

// Memory of a process and the WebKit processes it started, read from /proc.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kovra::bench {

struct ProcessShare {
  std::string name;
  long residentKiB = 0;
  long proportionalKiB = 0;
};

struct ProcessMemory {
  long residentKiB = 0;      // VmRSS summed: shared pages count once per process
  long proportionalKiB = 0;  // Pss summed: shared pages split between their users
  int processes = 0;
  std::vector<ProcessShare> each;
};

// `root` and every descendant whose name starts with "WebKit" (web and
// network processes), so that a database server or display the same program
// started is not counted.
ProcessMemory webkitProcessTreeMemory(pid_t root);

}  // namespace kovra::bench
