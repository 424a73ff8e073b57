#pragma once

// co_await one GIO `_async` call: the awaiter starts it with a GCancellable
// and a callback, and resumes the coroutine from that callback (a later turn
// of the main context) with the GAsyncResult, which the caller hands to the
// matching `_finish`. A coroutine destroyed while waiting cancels the call and
// is not resumed.

#include <gio/gio.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include "base/glib/glib_ptr.h"

namespace kovra::async {

class GAsyncAwaiter {
 public:
  using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

  explicit GAsyncAwaiter(Start start)
      : start_(std::move(start)),
        state_(std::make_shared<State>()),
        cancellable_(glib::GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
  GAsyncAwaiter(const GAsyncAwaiter&) = delete;
  GAsyncAwaiter& operator=(const GAsyncAwaiter&) = delete;
  ~GAsyncAwaiter() {
    if (state_->awaiting) {
      state_->awaiting = {};
      g_cancellable_cancel(cancellable_.get());
    }
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    state_->awaiting = awaiting;
    // The callback owns one reference to the state until GIO calls it.
    auto holder = std::make_unique<std::shared_ptr<State>>(state_);
    start_(cancellable_.get(), &GAsyncAwaiter::finished, holder.release());
  }
  glib::GObjectPtr<GAsyncResult> await_resume() { return std::move(state_->result); }

 private:
  struct State {
    std::coroutine_handle<> awaiting;
    glib::GObjectPtr<GAsyncResult> result;
  };

  static void finished(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<State>> holder(static_cast<std::shared_ptr<State>*>(data));
    State& state = **holder;
    state.result = glib::GObjectPtr<GAsyncResult>::ref(result);
    if (auto awaiting = std::exchange(state.awaiting, {}))
      awaiting.resume();
  }

  Start start_;
  std::shared_ptr<State> state_;
  glib::GObjectPtr<GCancellable> cancellable_;
};

}  // namespace kovra::async
