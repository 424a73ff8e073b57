/*
 * Sorts a push error code into data, permission or not counted, and gives the threshold that goes
 * with each class.
 */
#include "sync-engine/rejection.h"

#include <algorithm>
#include <cctype>

#include "base/text/plain_text.h"

namespace kovra::sync {

RejectionClass classifyRejection(const std::optional<std::string>& code) {
  if (!code)
    return RejectionClass::NotCounted;
  std::string normalized(text::trimmed(*code));
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : normalized)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // The shape is tested before the prefix, otherwise "220011" would count as a data error because
  // it starts with 22.
  const bool sqlstateShape =
      normalized.size() == 5 && std::all_of(normalized.begin(), normalized.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
      });
  if (!sqlstateShape)
    return RejectionClass::NotCounted;
  if (normalized.starts_with("22") || normalized == "23502")
    return RejectionClass::Data;
  if (normalized == "42501")
    return RejectionClass::Permission;
  return RejectionClass::NotCounted;
}

std::int64_t thresholdOf(RejectionClass rejection) {
  switch (rejection) {
    case RejectionClass::Data:
      return kDataErrorThreshold;
    case RejectionClass::Permission:
      return kPermissionErrorThreshold;
    case RejectionClass::NotCounted:
      break;
  }
  return 0;
}

}  // namespace kovra::sync
