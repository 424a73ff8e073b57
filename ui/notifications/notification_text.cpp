/*
 * Turns a notification type and its loose JSON data into a translated title and body, and into the
 * route that opening it leads to. Rendering first flattens the data into text parameters, then
 * rebuilds the day name for finished workouts, then fills blank names with translated fallbacks,
 * and only then translates; each step relies on the one before. Unknown types are turned away at
 * the start of both entry points. No state is kept between calls.
 */
#include "ui/notifications/notification_text.h"

#include <algorithm>
#include <charconv>

#include "backend/http/url_encoding.h"
#include "base/text/plain_text.h"
#include "routines/day_naming.h"

namespace kovra::ui::notifications {
namespace {

constexpr std::array<std::string_view, 4> kFallbackNames = {"clientName", "routineName", "dayName",
                                                            "exerciseName"};

// Members that are text, numbers or booleans, as text; anything else is dropped.
i18n::Params parametersOf(const nlohmann::json& data) {
  i18n::Params params;
  // Arrays, null and bare values give no parameters, so the texts render from fallbacks alone.
  if (!data.is_object())
    return params;
  for (const auto& [name, value] : data.items()) {
    if (value.is_string())
      params.emplace_back(name, value.get<std::string>());
    else if (value.is_boolean())
      params.emplace_back(name, value.get<bool>() ? "true" : "false");
    else if (value.is_number_integer())
      params.emplace_back(name, value.get<std::int64_t>());
    else if (value.is_number())
      params.emplace_back(name, value.get<double>());
  }
  return params;
}

const i18n::Param* findParam(const i18n::Params& params, std::string_view name) {
  const auto found = std::find_if(params.begin(), params.end(),
                                  [name](const i18n::Param& p) { return p.name() == name; });
  return found == params.end() ? nullptr : &*found;
}

void setParam(i18n::Params& params, std::string_view name, std::string value) {
  // Erasing first keeps one entry per name, even when the old value was blank.
  std::erase_if(params, [name](const i18n::Param& p) { return p.name() == name; });
  params.emplace_back(std::string(name), std::move(value));
}

// A leading decimal integer, as the server's weekday may come as text or number.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
  text = text::trimmed(text);
  std::int64_t value = 0;
  // Parsing stops at the first character that is not a digit, so "3rd" gives 3, while "x" or a
  // number too large for 64 bits gives nothing.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data())
    return std::nullopt;
  return value;
}

}  // namespace

bool isKnownType(std::string_view type) {
  return std::find(kNotificationTypes.begin(), kNotificationTypes.end(), type) !=
         kNotificationTypes.end();
}

std::optional<RenderedNotification> renderNotification(std::string_view type,
                                                       const nlohmann::json& data,
                                                       const i18n::Translator& texts) {
  if (!isKnownType(type))
    return std::nullopt;
  i18n::Params params = parametersOf(data);

  if (type == "client_completed_workout") {
    std::optional<std::int64_t> weekday;
    if (const auto* given = findParam(params, "weekday")) {
      weekday = decimalInteger(given->text());
      if (weekday && (*weekday < 0 || *weekday > 6))
        weekday.reset();
    }
    const auto* dayName = findParam(params, "dayName");
    // Copied out because setParam erases the entry that dayName points to.
    const std::string name = dayName ? dayName->text() : std::string();
    setParam(params, "dayName",
             routines::dayLabel(name, weekday, "",
                                [&texts](std::string_view key) { return texts.translate(key); }));
  }

  // Runs after the day label is built, so a label left empty, with neither name nor weekday, still
  // becomes the fallback day. Other parameters, such as days, have no fallback.
  for (const auto name : kFallbackNames) {
    const auto* given = findParam(params, name);
    if (!given || text::trimmed(given->text()).empty())
      setParam(params, name,
               texts.translate("kovraDesktop.notifications.fallback." + std::string(name)));
  }

  const std::string base = "kovraDesktop.notifications." + std::string(type);
  return RenderedNotification{texts.translate(base + ".title"),
                              texts.translate(base + ".body", params)};
}

std::optional<std::string> notificationRoute(std::string_view type, const nlohmann::json& data) {
  if (!isKnownType(type) || type == "weekly_training_report")
    return std::nullopt;
  if (!data.is_object())
    return std::nullopt;
  const auto clientId = data.find("clientId");
  if (clientId == data.end() || !clientId->is_string() || clientId->get<std::string>().empty())
    return std::nullopt;
  // Encoding keeps a slash inside the id from adding a path segment.
  return "/clients/" + backend::percentEncode(clientId->get<std::string>());
}

}  // namespace kovra::ui::notifications
