#pragma once

// The application's root view signed in as a trainer over a scripted backend
// that answers every read with nothing, beside a hidden field (#probe) the
// page writes its measurements into (frame_timing.h). For the benchmarks
// of whole screens in a real webview.

#include <memory>
#include <string>

#include "native/bridge/json.h"
#include "ui/app/testing/scripted_trainer_view.h"
#include "ui/view/view.h"

namespace kovra::bench {

class ScriptedTrainerWindow final : public ui::View {
 public:
  using Json = native::bridge::Json;

  explicit ScriptedTrainerWindow(ui::Interface& window)
      : app_(ui::testing::scriptedTrainerView(window, http_)) {}

  ui::Node render() override {
    return ui::h("div", {{"id", "bench-root"}},
                 {app_->render(), ui::h("input", {{"id", "probe"},
                                                  {"data-on-input", "bench:probe"},
                                                  {"aria-hidden", "true"}})})
        .asRegion();
  }
  void handleEvent(const ui::UiEvent& event) override {
    if (event.action == "bench:probe")
      report = Json::parse(event.value.value_or("null"), nullptr, false);
    else
      app_->handleEvent(event);
  }
  void routeChanged(const std::string& path) override { app_->routeChanged(path); }
  void environmentChanged() override { app_->environmentChanged(); }

  ui::ApplicationView& app() { return *app_; }
  // The page's last measurement.
  Json report;

 private:
  backend::testing::FakeTransport* http_ = nullptr;
  std::unique_ptr<ui::ApplicationView> app_;
};

}  // namespace kovra::bench
