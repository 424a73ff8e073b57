#pragma once

// The floor every mirror merge is measured against: set logs upserted with one
// prepared SQLite statement inside one transaction, into a mirror-shaped file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kovra::bench {

struct SetLogRow {
  std::string id;
  std::string exerciseId;
  std::string clientId;
  std::string exerciseLogId;
  std::int64_t setNumber = 0;
  std::int64_t actualReps = 0;
  std::string actualWeight;
  std::int64_t actualRpe = 0;
  std::int64_t loggedAt = 0;   // seconds
  std::int64_t createdAt = 0;  // seconds
};

std::vector<SetLogRow> makeSetLogRows(int count);

// Milliseconds to merge `rows` into a fresh mirror at `file`.
double rawSetLogMergeMilliseconds(const std::filesystem::path& file,
                                  const std::vector<SetLogRow>& rows);

}  // namespace kovra::bench
