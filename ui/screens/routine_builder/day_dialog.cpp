/*
 * Edits the name and optional weekday of one routine day in a modal. open loads the values,
 * handleEvent updates them and render draws the form from them. Saving is not done here:
 * "rb:day-save" falls through handleEvent as unhandled, so the owner has to act on it, with
 * isValid and savedName to help.
 */
#include "ui/screens/routine_builder/day_dialog.h"

#include "base/text/plain_text.h"
#include "routines/day_naming.h"
#include "ui/components/button.h"
#include "ui/components/field.h"
#include "ui/components/text_input.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::screens::routine_builder {

namespace c = components;

namespace {

// Monday first.
constexpr int kWeekdayOrder[] = {1, 2, 3, 4, 5, 6, 0};

}  // namespace

// Overwrites both values each time, so edits left from a cancelled dialog do not come back.
void DayDialog::open(DayDialogMode mode, std::string name, std::optional<std::int64_t> weekday) {
  mode_ = mode;
  name_ = std::move(name);
  weekday_ = weekday;
  modal_.open();
}

bool DayDialog::handleEvent(const UiEvent& event) {
  // The modal sees each event first, and what it handles goes no further.
  if (modal_.handleEvent(event))
    return true;
  if (event.action == "rb:day-name") {
    name_ = event.value.value_or("");
  } else if (event.action == "rb:day-weekday") {
    const std::string value = event.value.value_or("");
    // Cleared first, so the empty "no weekday" option, or any value other than a single digit from
    // 0 to 6, means none. "3" gives '3' - '0', which is 3.
    weekday_ = std::nullopt;
    if (value.size() == 1 && value[0] >= '0' && value[0] <= '6')
      weekday_ = value[0] - '0';
  } else if (event.action == "rb:day-cancel") {
    modal_.close();
  } else {
    return false;
  }
  return true;
}

bool DayDialog::isValid() const {
  return routines::isValidDay(name_, weekday_);
}

std::string DayDialog::savedName() const {
  return std::string(text::trimmed(name_));
}

Node DayDialog::render(const i18n::Translator& texts) const {
  {
    const auto lookup = [&](std::string_view key) { return texts.translate(key); };
    Node select = h("select", {{"id", "rb-day-weekday"}, {"class", "select__field"}});
    c::bindAction(select, protocol::kOnChange, c::Action{"rb:day-weekday"});
    Node none = h("option", {{"value", ""}}, {text(texts.translate("routine.noWeekday"))});
    // An empty weekday_ equals no number in the loop below, so this option and a weekday are never
    // both selected.
    if (!weekday_)
      none.set("selected");
    select.append(std::move(none));
    for (const int weekday : kWeekdayOrder) {
      Node option = h("option", {{"value", std::to_string(weekday)}},
                      {text(routines::weekdayText(weekday, lookup))});
      if (weekday_ == weekday)
        option.set("selected");
      select.append(std::move(option));
    }

    Node form = h("form", {{"id", "rb-day-form"}, {"class", "rb-day-form"}, {"novalidate", ""}});
    c::bindAction(form, protocol::kOnSubmit, c::Action{"rb:day-save"});
    form.append(c::textInput({.id = kNameField,
                              .label = texts.translate("routine.dayName"),
                              .value = name_,
                              .onInput = c::Action{"rb:day-name"},
                              .name = "dayName",
                              .placeholder = texts.translate("routine.dayNamePlaceholder"),
                              .autofocus = true},
                             texts));
    form.append(c::field("rb-day-weekday", texts.translate("routine.weekday"),
                         h("div", {{"class", "select"}}, {std::move(select)}), ""));
    // The hint and the disabled Save button follow the same check, so the hint shows exactly when
    // saving is off. In HTML a disabled submit button also keeps Enter from submitting the form.
    if (!isValid()) {
      form.append(h("p", {{"class", "rb-day-form__hint"}, {"role", "note"}},
                    {text(texts.translate("routine.dayStepHint"))}));
    }
    // Enter in the name field submits the form, so Save is its submit button.
    form.append(h("div", {{"class", "rb-day-form__buttons"}},
                  {c::button({.label = texts.translate("common.cancel"),
                              .action = c::Action{"rb:day-cancel"},
                              .variant = c::ButtonVariant::Secondary,
                              .id = "rb-day-cancel"}),
                   c::button({.label = texts.translate("common.save"),
                              .disabled = !isValid(),
                              .submit = true,
                              .id = "rb-day-save"})}));
    // Adding and editing share the whole form; the mode changes only this title.
    const std::string title = texts.translate(mode_ == DayDialogMode::Add ? "routine.addDayTitle"
                                                                          : "routine.editDayTitle");
    return modal_.render({.title = title, .body = {std::move(form)}, .size = c::ModalSize::Small},
                         texts);
  }
}

}  // namespace kovra::ui::screens::routine_builder
