#pragma once

// OAuth with PKCE through a local consent page that stands in for Apple and
// Google: /authorize opens a flow and sends the browser to the page; the
// page's answer returns to the app with a code (or the refusal). The code is
// exchanged for a session by the token endpoint's "pkce" grant.

#include <string>
#include <string_view>

#include "local-backend/auth/auth_settings.h"
#include "local-backend/db/database.h"
#include "local-backend/http/http_types.h"

namespace kovra::localbackend {

class OAuthConsent {
 public:
  OAuthConsent(Database& database, const AuthSettings& settings);

  HttpResponse authorize(const HttpRequest& request);
  HttpResponse page(const HttpRequest& request);
  HttpResponse decision(const HttpRequest& request);

 private:
  std::string redirectTarget(std::string_view requested) const;

  Database& database_;
  const AuthSettings& settings_;
};

}  // namespace kovra::localbackend
