// Notification payloads as the realtime server may deliver them: rendered as
// text or dropped, and a destination never leaves the client's own page.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "i18n/catalogs.h"
#include "i18n/translator.h"
#include "tests/fuzz/fuzz_check.h"
#include "ui/notifications/notification_text.h"

namespace notifications = kovra::ui::notifications;

// Input that is not an object with a text type is dropped before the notification code sees it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kovra::i18n::Translator texts(kovra::i18n::loadEmbeddedCatalogs(), "en");
  const auto message = nlohmann::json::parse(data, data + size, nullptr, false);
  if (message.is_discarded() || !message.is_object())
    return 0;
  // value() throws on anything but an object, hence the test above; an absent type becomes null
  // and is dropped.
  const auto type = message.value("type", nlohmann::json());
  if (!type.is_string())
    return 0;
  // Left unchecked: null or any other JSON kind goes on to both functions.
  const nlohmann::json payload = message.value("data", nlohmann::json());
  (void)notifications::renderNotification(type.get<std::string>(), payload, texts);
  if (const auto route = notifications::notificationRoute(type.get<std::string>(), payload)) {
    const std::string prefix = "/clients/";
    kovra::fuzz::check(route->starts_with(prefix), "a destination outside the clients");
    // The search starts after the nine characters of the prefix, so "/clients/a" passes and
    // "/clients/a/b" fails.
    kovra::fuzz::check(route->find_first_of("/?#", prefix.size()) == std::string::npos,
                       "a client id that reaches another page");
  }
  return 0;
}
