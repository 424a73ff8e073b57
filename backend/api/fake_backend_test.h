#pragma once

// A backend client over a fake transport, on a virtual clock, for the tests
// of the calls in backend/api.

#include <gtest/gtest.h>

#include <memory>

#include "backend/backend_client.h"
#include "backend/connectivity/connectivity_source.h"
#include "backend/http/fake_transport.h"
#include "base/async/block_on.h"
#include "base/async/virtual_clock.h"

namespace kovra::backend::testing {

class FakeBackendTest : public ::testing::Test {
 protected:
  FakeBackendTest() {
    auto transport = std::make_unique<FakeTransport>("http://backend");
    http_ = transport.get();
    client_ = std::make_unique<BackendClient>(BackendSettings{"http://backend", "anon"},
                                              std::move(transport), nullptr, nullptr,
                                              AuthOptions{false, false});
  }
  template <class T>
  T run(async::Task<T> task) {
    return async::blockOn(std::move(task));
  }

  async::VirtualClock clock_;
  async::ScopedScheduler use_{clock_};
  ConnectivitySource connectivity_;
  FakeTransport* http_;
  std::unique_ptr<BackendClient> client_;
};

}  // namespace kovra::backend::testing
