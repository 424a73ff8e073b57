#pragma once

// The dashboard ("/"): the greeting, the clients who need attention in
// priority order, counters linking to the lists, the newest clients and
// routines. It reads the stores and the mirror and writes nothing. The panel
// starts loading on every visit; a result computed from inputs that changed
// since is dropped. Loop thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/screens/dashboard/attention.h"
#include "ui/screens/routed_screen.h"

namespace kovra::ui::screens {

class DashboardScreen final : public RoutedScreen {
 public:
  enum class PanelState { Loading, Error, AllGood, List };

  explicit DashboardScreen(RoutedScreenContext context);
  ~DashboardScreen() override;
  DashboardScreen(const DashboardScreen&) = delete;
  DashboardScreen& operator=(const DashboardScreen&) = delete;

  Node render() override;
  bool handleEvent(const UiEvent& event) override;

  PanelState panelState() const { return panel_; }
  const std::vector<dashboard::AttentionEntry>& attention() const { return entries_; }

 private:
  void changed() { context_.common.invalidate(); }
  void load();
  // Starts a computation when the inputs changed since the last one, or when forced.
  void follow(bool force = false);
  std::string inputsKey() const;
  async::Task<void> compute(std::uint64_t round);
  bool storesLoading() const;

  Node renderGreeting() const;
  Node renderAttention() const;
  Node renderAttentionEntry(const dashboard::AttentionEntry& entry) const;
  Node renderCounters() const;
  Node renderRecentClients() const;
  Node renderRecentRoutines() const;

  RoutedScreenContext context_;
  PanelState panel_ = PanelState::Loading;
  std::vector<dashboard::AttentionEntry> entries_;
  std::size_t entryLimit_;  // how many entries are drawn
  std::optional<std::string> computedKey_;
  std::uint64_t round_ = 0;
  stores::Subscription clientChanges_;
  stores::Subscription routineChanges_;
  stores::Subscription authChanges_;
  std::optional<std::string> trainerId_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<RoutedScreen> makeDashboardScreen(RoutedScreenContext context);

}  // namespace kovra::ui::screens
