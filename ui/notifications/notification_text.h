#pragma once

// The five kinds of client activity the server announces: their title and
// body in the interface language, and where opening one leads. Data comes
// from the server and may be anything; it only ever becomes text.

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/translator.h"

namespace kovra::ui::notifications {

inline constexpr std::array<std::string_view, 5> kNotificationTypes = {
    "client_accepted_invite", "client_completed_workout", "client_hard_rating", "client_inactive",
    "weekly_training_report"};

bool isKnownType(std::string_view type);

struct RenderedNotification {
  std::string title;
  std::string body;

  bool operator==(const RenderedNotification&) const = default;
};

// Nothing for a type that is not one of the five.
std::optional<RenderedNotification> renderNotification(std::string_view type,
                                                       const nlohmann::json& data,
                                                       const i18n::Translator& texts);

// "/clients/<clientId>" for the client kinds with a client id; else nothing.
std::optional<std::string> notificationRoute(std::string_view type, const nlohmann::json& data);

}  // namespace kovra::ui::notifications
