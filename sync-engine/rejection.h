#pragma once

// Which push rejections count towards setting a row aside. Data errors
// (SQLSTATE class 22, and 23502) and permission errors (42501) are ones a
// retry cannot cure; everything else (network faults, conflicts, server
// faults) is retried without limit.

#include <cstdint>
#include <optional>
#include <string>

namespace kovra::sync {

inline constexpr std::int64_t kDataErrorThreshold = 10;
inline constexpr std::int64_t kPermissionErrorThreshold = 5;
inline constexpr std::int64_t kRpcRetryLimit = 5;

enum class RejectionClass { NotCounted, Data, Permission };

// Classifies an error code: trimmed and upper-cased first; only a code of
// exactly five characters from 0-9 and A-Z can count.
RejectionClass classifyRejection(const std::optional<std::string>& code);

// The threshold of a counted class (0 for NotCounted).
std::int64_t thresholdOf(RejectionClass rejection);

}  // namespace kovra::sync
