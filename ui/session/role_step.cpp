/*
 * Turns a freshly created account with an unconfirmed role into a trainer account. The reads come
 * first and end the step quietly when they fail or leave nothing to do; the role is written after
 * that, and the profile is loaded last so that it can pick up the new role.
 */
#include "ui/session/role_step.h"

#include "backend/api/profiles_api.h"
#include "base/time/iso8601.h"

namespace kovra::ui::session {

bool isNewUser(const backend::AuthUser& user) {
  const auto created = timefmt::parseIso8601(user.createdAt);
  const auto lastSignIn =
      user.lastSignInAt ? timefmt::parseIso8601(*user.lastSignInAt) : std::nullopt;
  if (!created || !lastSignIn)
    return false;
  // Measured in either direction, as the two times may come in any order. The bound below is
  // exclusive: exactly 600,000 ms apart is not new.
  const auto apart = *lastSignIn > *created ? *lastSignIn - *created : *created - *lastSignIn;
  return apart < kNewUserWindow;
}

async::Task<void> runRoleStep(backend::BackendClient& client,
                              std::function<async::Task<void>(std::string userId)> loadProfile) {
  const auto user = co_await client.auth().getUser();
  if (!user.ok() || !user.data)
    co_return;
  const std::string userId = user.data->id;
  const auto confirmed = co_await backend::fetchRoleConfirmed(client, userId);
  if (!confirmed.ok() || !confirmed.data || *confirmed.data)
    co_return;
  if (!isNewUser(*user.data))
    co_return;
  const auto refused = co_await backend::confirmTrainerRole(client, userId);
  if (refused)
    throw backend::BackendError(*refused);
  if (loadProfile)
    co_await loadProfile(userId);
}

}  // namespace kovra::ui::session
