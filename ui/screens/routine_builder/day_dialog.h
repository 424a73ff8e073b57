#pragma once

// The dialog that adds a training day or edits the selected one: a name, an
// optional weekday (Monday first), and Save only while the day has one or
// the other. Every opening starts from fresh fields.

#include <cstdint>
#include <optional>
#include <string>

#include "i18n/translator.h"
#include "ui/components/modal.h"
#include "ui/view/node.h"

namespace kovra::ui::screens::routine_builder {

enum class DayDialogMode { Add, Edit };

class DayDialog {
 public:
  static constexpr const char* kId = "rb-day-dialog";
  static constexpr const char* kNameField = "rb-day-name";

  void open(DayDialogMode mode, std::string name, std::optional<std::int64_t> weekday);
  void close() { modal_.close(); }
  bool isOpen() const { return modal_.isOpen(); }
  DayDialogMode mode() const { return mode_; }

  // The dialog's own events (its fields, cancel, close); returns whether it was one.
  bool handleEvent(const UiEvent& event);
  bool isValid() const;
  // The trimmed name and the weekday to hand back.
  std::string savedName() const;
  std::optional<std::int64_t> weekday() const { return weekday_; }

  Node render(const i18n::Translator& texts) const;

 private:
  components::Modal modal_{kId};
  DayDialogMode mode_ = DayDialogMode::Add;
  std::string name_;
  std::optional<std::int64_t> weekday_;
};

}  // namespace kovra::ui::screens::routine_builder
