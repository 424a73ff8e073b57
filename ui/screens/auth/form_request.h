#pragma once

// How a screen's form learns that its request ended: a failure becomes the
// form's error through the user-message filter, and the submit button comes
// back. Nothing is touched once the screen is gone. Loop thread only.

#include <functional>
#include <memory>
#include <string>

#include "base/async/task.h"
#include "i18n/translator.h"

namespace kovra::ui::screens {

struct FormState {
  std::shared_ptr<bool> alive;  // false once the screen is destroyed
  std::string* error;
  bool* submitting;
  const i18n::Translator* texts;
  std::function<void()> invalidate;
};

async::Task<void> finishFormRequest(async::Task<void> request, FormState form);

}  // namespace kovra::ui::screens
