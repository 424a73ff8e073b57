#pragma once

// One seeded soak: a fresh trainer edits routines in a mirror while the
// server changes under it and faults strike its cycles; at the end the
// mirror and the server are compared with what every edit should have left.

#include <cstdint>
#include <map>
#include <string>

#include "tests/soak/soak_model.h"

namespace kovra::soak {

struct SoakSettings {
  std::uint64_t seed = 1;
  int cycles = 20;
};

struct SoakSummary {
  std::uint64_t seed = 0;
  int cycles = 0;
  std::map<std::string, std::int64_t> faults;  // by kind
  std::int64_t editsChecked = 0;
  std::int64_t serverChanges = 0;
  std::int64_t editsInFlight = 0;
  std::int64_t editFailures = 0;  // local writes that threw: none expected
  CheckResult check;
};

// Runs against the local backend instance of the test run, on the current
// thread's loop. Throws when the soak itself cannot go on (a cycle that never
// settles, a control the backend refuses).
SoakSummary runSoak(const SoakSettings& settings);

// The closing lines: "name: value", one a line.
std::string summaryLines(const SoakSummary& summary);

}  // namespace kovra::soak
