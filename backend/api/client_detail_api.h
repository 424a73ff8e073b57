#pragma once

// The reads of a client's detail that go to the backend directly: the meal
// plans a nutritionist shares, the nutrition relation of the client, and the
// name of the client's other professional.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend_client.h"

namespace kovra::backend {

struct MealPlan {
  std::string id;
  std::string name;
  bool is_active = false;
  std::optional<double> target_calories;
  std::optional<double> target_protein;
  std::optional<double> target_carbs;
  std::optional<double> target_fat;

  bool operator==(const MealPlan&) const = default;
};

// The client's meal plans, the active ones first. Rows without an id or a
// name are left out.
async::Task<Result<std::vector<MealPlan>>> fetchMealPlans(BackendClient& client,
                                                          std::string clientId);
// Reads one answer row; none for a row of the wrong shape.
std::optional<MealPlan> mealPlanOf(const nlohmann::json& row);

// The ids of the professionals holding an active nutrition relation with the client.
async::Task<Result<std::vector<std::string>>> fetchNutritionProfessionalIds(BackendClient& client,
                                                                            std::string clientId);

// The other professional's name as the backend shows it to this trainer, or
// none: when the client does not share, when there is no name, and on any error.
async::Task<std::optional<std::string>> crossProfessionalName(BackendClient& client,
                                                              std::string professionalId,
                                                              std::string clientId);

}  // namespace kovra::backend
