// The seeded fault soak against the local backend. Without settings it runs
// a short form of a few fixed seeds; scripts/soak sets KOVRA_SOAK_SEED (the
// first seed), KOVRA_SOAK_CYCLES (all cycles) and KOVRA_SOAK_CYCLES_PER_SEED
// to run at length. A failure names its seed: run that seed alone with the
// same cycles per seed to replay its sequence of edits and faults.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/soak/soak_run.h"

namespace kovra::soak {
namespace {

std::int64_t setting(const char* name, std::int64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text)
    return fallback;
  return std::stoll(text);
}

TEST(SeededSoak, EveryAcceptedEditIsOnTheServerOnceAndNothingDeletedComesBack) {
  const auto firstSeed = static_cast<std::uint64_t>(setting("KOVRA_SOAK_SEED", 1));
  const std::int64_t cycles = setting("KOVRA_SOAK_CYCLES", 30);
  const std::int64_t perSeed = std::max<std::int64_t>(1, setting("KOVRA_SOAK_CYCLES_PER_SEED", 10));

  SoakSummary total;
  std::string seeds;
  std::int64_t left = cycles;
  for (std::uint64_t seed = firstSeed; left > 0; ++seed) {
    const int run = static_cast<int>(std::min(left, perSeed));
    left -= run;
    std::cout << "soak seed: " << seed << " (" << run << " cycles)" << std::endl;
    const SoakSummary summary = runSoak({seed, run});
    std::cout << summaryLines(summary) << std::flush;
    for (const auto& line : summary.check.problems)
      std::cout << "  problem: " << line << "\n";
    EXPECT_TRUE(summary.check.clean()) << "seed " << seed;
    EXPECT_EQ(summary.editFailures, 0) << "seed " << seed;

    seeds += (seeds.empty() ? "" : ",") + std::to_string(seed);
    total.cycles += summary.cycles;
    for (const auto& [kind, count] : summary.faults)
      total.faults[kind] += count;
    total.editsChecked += summary.editsChecked;
    total.editsInFlight += summary.editsInFlight;
    total.serverChanges += summary.serverChanges;
    total.editFailures += summary.editFailures;
    CheckResult& sum = total.check;
    sum.lost += summary.check.lost;
    sum.duplicated += summary.check.duplicated;
    sum.resurrected += summary.check.resurrected;
    sum.unaccountedRefusals += summary.check.unaccountedRefusals;
    sum.mismatched += summary.check.mismatched;
    sum.orphans += summary.check.orphans;
    sum.keptAfterDiscard += summary.check.keptAfterDiscard;
    sum.refusalsAccounted += summary.check.refusalsAccounted;
    sum.keptAfterRefusal += summary.check.keptAfterRefusal;
  }
  total.seed = firstSeed;
  std::cout << "soak closing note (seeds " << seeds << ", " << perSeed << " cycles per seed)\n"
            << summaryLines(total) << std::flush;
}

}  // namespace
}  // namespace kovra::soak
