#pragma once

// One exercise of the selected day as a card: its header (drag handle,
// chevron, name, set summary, delete) and, expanded, its fields, the set
// table tinted by set type, "Add Set" and the notes. Each card is a region of
// its own ("rb-ex-<id>").

#include <cstddef>
#include <string>

#include "i18n/translator.h"
#include "ui/screens/routine_builder/working_copy.h"
#include "ui/view/node.h"

namespace kovra::ui::screens::routine_builder {

struct ExerciseCardProps {
  const WorkingExercise& exercise;
  std::size_t position;  // in its day, from 0
  std::string dayId;
  bool expanded;
};

std::string exerciseCardId(const std::string& exerciseId);
std::string exerciseHeaderId(const std::string& exerciseId);
std::string setFieldId(const std::string& setId, std::string_view field);
std::string exerciseFieldId(const std::string& exerciseId, std::string_view field);

// The colour class of an RPE: danger for 9 and 10, warning for 7 and 8, success below.
std::string rpeTone(std::int64_t rpe);

Node exerciseCard(const ExerciseCardProps& props, const i18n::Translator& texts);

// The legend of RPE 5 to 10, shown while any card of the day is expanded.
Node rpeLegend(const i18n::Translator& texts);

}  // namespace kovra::ui::screens::routine_builder
