/*
 * Runs the gate against an ownership check that the test answers by hand. decide() leaves a
 * question parked on a promise, answer() resolves it, and the tests then compare the new decision,
 * the profile ids asked about and the number of change callbacks.
 */
#include "ui/session/role_gate.h"

#include <gtest/gtest.h>

#include <map>

#include "base/async/promise.h"
#include "base/async/virtual_clock.h"

namespace kovra::ui::session {
namespace {

using Answer = backend::Result<bool>;

// A gym-ownership check whose answers the test gives, one pending question per profile.
class FakeOwnershipCheck {
 public:
  RoleGate::GymOwnershipCheck check() {
    return [this](std::string profileId) -> async::Task<Answer> {
      asked.push_back(profileId);
      // The local copy is awaited and the one in the map is resolved, so both must share one
      // outcome. Asking again for the same id would replace the map's entry.
      const auto pending = pending_[profileId] = async::Promise<Answer>();
      co_return co_await pending;
    };
  }
  void answer(const std::string& profileId, Answer answer) {
    pending_.at(profileId).resolve(answer);
  }

  std::vector<std::string> asked;

 private:
  std::map<std::string, async::Promise<Answer>> pending_;
};

Profile profileWithRole(const std::string& id, const std::string& role) {
  Profile profile;
  profile.id = id;
  profile.role = role;
  return profile;
}

class RoleGateTest : public ::testing::Test {
 protected:
  async::VirtualClock clock_;
  async::ScopedScheduler use_{clock_};
  FakeOwnershipCheck owners_;
  int changes_ = 0;
  // Declared last because it captures owners_ and changes_, which have to outlive it.
  RoleGate gate_{owners_.check(), [this] { ++changes_; }};
};

TEST_F(RoleGateTest, TrainersAndProfilesNotYetLoadedSeeTheApplicationWithoutACheck) {
  EXPECT_EQ(gate_.decide(std::nullopt), RoleGateDecision::RenderChildren);
  EXPECT_EQ(gate_.decide(profileWithRole("t-1", "trainer")), RoleGateDecision::RenderChildren);
  EXPECT_TRUE(owners_.asked.empty());
}

TEST_F(RoleGateTest, OtherRolesSeeNothingWhileAskedThenTheAnswerDecides) {
  struct Case {
    const char* name;
    Answer answer;
    RoleGateDecision expected;
  };
  const Case cases[] = {
      {"client without a gym", Answer::success(false), RoleGateDecision::WrongRole},
      {"gym owner", Answer::success(true), RoleGateDecision::RenderChildren},
      {"failing check", Answer::failure(backend::errorWithMessage("fetch failed")),
       RoleGateDecision::WrongRole},
  };
  // A fresh id per case (c-0, c-1, c-2) makes the gate ask again; with a repeated id it would
  // answer from the previous case.
  int index = 0;
  for (const auto& [name, answer, expected] : cases) {
    const Profile client = profileWithRole("c-" + std::to_string(index++), "client");
    EXPECT_EQ(gate_.decide(client), RoleGateDecision::RenderNothing) << name;
    const int changesBefore = changes_;
    owners_.answer(client.id, answer);
    // One change per arriving answer, the failure included, and it is expected by the time
    // answer() returns, as the clock is not advanced.
    EXPECT_EQ(changes_, changesBefore + 1) << name;
    EXPECT_EQ(gate_.decide(client), expected) << name;
  }
}

TEST_F(RoleGateTest, TheAnswerIsKeptPerProfileAndAskedAgainWhenTheProfileChanges) {
  const Profile owner = profileWithRole("o-1", "nutritionist");
  gate_.decide(owner);
  // This call finds the question outstanding and the third finds it answered, so o-1 is asked
  // about once.
  gate_.decide(owner);
  owners_.answer("o-1", Answer::success(true));
  gate_.decide(owner);
  EXPECT_EQ(owners_.asked, std::vector<std::string>{"o-1"});

  const Profile other = profileWithRole("c-2", "client");
  EXPECT_EQ(gate_.decide(other), RoleGateDecision::RenderNothing);
  EXPECT_EQ(owners_.asked, (std::vector<std::string>{"o-1", "c-2"}));
  // The earlier profile's late answer is not taken for this one.
  owners_.answer("c-2", Answer::success(false));
  EXPECT_EQ(gate_.decide(other), RoleGateDecision::WrongRole);
}

TEST_F(RoleGateTest, AnAnswerForAProfileNoLongerShownIsDropped) {
  gate_.decide(profileWithRole("c-1", "client"));
  gate_.decide(profileWithRole("c-2", "client"));
  // Taken for c-2, this answer would admit it and render the children; the gate compares ids and
  // leaves c-2 outstanding, without a change callback.
  owners_.answer("c-1", Answer::success(true));
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(gate_.decide(profileWithRole("c-2", "client")), RoleGateDecision::RenderNothing);
}

}  // namespace
}  // namespace kovra::ui::session
