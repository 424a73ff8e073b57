#pragma once

// Buttons. A loading button shows a spinner in place of its icon and is
// disabled; a disabled button never sends its action (the page drops clicks
// on disabled elements).

#include <optional>
#include <string>

#include "ui/components/action.h"
#include "ui/components/icon.h"
#include "ui/view/node.h"

namespace kovra::ui::components {

// Warning is the confirmation dialog's confirm button for warnings.
enum class ButtonVariant { Primary, Secondary, Outline, Danger, DangerGhost, Ghost, Warning };
enum class ButtonSize { Small, Medium, Large };

struct ButtonProps {
  std::string label;
  // Sent on click; none for a submit button, whose form names the action.
  std::optional<Action> action = std::nullopt;
  ButtonVariant variant = ButtonVariant::Primary;
  ButtonSize size = ButtonSize::Medium;
  std::optional<Icon> icon = std::nullopt;  // before the label
  bool loading = false;
  bool disabled = false;
  bool submit = false;         // type "submit" instead of "button"
  bool autofocus = false;      // takes the focus when its dialog opens
  std::string id = {};         // give one to every button that can keep the focus across renders
  std::string ariaLabel = {};  // for a button without a label
  std::string testId = {};
};

Node button(const ButtonProps& props);

}  // namespace kovra::ui::components
