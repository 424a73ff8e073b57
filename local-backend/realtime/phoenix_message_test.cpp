/*
 * Checks that parsing and serializing channel frames agree across both protocol versions, that a
 * reply takes over the refs of its request, and that frames of the wrong shape give an empty
 * result instead of a message.
 */
#include "local-backend/realtime/phoenix_message.h"

#include <gtest/gtest.h>

namespace kovra::localbackend {
namespace {

TEST(PhoenixMessage, VersionOneObjectsAndVersionTwoArraysCarryTheSameMessage) {
  const auto v1 = parsePhoenixMessage(
      R"({"topic":"realtime:user:1","event":"phx_join","payload":{"access_token":"t"},"ref":"2","join_ref":"2"})",
      PhoenixVersion::V1);
  const auto v2 = parsePhoenixMessage(
      R"(["2","2","realtime:user:1","phx_join",{"access_token":"t"}])", PhoenixVersion::V2);
  for (const auto& message : {v1, v2}) {
    ASSERT_TRUE(message);
    EXPECT_EQ(message->topic, "realtime:user:1");
    EXPECT_EQ(message->event, "phx_join");
    EXPECT_EQ(message->payload["access_token"], "t");
    EXPECT_EQ(message->ref, "2");
    EXPECT_EQ(message->joinRef, "2");
  }
}

TEST(PhoenixMessage, ARepliesKeepsTheRefsOfItsRequest) {
  // The ref arrives as the number 5 and the reply carries it as the string "5"; no join_ref was
  // sent, so version 1 writes null for it.
  const auto request = *parsePhoenixMessage(
      R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":5})", PhoenixVersion::V1);
  const auto reply = phoenixReply(request, "ok", nlohmann::json::object());
  const auto json = nlohmann::json::parse(serializePhoenixMessage(reply, PhoenixVersion::V1));
  EXPECT_EQ(json["event"], "phx_reply");
  EXPECT_EQ(json["ref"], "5");
  EXPECT_TRUE(json["join_ref"].is_null());
  EXPECT_EQ(json["payload"]["status"], "ok");
  EXPECT_EQ(nlohmann::json::parse(serializePhoenixMessage(reply, PhoenixVersion::V2))[3],
            "phx_reply");
}

TEST(PhoenixMessage, FramesOfTheWrongShapeAreNotMessages) {
  for (const char* frame : {"", "not json", "[]", R"({"topic":1,"event":"x"})", R"({"event":"x"})",
                            R"({"topic":"t","event":"x","ref":{}})"}) {
    EXPECT_FALSE(parsePhoenixMessage(frame, PhoenixVersion::V1)) << frame;
  }
  // The version given decides the shape: an object is refused when version 2 is expected, just as
  // the array "[]" is refused above under version 1.
  EXPECT_FALSE(parsePhoenixMessage(R"({"topic":"t","event":"x"})", PhoenixVersion::V2));
}

}  // namespace
}  // namespace kovra::localbackend
