/*
 * Feeds raw JSON text through readRealtimeMessage and then through the readers for each message
 * kind. Well-formed messages come first, then payloads and texts of the wrong shape, which must
 * give an empty object or nothing, not an exception.
 */
#include "backend/realtime/realtime_message.h"

#include <gtest/gtest.h>

namespace kovra::backend {
namespace {

TEST(RealtimeMessageTest, AJoinReplyReadsAsAcceptedOrRefusedWithTheReason) {
  const auto accepted = readRealtimeMessage(
      R"({"event":"phx_reply","payload":{"response":{},"status":"ok"},"ref":"1",)"
      R"("topic":"realtime:user:u1"})");
  // ASSERT ends the test here on failure, since reading an empty optional below would be undefined
  // behaviour.
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->topic, "realtime:user:u1");
  EXPECT_EQ(accepted->ref, "1");
  EXPECT_TRUE(joinReplyOf(*accepted).accepted);

  // The reason sits in the nested response object, not beside the status.
  const auto refused = readRealtimeMessage(
      R"({"event":"phx_reply","payload":{"response":{"reason":"Unauthorized"},"status":"error"},)"
      R"("ref":2,"topic":"realtime:user:u1"})");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->ref, std::nullopt);  // not a text
  EXPECT_FALSE(joinReplyOf(*refused).accepted);
  EXPECT_EQ(joinReplyOf(*refused).reason, "Unauthorized");
}

TEST(RealtimeMessageTest, ABroadcastHandsOverItsInnerPayload) {
  const auto message = readRealtimeMessage(
      R"({"event":"broadcast","payload":{"event":"notification","payload":{"type":"x"}},)"
      R"("topic":"realtime:user:u1"})");
  ASSERT_TRUE(message);
  const Broadcast broadcast = broadcastOf(*message);
  EXPECT_EQ(broadcast.event, "notification");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(broadcast.payload, (nlohmann::json{{"type", "x"}}));
}

TEST(RealtimeMessageTest, ASystemErrorLosesTheChannelWithTheServersMessage) {
  const auto message = readRealtimeMessage(
      R"({"event":"system","payload":{"message":"Invalid token","status":"error"},"topic":"t"})");
  ASSERT_TRUE(message);
  EXPECT_TRUE(isChannelError(*message));
  EXPECT_EQ(channelErrorMessage(*message), "Invalid token");
  // The same event with status ok, and without a topic, still reads as a message but is no error.
  const auto fine = readRealtimeMessage(R"({"event":"system","payload":{"status":"ok"}})");
  ASSERT_TRUE(fine);
  EXPECT_FALSE(isChannelError(*fine));
}

// A payload that is no object used to throw out of the socket's callback.
TEST(RealtimeMessageTest, APayloadThatIsNoObjectReadsAsAnEmptyOne) {
  // A text, a list and a number, each under a different event. The readers run on all three, so
  // none may count on being given its own kind of message.
  for (const char* text : {R"({"event":"broadcast","payload":"text","topic":"t"})",
                           R"({"event":"phx_reply","payload":[1],"ref":"1","topic":"t"})",
                           R"({"event":"system","payload":7,"topic":"t"})"}) {
    const auto message = readRealtimeMessage(text);
    ASSERT_TRUE(message) << text;
    EXPECT_EQ(message->payload, nlohmann::json::object()) << text;
    EXPECT_EQ(broadcastOf(*message).payload, nlohmann::json::object()) << text;
    EXPECT_FALSE(joinReplyOf(*message).accepted) << text;
    EXPECT_FALSE(isChannelError(*message)) << text;
  }
}

TEST(RealtimeMessageTest, TextThatIsNoObjectReadsAsNothing) {
  // An empty text, one cut off in the middle, and three valid JSON values that are no object; null
  // is among them, as it parses but has no members.
  for (const char* text : {"", "[]", "\"x\"", "{\"topic\":", "null"})
    EXPECT_FALSE(readRealtimeMessage(text)) << text;
}

}  // namespace
}  // namespace kovra::backend
