/*
 * Holds an exception from the awaited request until the alive flag is checked, since the form's
 * raw pointers may dangle by then. Success leaves the error untouched.
 */
#include "ui/screens/auth/form_request.h"

#include "backend/errors/user_message.h"

namespace kovra::ui::screens {

async::Task<void> finishFormRequest(async::Task<void> request, FormState form) {
  std::exception_ptr failure;
  try {
    co_await std::move(request);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*form.alive)
    co_return;
  if (failure)
    *form.error = backend::userMessage(failure, *form.texts);
  *form.submitting = false;
  form.invalidate();
}

}  // namespace kovra::ui::screens
