/*
 * Points the session bus at a socket that does not exist, so each storage falls back to the shared
 * value at its first call. The variable has to be set before any storage is used.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "backend/auth/session_storage.h"
#include "base/async/block_on.h"

namespace kovra::backend {
namespace {

TEST(CredentialStoreSessionStorageTest, WithoutAStoreEveryWindowSharesTheSessionInMemory) {
  // A bus that does not exist: the credential store cannot be reached.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kovra-test-bus", 1);
  auto first = createCredentialStoreSessionStorage();
  auto second = createCredentialStoreSessionStorage();

  async::blockOn(first->save("session-a"));
  EXPECT_EQ(async::blockOn(second->load()), std::optional<std::string>("session-a"))
      << "a window opened later finds the session";
  auto third = createCredentialStoreSessionStorage();
  EXPECT_EQ(async::blockOn(third->load()), std::optional<std::string>("session-a"));

  // The load above already moved `second` to memory, so this clear empties the shared value
  // without trying the store.
  async::blockOn(second->clear());
  EXPECT_EQ(async::blockOn(first->load()), std::nullopt) << "signing out anywhere signs out";
}

}  // namespace
}  // namespace kovra::backend
