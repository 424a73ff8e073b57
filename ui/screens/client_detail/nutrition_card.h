#pragma once

// The client detail's read-only view of what the client's nutritionist
// shares with this trainer: the nutritionist's name and the meal plans, shown
// only while the client's training relation shares data between
// professionals. Loop thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/api/client_detail_api.h"
#include "ui/screens/routed_screen.h"

namespace kovra::ui::screens::client_detail {

enum class NutritionState { Loading, Error, NoProfessional, SharingDisabled, Visible };

class NutritionCard {
 public:
  NutritionCard(RoutedScreenContext& context, std::string clientId);
  ~NutritionCard() { *alive_ = false; }
  NutritionCard(const NutritionCard&) = delete;
  NutritionCard& operator=(const NutritionCard&) = delete;

  // Loads for the trainer; a result for an earlier trainer or load is dropped.
  void load(std::string trainerId);
  NutritionState state() const { return state_; }

  Node render() const;
  bool handleEvent(const UiEvent& event);

 private:
  async::Task<void> fetch(std::string trainerId, std::uint64_t round);
  async::Task<bool> sharesData(std::string trainerId) const;
  Node renderVisible() const;

  RoutedScreenContext& context_;
  std::string clientId_;
  std::optional<std::string> trainerId_;
  NutritionState state_ = NutritionState::Loading;
  std::optional<std::string> nutritionistName_;
  std::vector<backend::MealPlan> plans_;
  std::uint64_t round_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The sibling nutrition application's own address and its download page.
inline constexpr std::string_view kNimbelLink = "com.brindlework.tervala.nimbel.desktop://";
std::string nimbelDownloadPage();

// "<calories> kcal · P <protein>g · C <carbs>g · F <fat>g"; none without a calorie target.
std::optional<std::string> macrosLine(const backend::MealPlan& plan);

}  // namespace kovra::ui::screens::client_detail
