/*
 * Decides what the signed-in window shows, asking for gym ownership in the background when the
 * role alone does not settle it. decide() starts the check and has nothing rendered meanwhile;
 * check() stores the result and calls `changed_`, after which the next decide() reads it.
 */
#include "ui/session/role_gate.h"

#include "backend/api/profiles_api.h"
#include "base/async/detached.h"
#include "base/log/log.h"

namespace kovra::ui::session {

RoleGate::RoleGate(GymOwnershipCheck ownsGym, std::function<void()> changed)
    : ownsGym_(std::move(ownsGym)), changed_(std::move(changed)) {}

RoleGate::~RoleGate() {
  *alive_ = false;
}

RoleGateDecision RoleGate::decide(const std::optional<Profile>& profile) {
  if (!profile || profile->role == "trainer")
    return RoleGateDecision::RenderChildren;
  if (!answer_ || answer_->profileId != profile->id) {
    // The outstanding answer must be stored before the check starts, because check() drops a
    // result that finds no answer for its profile id.
    answer_ = Answer{profile->id, std::nullopt};
    async::spawnDetached(check(profile->id), "[auth] gym ownership check");
  }
  if (!answer_->admitted)
    return RoleGateDecision::RenderNothing;
  return *answer_->admitted ? RoleGateDecision::RenderChildren : RoleGateDecision::WrongRole;
}

async::Task<void> RoleGate::check(std::string profileId) {
  // This copy outlives the gate, so the coroutine can tell after the co_await whether its members
  // still exist.
  const auto alive = alive_;
  bool owner = false;
  try {
    const auto answer = co_await ownsGym_(profileId);
    if (answer.ok() && answer.data) {
      owner = *answer.data;
    } else if (answer.error) {
      log::warn("[auth] the gym ownership check failed: " + answer.error->message.value_or(""));
    }
  } catch (...) {
    log::warn("[auth] the gym ownership check failed:", std::current_exception());
  }
  // An answer for a profile that is no longer shown is dropped.
  if (!*alive || !answer_ || answer_->profileId != profileId)
    co_return;
  const bool settledNow = !answer_->admitted.has_value();
  answer_->admitted = owner;
  if (settledNow && changed_)
    changed_();
}

RoleGate::GymOwnershipCheck gymOwnershipThrough(backend::BackendClient& client) {
  // The client is captured by reference and must outlive the returned check.
  return [&client](std::string profileId) {
    return backend::ownsActiveGym(client, std::move(profileId));
  };
}

}  // namespace kovra::ui::session
