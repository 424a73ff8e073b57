#pragma once

// The kinds of set a trainer programs. Stored as their names; any other stored value is a
// working set.

#include <array>
#include <string>
#include <string_view>

#include "routines/message_lookup.h"

namespace kovra::routines {

enum class SetType { Warmup, Working, Dropset, Backoff };

// In the order the set-type select offers them.
inline constexpr std::array<SetType, 4> kSetTypes = {SetType::Warmup, SetType::Working,
                                                     SetType::Dropset, SetType::Backoff};

// "warmup", "working", "dropset" or "backoff"; anything else (empty, "Warmup", "amrap") is
// Working.
SetType setTypeFromStored(std::string_view stored);

// The stored name: "warmup", "working", "dropset", "backoff".
std::string_view setTypeName(SetType type);

// The catalog key of its display text ("exercise.setTypes.warmup").
std::string_view setTypeMessageKey(SetType type);

std::string setTypeText(SetType type, const MessageLookup& lookup);

}  // namespace kovra::routines
