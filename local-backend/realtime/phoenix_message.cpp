/*
 * Translates between PhoenixMessage and the JSON text of Phoenix channels, which has two forms: V2
 * is an array of join_ref, ref, topic, event and payload in that order, the other an object with
 * named fields. Parsing gives no message when the JSON is broken or has the wrong shape.
 * phoenixReply builds an answer with the request's topic and refs, by which the client matches the
 * two.
 */
#include "local-backend/realtime/phoenix_message.h"

namespace kovra::localbackend {
namespace {

// Refs are strings on the wire; some clients send numbers.
std::optional<std::optional<std::string>> readRef(const nlohmann::json& value) {
  // The outer optional tells whether the value is usable, the inner one whether there is a ref.
  // null gives an empty inner one, 7 gives "7", and true or 1.5 gives no outer one, which rejects
  // the whole message.
  if (value.is_null())
    return std::optional<std::string>();
  if (value.is_string())
    return std::optional<std::string>(value.get<std::string>());
  if (value.is_number_integer())
    return std::optional<std::string>(std::to_string(value.get<long long>()));
  return std::nullopt;
}

// A missing ref is written as null rather than left out, so the V2 array keeps its five positions.
nlohmann::json writeRef(const std::optional<std::string>& ref) {
  return ref ? nlohmann::json(*ref) : nlohmann::json(nullptr);
}

}  // namespace

std::optional<PhoenixMessage> parsePhoenixMessage(std::string_view text, PhoenixVersion version) {
  // The final false turns exceptions off: broken JSON comes back as a discarded value.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded())
    return std::nullopt;
  PhoenixMessage message;
  nlohmann::json ref;
  nlohmann::json joinRef;
  if (version == PhoenixVersion::V2) {
    // The size is tested before any indexing, because operator[] on a const array does not check
    // the range.
    if (!json.is_array() || json.size() != 5 || !json[2].is_string() || !json[3].is_string()) {
      return std::nullopt;
    }
    joinRef = json[0];
    ref = json[1];
    message.topic = json[2];
    message.event = json[3];
    message.payload = json[4];
  } else {
    // Likewise, operator[] on a const object needs the key to exist, so contains comes first.
    if (!json.is_object() || !json.contains("topic") || !json["topic"].is_string() ||
        !json.contains("event") || !json["event"].is_string()) {
      return std::nullopt;
    }
    message.topic = json["topic"];
    message.event = json["event"];
    // Only topic and event are required here. A missing payload becomes an empty object, and
    // missing refs become null, which readRef takes as no ref.
    message.payload = json.value("payload", nlohmann::json::object());
    ref = json.value("ref", nlohmann::json());
    joinRef = json.value("join_ref", nlohmann::json());
  }
  const auto parsedRef = readRef(ref);
  const auto parsedJoinRef = readRef(joinRef);
  if (!parsedRef || !parsedJoinRef)
    return std::nullopt;
  message.ref = *parsedRef;
  message.joinRef = *parsedJoinRef;
  return message;
}

std::string serializePhoenixMessage(const PhoenixMessage& message, PhoenixVersion version) {
  if (version == PhoenixVersion::V2) {
    return nlohmann::json::array({writeRef(message.joinRef), writeRef(message.ref), message.topic,
                                  message.event, message.payload})
        .dump();
  }
  return nlohmann::json{{"topic", message.topic},
                        {"event", message.event},
                        {"payload", message.payload},
                        {"ref", writeRef(message.ref)},
                        {"join_ref", writeRef(message.joinRef)}}
      .dump();
}

PhoenixMessage phoenixReply(const PhoenixMessage& request, std::string_view status,
                            nlohmann::json response) {
  PhoenixMessage reply;
  reply.topic = request.topic;
  reply.event = "phx_reply";
  reply.payload = {{"status", status}, {"response", std::move(response)}};
  // Refs go back as strings: a request sent with ref 7 is answered with "7".
  reply.ref = request.ref;
  reply.joinRef = request.joinRef;
  return reply;
}

}  // namespace kovra::localbackend
