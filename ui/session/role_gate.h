#pragma once

// What the signed-in part of the window shows: the application for trainers
// and gym owners, the wrong-role screen for everyone else. Only the decision
// lives here; the frame draws it. Loop thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/backend_client.h"
#include "backend/backend_result.h"
#include "base/async/task.h"
#include "ui/session/profile.h"

namespace kovra::ui::session {

enum class RoleGateDecision {
  RenderChildren,  // the signed-in screens
  RenderNothing,   // the gym-ownership answer is still outstanding
  WrongRole,       // "This app is for trainers"
};

class RoleGate {
 public:
  // Whether the profile owns an active gym.
  using GymOwnershipCheck =
      std::function<async::Task<backend::Result<bool>>(std::string profileId)>;

  // `changed` runs when an outstanding answer arrives, so the frame renders again.
  RoleGate(GymOwnershipCheck ownsGym, std::function<void()> changed);
  ~RoleGate();
  RoleGate(const RoleGate&) = delete;
  RoleGate& operator=(const RoleGate&) = delete;

  // A profile not loaded yet, or a trainer's, renders the children. Anyone
  // else is checked for gym ownership once per profile id (asked again when
  // the id changes): owners are admitted, everyone else and any failure of
  // the check get the wrong-role screen.
  RoleGateDecision decide(const std::optional<Profile>& profile);

 private:
  async::Task<void> check(std::string profileId);

  struct Answer {
    std::string profileId;
    std::optional<bool> admitted;  // nothing while outstanding
  };

  GymOwnershipCheck ownsGym_;
  std::function<void()> changed_;
  std::optional<Answer> answer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The check through the backend: an active "owner" membership of the profile.
RoleGate::GymOwnershipCheck gymOwnershipThrough(backend::BackendClient& client);

}  // namespace kovra::ui::session
