/*
 * Translates set types to their stored names and message keys, and stored names back, by searching
 * one constant table.
 */
#include "routines/set_type.h"

namespace kovra::routines {

namespace {

struct SetTypeNames {
  SetType type;
  std::string_view name;
  std::string_view messageKey;
};

// The Working row must stay at index 1: namesOf returns that row for a value outside the enum. A
// new set type needs a row here, or it would take Working's name and key.
constexpr SetTypeNames kNames[] = {
    {SetType::Warmup, "warmup", "exercise.setTypes.warmup"},
    {SetType::Working, "working", "exercise.setTypes.working"},
    {SetType::Dropset, "dropset", "exercise.setTypes.dropset"},
    {SetType::Backoff, "backoff", "exercise.setTypes.backoff"},
};

const SetTypeNames& namesOf(SetType type) {
  for (const SetTypeNames& names : kNames) {
    if (names.type == type)
      return names;
  }
  return kNames[1];
}

}  // namespace

SetType setTypeFromStored(std::string_view stored) {
  for (const SetTypeNames& names : kNames) {
    if (names.name == stored)
      return names.type;
  }
  return SetType::Working;
}

std::string_view setTypeName(SetType type) {
  return namesOf(type).name;
}

std::string_view setTypeMessageKey(SetType type) {
  return namesOf(type).messageKey;
}

std::string setTypeText(SetType type, const MessageLookup& lookup) {
  return lookup(setTypeMessageKey(type));
}

}  // namespace kovra::routines
