#pragma once

// Keeps a listener registered while alive; moving hands the registration on.

#include <functional>
#include <utility>

namespace kovra::events {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  // Unregisters now; later calls do nothing.
  void cancel() {
    if (cancel_)
      std::exchange(cancel_, {})();
  }

 private:
  std::function<void()> cancel_;
};

}  // namespace kovra::events
