#pragma once

// Reading what the realtime server sends on the socket (Phoenix channel
// messages): text that is no JSON object reads as nothing, and a member of
// the wrong type reads as absent.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kovra::backend {

struct RealtimeMessage {
  std::string topic;
  std::string event;
  std::optional<std::string> ref;
  nlohmann::json payload;  // an object, empty when the message had none
};

std::optional<RealtimeMessage> readRealtimeMessage(std::string_view text);

// A join's reply: accepted, or refused with the server's reason if it gave one.
struct JoinReply {
  bool accepted = false;
  std::optional<std::string> reason;
};
JoinReply joinReplyOf(const RealtimeMessage& message);

// A broadcast's own event name and the payload its listeners get.
struct Broadcast {
  std::string event;
  nlohmann::json payload;
};
Broadcast broadcastOf(const RealtimeMessage& message);

// "phx_error", or a "system" message with status "error": the channel is lost,
// with the server's message if it gave one.
bool isChannelError(const RealtimeMessage& message);
std::optional<std::string> channelErrorMessage(const RealtimeMessage& message);

}  // namespace kovra::backend
