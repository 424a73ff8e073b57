/*
 * Runs the browser's part of a PKCE sign-in, with a row in auth.flow_state as the state that links
 * the steps. authorize validates the request and stores the challenge and the redirect target,
 * page shows the form for that row, and decision either deletes the row or ties a user and a
 * hashed code to it. A flow is open while it has no code hash and is less than 600 seconds old;
 * page and decision both test this, so an answered or stale link gets a 404 page.
 */
#include "local-backend/auth/oauth_consent.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "local-backend/auth/auth_fields.h"
#include "local-backend/auth/jwt.h"
#include "local-backend/auth/redirect_allow_list.h"
#include "local-backend/common/random_token.h"
#include "local-backend/db/role_transaction.h"
#include "local-backend/pages/html_page.h"

namespace kovra::localbackend {
namespace {

// How long a consent page stays valid.
constexpr int kFlowLifetimeSeconds = 600;

HttpResponse redirect(int status, std::string location) {
  return HttpResponse::empty(status).withHeader("Location", std::move(location));
}

// The lower bound fits an S256 challenge: a SHA-256 digest of 32 bytes, 256 bits at 6 bits a
// character, takes 43 base64url characters without padding.
bool isChallengeText(std::string_view text) {
  return text.size() >= 43 && text.size() <= 128 &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
                  c == '~';
         });
}

}  // namespace

// Both arguments are kept as references, so the database and the settings must outlive this
// object.
OAuthConsent::OAuthConsent(Database& database, const AuthSettings& settings)
    : database_(database), settings_(settings) {}

// A missing address or one that is not on the list falls back to publicUrl instead of failing the
// request.
std::string OAuthConsent::redirectTarget(std::string_view requested) const {
  if (redirectAllowed(requested, settings_.redirectAllowList))
    return std::string(requested);
  return settings_.publicUrl;
}

HttpResponse OAuthConsent::authorize(const HttpRequest& request) {
  const std::string provider = request.queryValue("provider").value_or("");
  if (provider != "apple" && provider != "google") {
    return authError(400, "validation_failed", "Unsupported provider: provider is not enabled");
  }
  const std::string challenge = request.queryValue("code_challenge").value_or("");
  const std::string method = lowerTrimmed(request.queryValue("code_challenge_method").value_or(""));
  if (challenge.empty()) {
    return authError(400, "validation_failed",
                     "The local backend supports the PKCE flow only: send code_challenge and "
                     "code_challenge_method");
  }
  if (method != "s256" && method != "plain") {
    return authError(400, "validation_failed", "Code challenge method not supported");
  }
  if (!isChallengeText(challenge)) {
    return authError(400, "validation_failed", "Code challenge has an invalid format");
  }
  const std::string target = redirectTarget(request.queryValue("redirect_to").value_or(""));
  RoleTransaction transaction(database_.connection(), DbRole::AuthAdmin, "{}");
  // Clears out abandoned flows whenever a new one starts. The one-day limit lies far beyond the
  // 600 seconds, so a consent page that can still be answered is not affected.
  transaction.exec("DELETE FROM auth.flow_state WHERE created_at < now() - interval '1 day'");
  // The target is stored after its check, and decision reads it back from the row, so the form has
  // no say in where the browser goes.
  const std::string flowId(
      transaction
          .exec("INSERT INTO auth.flow_state (provider, code_challenge, code_challenge_method, "
                "redirect_to) VALUES ($1, $2, $3, $4) RETURNING id",
                {provider, challenge, method, target})
          .value(0, 0));
  transaction.commit();
  return redirect(302, settings_.publicUrl + "/auth/v1/local-consent?flow=" + flowId);
}

HttpResponse OAuthConsent::page(const HttpRequest& request) {
  const std::string flow = request.queryValue("flow").value_or("");
  RoleTransaction transaction(database_.connection(), DbRole::AuthAdmin, "{}");
  // Comparing the id as text lets a malformed flow value simply match no row instead of failing in
  // a cast.
  auto found = transaction.exec(
      "SELECT provider FROM auth.flow_state WHERE id::text = $1 AND auth_code_hash IS NULL "
      "AND created_at > now() - make_interval(secs => $2)",
      {flow, std::to_string(kFlowLifetimeSeconds)});
  if (found.rowCount() != 1) {
    return messagePage(404, "This sign-in link is no longer valid",
                       "Start the sign-in again from Tervala Kovra.");
  }
  const std::string provider(found.value(0, 0));
  const std::string action = settings_.publicUrl + "/auth/v1/local-consent";
  return htmlPage(200, renderPage("consent_page.html",
                                  {{"provider_label", provider == "apple" ? "Apple" : "Google"},
                                   {"flow", flow},
                                   {"action", action},
                                   {"email", ""}}));
}

HttpResponse OAuthConsent::decision(const HttpRequest& request) {
  // A field sent twice keeps its last value, and one that was not sent reads as empty text through
  // operator[].
  std::map<std::string, std::string> form;
  for (auto& [key, value] : parseQueryString(request.body))
    form[key] = value;
  RoleTransaction transaction(database_.connection(), DbRole::AuthAdmin, "{}");
  // FOR UPDATE makes a second submission of the same form wait for the first. Under read committed
  // isolation it then finds the code hash set, or the row gone, and gets the 404 page.
  auto found = transaction.exec(
      "SELECT id, provider, redirect_to FROM auth.flow_state WHERE id::text = $1 "
      "AND auth_code_hash IS NULL AND created_at > now() - make_interval(secs => $2) FOR UPDATE",
      {form["flow"], std::to_string(kFlowLifetimeSeconds)});
  if (found.rowCount() != 1) {
    return messagePage(404, "This sign-in link is no longer valid",
                       "Start the sign-in again from Tervala Kovra.");
  }
  const std::string flowId(found.value(0, 0));
  const std::string provider(found.value(0, 1));
  const std::string target(found.value(0, 2));
  // A target may carry its own query: ".../callback?state=1" goes on with "&code=...", a plain
  // ".../callback" with "?code=...".
  const char separator = target.find('?') == std::string::npos ? '?' : '&';

  // Anything but "allow", a missing field included, counts as a refusal. Deleting the row closes
  // the flow, so the page cannot be answered again.
  if (form["decision"] != "allow") {
    transaction.exec("DELETE FROM auth.flow_state WHERE id = $1", {flowId});
    transaction.commit();
    // Status 303 makes the browser fetch the target with GET instead of posting the form to it.
    return redirect(303, target + separator +
                             "error=access_denied&error_code=access_denied&error_description=" +
                             percentEncode("The user denied the sign-in"));
  }
  const std::string email = lowerTrimmed(form["email"]);
  // Nothing has been written at this point, so the flow stays open and the user can go back and
  // correct the address.
  if (!looksLikeEmail(email)) {
    return messagePage(400, "Enter a valid e-mail address",
                       "Go back and enter the address the provider would report.");
  }
  std::string userId;
  // Accounts are matched by the normalised address alone, so signing in with a second provider
  // reaches the same user.
  auto existing =
      transaction.exec("SELECT id FROM auth.users WHERE email = $1 FOR UPDATE", {email});
  if (existing.rowCount() == 1) {
    userId = std::string(existing.value(0, 0));
    // Adds the provider to the list without duplicates: ["email"] plus google gives both, while
    // ["google"] plus google stays as it is. The inner coalesce covers a user with no list yet.
    transaction.exec(
        "UPDATE auth.users SET raw_app_meta_data = jsonb_set(raw_app_meta_data, '{providers}', "
        "(SELECT coalesce(jsonb_agg(DISTINCT p), '[]') FROM jsonb_array_elements_text("
        "coalesce(raw_app_meta_data -> 'providers', '[]') || to_jsonb($2::text)) p)) WHERE id = $1",
        {userId, provider});
  } else {
    nlohmann::json metadata = {{"email", email}, {"email_verified", true}, {"iss", provider}};
    const std::string fullName = form["full_name"];
    // lowerTrimmed serves only to detect a blank name; the name itself is stored as typed.
    if (!lowerTrimmed(fullName).empty())
      metadata["full_name"] = fullName;
    // providers starts as an array with one element, the shape that the update above extends.
    const nlohmann::json appMetadata = {{"provider", provider}, {"providers", {provider}}};
    userId = std::string(
        transaction
            .exec("INSERT INTO auth.users (email, email_confirmed_at, raw_app_meta_data, "
                  "raw_user_meta_data) VALUES ($1, now(), $2::jsonb, $3::jsonb) RETURNING id",
                  {email, appMetadata.dump(), metadata.dump()})
            .value(0, 0));
  }
  // Only the hash of the code is stored; the code itself leaves in the redirect, and whoever
  // redeems it must be matched by hash.
  const std::string code = randomBase64Url(32);
  transaction.exec(
      "UPDATE auth.flow_state SET auth_code_hash = $2, user_id = $3, auth_code_issued_at = now() "
      "WHERE id = $1",
      {flowId, sha256Hex(code), userId});
  // The commit has to come before the redirect, since the app may redeem the code as soon as it
  // arrives.
  transaction.commit();
  return redirect(303, target + separator + "code=" + percentEncode(code));
}

}  // namespace kovra::localbackend
