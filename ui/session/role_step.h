#pragma once

// Gives an account that was just created through OAuth its role: a new user
// whose role is still unconfirmed becomes a trainer. Runs once an OAuth
// attempt has signed in.

#include <functional>
#include <string>

#include "backend/auth/session.h"
#include "backend/backend_client.h"
#include "base/async/scheduler.h"
#include "base/async/task.h"

namespace kovra::ui::session {

// A user counts as new while the first sign-in lies this close to the creation.
inline constexpr async::Milliseconds kNewUserWindow{600'000};

// Both timestamps valid and less than kNewUserWindow apart.
bool isNewUser(const backend::AuthUser& user);

// Reads the verified user and the profile's `role_confirmed`; a read failure or
// a missing row counts as undecided and changes nothing. A new, unconfirmed user
// is made a trainer (a refusal is thrown as BackendError), then `loadProfile`
// runs for the user.
async::Task<void> runRoleStep(backend::BackendClient& client,
                              std::function<async::Task<void>(std::string userId)> loadProfile);

}  // namespace kovra::ui::session
