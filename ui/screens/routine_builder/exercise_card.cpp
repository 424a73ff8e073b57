/*
 * Draws one exercise of a day as a tree of nodes and, apart from it, the RPE legend. exerciseCard
 * builds the header and adds cardBody only when the props say expanded; cardBody places the
 * fields, the table that setTable fills with one setRow per set, and the notes. No state is kept
 * here: typed values come from the working copy, and the controls answer with "rb:" actions
 * carrying the exercise id and, inside a row, the set id, by which the screen finds the same row
 * again. Element ids are derived from those ids by the helpers near the end.
 */
#include "ui/screens/routine_builder/exercise_card.h"

#include "routines/set_rules.h"
#include "routines/set_type.h"
#include "ui/components/button.h"
#include "ui/components/icon.h"
#include "ui/components/text_input.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::screens::routine_builder {

namespace c = components;
using nlohmann::json;

namespace {

std::string lookup(const i18n::Translator& texts, std::string_view key) {
  return texts.translate(key);
}

// Takes the element by value and hands it back, so a binding can sit inside a return expression.
// The args travel with the action and are what the screen's argOf reads, which accepts string
// values only.
Node bound(Node element, std::string_view attribute, const std::string& action, json args) {
  c::bindAction(element, attribute, c::Action{action, std::move(args)});
  return element;
}

// The option values are the names from setTypeName, and the screen turns the chosen one back into
// a type with setTypeFromStored, so the two must stay a matching pair.
Node setTypeSelect(const WorkingExercise& exercise, const WorkingSet& row,
                   const i18n::Translator& texts) {
  Node select = h("select", {{"id", setFieldId(row.id, "type")},
                             {"class", "rb-cell__select rb-cell__select--type"},
                             {"aria-label", texts.translate("exercise.setType")}});
  for (const auto type : routines::kSetTypes) {
    Node option = h("option", {{"value", std::string(routines::setTypeName(type))}},
                    {text(routines::setTypeText(
                        type, [&](std::string_view key) { return lookup(texts, key); }))});
    if (type == row.set_type)
      option.set("selected");
    select.append(std::move(option));
  }
  return bound(std::move(select), protocol::kOnChange, "rb:set-type",
               {{"exercise", exercise.id}, {"set", row.id}});
}

// The dash option stands for "no target". Its value matches no entry of kRpeChoices, so rpeOf on
// the screen's side reads it as nullopt and clears the target.
Node rpeSelect(const WorkingExercise& exercise, const WorkingSet& row,
               const i18n::Translator& texts) {
  std::string classes = "rb-cell__select rb-rpe";
  // The closed select shows the tone of its value: a target of 8 adds "rb-rpe--warning", and a row
  // without a target stays untinted.
  if (row.target_rpe)
    classes += " rb-rpe--" + rpeTone(*row.target_rpe);
  Node select = h("select", {{"id", setFieldId(row.id, "rpe")},
                             {"class", classes},
                             {"aria-label", texts.translate("exercise.rpe")}});
  Node none = h("option", {{"value", ""}}, {text("—")});
  if (!row.target_rpe)
    none.set("selected");
  select.append(std::move(none));
  for (const auto rpe : kRpeChoices) {
    Node option = h("option", {{"value", std::to_string(rpe)}}, {text(std::to_string(rpe))});
    // An unset optional compares unequal to any number, so the dash and a numbered option cannot
    // both be selected.
    if (row.target_rpe == rpe)
      option.set("selected");
    select.append(std::move(option));
  }
  return bound(std::move(select), protocol::kOnChange, "rb:set-rpe",
               {{"exercise", exercise.id}, {"set", row.id}});
}

// The common part of the reps, weight and rest cells. The field name serves twice, as the id
// suffix and as the "field" argument that handleCardEvent compares with "reps", "weight" and
// "rest"; a name it does not know changes nothing. The value is the text as typed, not a parsed
// number.
Node cellInput(const WorkingExercise& exercise, const WorkingSet& row, std::string_view field,
               const std::string& current, std::string label) {
  const std::string id = setFieldId(row.id, field);
  Node input = h("input", {{"id", id},
                           {"class", "rb-cell__input"},
                           {"aria-label", std::move(label)},
                           {"value", current}});
  return bound(std::move(input), protocol::kOnInput, "rb:set-field",
               {{"exercise", exercise.id}, {"set", row.id}, {"field", std::string(field)}});
}

Node setRow(const WorkingExercise& exercise, const WorkingSet& row, const i18n::Translator& texts) {
  const json rowArgs = {{"exercise", exercise.id}, {"set", row.id}};
  Node reps = cellInput(exercise, row, "reps", row.reps_text, texts.translate("exercise.reps"));
  reps.set("type", "text").set("maxlength", "20");
  // Invalid reps are marked but left in the cell, so the user can go on typing through a
  // half-finished value. The refusal comes at save time, as RepsInvalid.
  if (!routines::isValidTargetReps(row.reps_text))
    reps.set("class", "rb-cell__input rb-cell__input--invalid").set("aria-invalid", "true");
  Node weight =
      cellInput(exercise, row, "weight", row.target_weight, texts.translate("exercise.weight"));
  weight.set("type", "text").set("placeholder", "—");
  Node rest = cellInput(exercise, row, "rest", row.rest_seconds, texts.translate("exercise.rest"));
  // On a number input these limits steer the stepper and the browser's validity check; a number
  // outside them can still be typed and reported. From 60, one step up gives 65.
  rest.set("type", "number")
      .set("min", "0")
      .set("max", "3600")
      .set("step", "5")
      .set("placeholder", std::string(kDefaultRest));

  Node actions = h("td", {{"class", "rb-set__actions"}});
  actions.append(c::button({.label = texts.translate("exercise.duplicate"),
                            .action = c::Action{"rb:set-duplicate", rowArgs},
                            .variant = c::ButtonVariant::Ghost,
                            .size = c::ButtonSize::Small,
                            .id = setFieldId(row.id, "duplicate")}));
  // The button is left out where the row may not go. The screen also heeds deleteSetRow's own
  // refusal, so an action sent from an older page changes nothing.
  if (canDeleteSetRow(exercise)) {
    actions.append(c::button({.label = texts.translate("common.delete"),
                              .action = c::Action{"rb:set-delete", rowArgs},
                              .variant = c::ButtonVariant::DangerGhost,
                              .size = c::ButtonSize::Small,
                              .id = setFieldId(row.id, "delete")}));
  }
  // The seven cells must keep the order of setTable's headings. The type name goes into the class,
  // which is what tints the row.
  return h("tr",
           {{"id", setFieldId(row.id, "row")},
            {"class", "rb-set rb-set--" + std::string(routines::setTypeName(row.set_type))}},
           {h("td", {{"class", "rb-set__number"}}, {text(std::to_string(row.set_number))}),
            h("td", {}, {setTypeSelect(exercise, row, texts)}), h("td", {}, {std::move(reps)}),
            h("td", {}, {std::move(weight)}), h("td", {}, {rpeSelect(exercise, row, texts)}),
            h("td", {}, {std::move(rest)}), std::move(actions)});
}

Node setTable(const WorkingExercise& exercise, const i18n::Translator& texts) {
  Node headRow = h("tr");
  // The empty key marks the number column, which needs no translation and is headed "#". With the
  // actions heading added after the loop this makes seven columns.
  for (const auto* key : {"", "exercise.setType", "exercise.reps", "exercise.weight",
                          "exercise.rpe", "exercise.rest"}) {
    headRow.append(h("th", {{"scope", "col"}}, {text(*key ? texts.translate(key) : "#")}));
  }
  headRow.append(h("th", {{"class", "rb-set__actions"}}));
  Node body = h("tbody");
  for (const auto& row : exercise.sets)
    body.append(setRow(exercise, row, texts));
  return h("table", {{"class", "rb-sets"}},
           {h("thead", {}, {std::move(headRow)}), std::move(body)});
}

// Takes the untitled text from the caller so that the title, echoed while the name is typed, falls
// back to the same words the header shows for an empty name.
Node cardBody(const WorkingExercise& exercise, const std::string& untitled,
              const i18n::Translator& texts) {
  const std::string nameId = exerciseFieldId(exercise.id, "name");
  const std::string videoId = exerciseFieldId(exercise.id, "youtube");
  const std::string notesId = exerciseFieldId(exercise.id, "notes");
  Node fields = h("div", {{"class", "rb-card__fields"}});
  fields.append(c::textInput(
      {.id = nameId,
       .label = texts.translate("exercise.name"),
       .value = exercise.name,
       .onInput = c::Action{"rb:exercise-field", {{"exercise", exercise.id}, {"field", "name"}}},
       .placeholder = texts.translate("routine.exercisePlaceholder"),
       // The title shows the name as it is typed, in the keystroke's own frame.
       .echoedIn = exerciseFieldId(exercise.id, "title"),
       .echoWhenEmpty = untitled},
      texts));
  fields.append(c::textInput(
      {.id = videoId,
       .label = texts.translate("exercise.youtubeUrl"),
       .value = exercise.youtube_url,
       .onInput = c::Action{"rb:exercise-field", {{"exercise", exercise.id}, {"field", "youtube"}}},
       .placeholder = "https://www.youtube.com/watch?v="},
      texts));

  // A textarea has no value attribute in HTML, so the notes go in as its child text rather than
  // through an attribute as in cellInput.
  Node notes = h("textarea",
                 {{"id", notesId},
                  {"class", "rb-card__notes"},
                  {"rows", "2"},
                  {"placeholder", texts.translate("exercise.addNote")}},
                 {text(exercise.notes)});
  notes = bound(std::move(notes), protocol::kOnInput, "rb:exercise-field",
                {{"exercise", exercise.id}, {"field", "notes"}});

  // The label points at the textarea through notesId, so clicking it focuses the notes; both
  // places must use the same id.
  return h("div", {{"class", "rb-card__body"}},
           {std::move(fields), setTable(exercise, texts),
            c::button({.label = texts.translate("exercise.addSet"),
                       .action = c::Action{"rb:add-set", {{"exercise", exercise.id}}},
                       .variant = c::ButtonVariant::Ghost,
                       .size = c::ButtonSize::Small,
                       .icon = c::Icon::Plus,
                       .id = exerciseFieldId(exercise.id, "add-set")}),
            h("div", {{"class", "field"}},
              {h("label", {{"for", notesId}, {"class", "field__label"}},
                 {text(texts.translate("exercise.notes"))}),
               std::move(notes)})});
}

}  // namespace

// The screen writes this same "rb-ex-" prefix by hand when it scrolls to a new card, so a change
// here has to be made there too.
std::string exerciseCardId(const std::string& exerciseId) {
  return "rb-ex-" + exerciseId;
}
// The header is what receives focus after a keyboard move. The result equals exerciseFieldId with
// "header", so no field of a card may take that name.
std::string exerciseHeaderId(const std::string& exerciseId) {
  return "rb-ex-" + exerciseId + "-header";
}
// Set "s1" with field "reps" gives "rb-set-s1-reps". Set ids have to be unique across the page,
// since the exercise is not part of the result.
std::string setFieldId(const std::string& setId, std::string_view field) {
  return "rb-set-" + setId + "-" + std::string(field);
}
std::string exerciseFieldId(const std::string& exerciseId, std::string_view field) {
  return "rb-ex-" + exerciseId + "-" + std::string(field);
}

// The order of the tests matters, because 9 would also pass the second one. An 8 fails the first,
// passes the second and gives "warning".
std::string rpeTone(std::int64_t rpe) {
  if (rpe >= 9)
    return "danger";
  if (rpe >= 7)
    return "warning";
  return "success";
}

// The title and the toggle's label share one text: the name, or the numbered fallback when the
// name is empty.
Node exerciseCard(const ExerciseCardProps& props, const i18n::Translator& texts) {
  const WorkingExercise& exercise = props.exercise;
  // Positions count from 0 and people from 1, so the first card passes n = 1. The number follows
  // the position, and moving an unnamed card renames it.
  const std::string untitled =
      texts.translate("routine.exerciseN", {{"n", static_cast<std::int64_t>(props.position + 1)}});
  const std::string title = exercise.name.empty() ? untitled : exercise.name;
  std::string summary =
      texts.translate("count.sets", {{"count", static_cast<std::int64_t>(exercise.sets.size())}});
  // Only the first set's target is quoted: with three sets at 8, 9 and 9 the summary ends in "@
  // RPE 8". Without sets, or without a target on the first, nothing is added.
  if (!exercise.sets.empty() && exercise.sets.front().target_rpe)
    summary += " @ RPE " + std::to_string(*exercise.sets.front().target_rpe);

  Node chevron = h("button",
                   {{"type", "button"},
                    {"id", exerciseFieldId(exercise.id, "toggle")},
                    {"class", "rb-card__toggle"},
                    {"aria-expanded", props.expanded ? "true" : "false"},
                    {"aria-label", title}},
                   {c::icon(props.expanded ? c::Icon::ChevronDown : c::Icon::ChevronRight)});
  chevron = bound(std::move(chevron), protocol::kOnClick, "rb:toggle-exercise",
                  {{"exercise", exercise.id}});

  // tabindex makes the header focusable, which the key binding below needs: keydown reaches it
  // only while it or something inside it has focus.
  Node header =
      h("div",
        {{"id", exerciseHeaderId(exercise.id)}, {"class", "rb-card__header"}, {"tabindex", "0"}},
        {h("span", {{"class", "rb-drag-handle"}, {"data-drag-handle", ""}, {"aria-hidden", "true"}},
           {text("⋮⋮")}),
         std::move(chevron),
         h("span", {{"id", exerciseFieldId(exercise.id, "title")}, {"class", "rb-card__title"}},
           {text(title)}),
         h("span", {{"class", "rb-card__summary"}}, {text(summary)}),
         c::button({.label = "",
                    .action = c::Action{"rb:delete-exercise", {{"exercise", exercise.id}}},
                    .variant = c::ButtonVariant::DangerGhost,
                    .size = c::ButtonSize::Small,
                    .icon = c::Icon::Trash,
                    .id = exerciseFieldId(exercise.id, "delete"),
                    .ariaLabel = texts.translate("routine.removeExercise")})});
  header = bound(std::move(header), protocol::kOnKeydown, "rb:exercise-key",
                 {{"exercise", exercise.id}});

  // The drag key is the exercise id, which the move action gets back as "from" and "to". The group
  // carries the day id, so cards of different days belong to different groups.
  Node card = h("article",
                {{"id", exerciseCardId(exercise.id)},
                 {"class", props.expanded ? "rb-card rb-card--expanded" : "rb-card"},
                 {"data-drag-action", "rb:move-exercise"},
                 {"data-drag-group", "exercises-" + props.dayId},
                 {"data-drag-key", exercise.id}},
                {std::move(header)});
  // A collapsed card has no fields in the page at all. Their contents live in the working copy and
  // reappear when it is opened again.
  if (props.expanded)
    card.append(cardBody(exercise, untitled, texts));
  card.asRegion();
  return card;
}

// Uses the same tone classes as the selects, so the legend and the cells agree on colour. Each
// choice needs its own translation, such as "exercise.rpeLabels.7".
Node rpeLegend(const i18n::Translator& texts) {
  Node legend = h("ul", {{"class", "rb-rpe-legend"}});
  for (const auto rpe : kRpeChoices) {
    const std::string n = std::to_string(rpe);
    legend.append(h("li", {{"class", "rb-rpe--" + rpeTone(rpe)}},
                    {text("RPE " + n + ": " + texts.translate("exercise.rpeLabels." + n))}));
  }
  return legend;
}

}  // namespace kovra::ui::screens::routine_builder
