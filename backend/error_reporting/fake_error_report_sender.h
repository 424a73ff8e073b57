#pragma once

// A sender for tests: keeps what it was given, and can take its time or fail.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backend/error_reporting/error_report_sender.h"
#include "base/async/timer.h"

namespace kovra::backend {

class FakeErrorReportSender final : public ErrorReportSender {
 public:
  struct Sent {
    std::string address;
    nlohmann::json event;
  };

  async::Task<void> send(std::string address, nlohmann::json event) override {
    ++attempts;
    if (delay.count() > 0)
      co_await async::sleep(delay);
    if (failure)
      throw std::runtime_error(*failure);
    sent.push_back({std::move(address), std::move(event)});
  }

  std::vector<Sent> sent;
  int attempts = 0;
  // Virtual time each send takes before it completes.
  async::Milliseconds delay{0};
  // When set, every send fails with this message.
  std::optional<std::string> failure;
};

}  // namespace kovra::backend
