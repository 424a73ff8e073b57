/*
 * Turns socket text into a RealtimeMessage and reads the meaning out of its payload.
 * readRealtimeMessage comes first and guarantees that the payload is an object, which the other
 * functions build on.
 */
#include "backend/realtime/realtime_message.h"

#include "backend/http/json_body.h"

namespace kovra::backend {

std::optional<RealtimeMessage> readRealtimeMessage(std::string_view text) {
  auto message = parseJsonBody(text);
  if (!message || !message->is_object())
    return std::nullopt;
  nlohmann::json payload = message->value("payload", nlohmann::json::object());
  // Calling value() on a list or text, as broadcastOf would, throws a type error. A null payload
  // is replaced too.
  if (!payload.is_object())
    payload = nlohmann::json::object();
  return RealtimeMessage{textMember(*message, "topic").value_or(""),
                         textMember(*message, "event").value_or(""), textMember(*message, "ref"),
                         std::move(payload)};
}

JoinReply joinReplyOf(const RealtimeMessage& message) {
  const nlohmann::json& payload = message.payload;
  if (textMember(payload, "status") == "ok")
    return {true, std::nullopt};
  JoinReply refused;
  // On a const object, operator[] with a missing key is undefined behaviour, hence the check
  // first.
  if (payload.contains("response"))
    refused.reason = textMember(payload["response"], "reason");
  return refused;
}

Broadcast broadcastOf(const RealtimeMessage& message) {
  // The inner payload is passed on as it is, whatever its type.
  return {textMember(message.payload, "event").value_or(""),
          message.payload.value("payload", nlohmann::json::object())};
}

bool isChannelError(const RealtimeMessage& message) {
  return message.event == "phx_error" ||
         (message.event == "system" && textMember(message.payload, "status") == "error");
}

std::optional<std::string> channelErrorMessage(const RealtimeMessage& message) {
  return textMember(message.payload, "message");
}

}  // namespace kovra::backend
