#pragma once

// Frames of the Phoenix channel protocol spoken by the realtime socket:
// version 1.0.0 sends JSON objects {topic, event, payload, ref, join_ref},
// version 2.0.0 JSON arrays [join_ref, ref, topic, event, payload].

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kovra::localbackend {

enum class PhoenixVersion { V1, V2 };

struct PhoenixMessage {
  std::string topic;
  std::string event;
  nlohmann::json payload = nlohmann::json::object();
  std::optional<std::string> ref;
  std::optional<std::string> joinRef;
};

// Nothing when the frame is not a message of that version.
[[nodiscard]] std::optional<PhoenixMessage> parsePhoenixMessage(std::string_view text,
                                                                PhoenixVersion version);
std::string serializePhoenixMessage(const PhoenixMessage& message, PhoenixVersion version);

// The reply to a message: {"status": ..., "response": ...} under "phx_reply".
PhoenixMessage phoenixReply(const PhoenixMessage& request, std::string_view status,
                            nlohmann::json response);

}  // namespace kovra::localbackend
