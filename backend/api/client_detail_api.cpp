/*
 * Queries two REST tables and one procedure for a client's detail and turns their JSON answers
 * into typed values. The table reads pass a failed answer on as a failure, drop badly shaped rows
 * one by one, and treat a body that is not an array as an empty list. The name lookup instead
 * folds errors and exceptions into nullopt, so its caller cannot tell a failure from a missing
 * name; only the log shows the difference.
 */
#include "backend/api/client_detail_api.h"

#include "backend/api/procedure_answer.h"
#include "base/log/log.h"

namespace kovra::backend {
namespace {

std::optional<double> numberOf(const nlohmann::json& row, const char* name) {
  const auto found = row.find(name);
  // A missing member, a JSON null and a text such as "2100" all give nullopt, which keeps an unset
  // target distinct from a target of 0.
  if (found == row.end() || !found->is_number())
    return std::nullopt;
  return found->get<double>();
}

}  // namespace

std::optional<MealPlan> mealPlanOf(const nlohmann::json& row) {
  if (!row.is_object())
    return std::nullopt;
  const auto id = row.find("id");
  const auto name = row.find("name");
  if (id == row.end() || !id->is_string() || name == row.end() || !name->is_string())
    return std::nullopt;
  const auto active = row.find("is_active");
  // Only a JSON true makes the plan active. Unlike id and name, a missing or non-boolean is_active
  // does not reject the row; it counts as inactive.
  return MealPlan{id->get<std::string>(),
                  name->get<std::string>(),
                  active != row.end() && active->is_boolean() && active->get<bool>(),
                  numberOf(row, "target_calories"),
                  numberOf(row, "target_protein"),
                  numberOf(row, "target_carbs"),
                  numberOf(row, "target_fat")};
}

async::Task<Result<std::vector<MealPlan>>> fetchMealPlans(BackendClient& client,
                                                          std::string clientId) {
  auto query = RestQuery("meal_plans");
  query.select("id, name, is_active, target_calories, target_protein, target_carbs, target_fat")
      .eq("client_id", clientId)
      .order("is_active", false);
  const auto answer = co_await client.rest().execute(std::move(query));
  if (!answer.ok())
    co_return Result<std::vector<MealPlan>>::failure(*answer.error);
  std::vector<MealPlan> plans;
  if (answer.data && answer.data->is_array()) {
    for (const auto& row : *answer.data) {
      if (auto plan = mealPlanOf(row))
        plans.push_back(std::move(*plan));
    }
  }
  co_return Result<std::vector<MealPlan>>::success(std::move(plans));
}

async::Task<Result<std::vector<std::string>>> fetchNutritionProfessionalIds(BackendClient& client,
                                                                            std::string clientId) {
  auto query = RestQuery("professional_clients");
  query.select("professional_id")
      .eq("client_id", clientId)
      .eq("service_type", "nutrition")
      .eq("status", "active");
  const auto answer = co_await client.rest().execute(std::move(query));
  if (!answer.ok())
    co_return Result<std::vector<std::string>>::failure(*answer.error);
  std::vector<std::string> ids;
  if (answer.data && answer.data->is_array()) {
    for (const auto& row : *answer.data) {
      // The row is const, and operator[] on a const JSON object requires the key to exist, so
      // contains has to be tested before the member is read.
      if (row.is_object() && row.contains("professional_id") && row["professional_id"].is_string())
        ids.push_back(row["professional_id"].get<std::string>());
    }
  }
  co_return Result<std::vector<std::string>>::success(std::move(ids));
}

async::Task<std::optional<std::string>> crossProfessionalName(BackendClient& client,
                                                              std::string professionalId,
                                                              std::string clientId) {
  nlohmann::json args;
  args["p_professional_id"] = professionalId;
  args["p_client_id"] = clientId;
  try {
    const auto answer = co_await client.rest().rpc("cross_professional_name", std::move(args));
    if (!answer.ok()) {
      log::warn("[backend] cross_professional_name failed: " + answer.error->message.value_or(""));
      co_return std::nullopt;
    }
    if (!answer.data)
      co_return std::nullopt;
    const nlohmann::json value = firstRowOf(*answer.data);
    // The plain form of the answer is the name itself as a text. A JSON null matches neither this
    // test nor the next one and ends at the final nullopt.
    if (value.is_string())
      co_return value.get<std::string>();
    // A set-returning form of the procedure answers rows of one column.
    if (value.is_object() && value.contains("cross_professional_name") &&
        value["cross_professional_name"].is_string())
      co_return value["cross_professional_name"].get<std::string>();
  } catch (...) {
    log::warn("[backend] cross_professional_name failed:", std::current_exception());
  }
  co_return std::nullopt;
}

}  // namespace kovra::backend
