#pragma once

// What a screen of the main window reaches: the window's texts, its session,
// its toasts, the backend client, and a way to move the route or ask for a render.

#include <functional>
#include <string>

#include "backend/backend_client.h"
#include "i18n/translator.h"
#include "ui/components/toaster.h"
#include "ui/session/use_auth_store.h"

namespace kovra::ui::screens {

struct ScreenContext {
  i18n::Translator& texts;
  session::useAuthStore& auth;
  backend::BackendClient& backend;
  components::Toaster& toaster;
  std::function<void(const std::string& path)> navigate;
  std::function<void()> invalidate;
};

}  // namespace kovra::ui::screens
