/*
 * Tests the websocket side, which speaks the Phoenix channel protocol: heartbeats, joins,
 * broadcasts, refusals, malformed frames and forced disconnects. A typical test opens a socket,
 * sends a frame with a ref and waits for the frame that answers that ref; joinMessage() and
 * replyTo() form the two halves of this exchange. The notification test also writes through REST
 * and watches the result arrive on the socket, so its join has to be confirmed before the write.
 */
#include <gtest/gtest.h>

#include "local-backend/tests/test_backend.h"

namespace kovra::localbackend::testing {
namespace {

// Adds the "realtime:" prefix itself, so callers pass a topic such as "user:<id>". The ref doubles
// as join_ref, and the access token travels in the payload, where it can be checked for the
// private channel.
nlohmann::json joinMessage(const std::string& topic, const std::string& token,
                           const std::string& ref) {
  return {{"topic", "realtime:" + topic},
          {"event", "phx_join"},
          {"payload",
           {{"config",
             {{"broadcast", {{"ack", false}, {"self", false}}},
              {"presence", {{"key", ""}}},
              {"postgres_changes", nlohmann::json::array()},
              {"private", true}}},
            {"access_token", token}}},
          {"ref", ref},
          {"join_ref", ref}};
}

// Returns a predicate for waitFor. The ref is captured by value because the argument is often a
// temporary. It fits object frames only: value() throws on an array, which is why the version 2
// test brings its own predicate.
auto replyTo(const std::string& ref) {
  return [ref](const nlohmann::json& message) {
    return message.value("event", "") == "phx_reply" &&
           message.value("ref", nlohmann::json()) == ref;
  };
}

// An exercise of the client's active routine, to log against.
std::string exerciseOf(BackendClient& client, const Session& session) {
  // The session's token decides which routines are visible. The first entry is taken at each
  // level, so the routine found must have a day with at least one exercise.
  const Reply reply =
      client.get("/rest/v1/routines?select=routine_days(exercises(id))&is_active=is.true&limit=1",
                 session.accessToken);
  return reply.json()[0]["routine_days"][0]["exercises"][0]["id"];
}

TEST(LocalBackendRealtime, HeartbeatsAreAnswered) {
  auto socket = RealtimeSocket::open();
  ASSERT_TRUE(socket);
  // Heartbeats go to the fixed topic "phoenix" and need neither a join nor a token.
  socket->send({{"topic", "phoenix"},
                {"event", "heartbeat"},
                {"payload", nlohmann::json::object()},
                {"ref", "7"}});
  const auto reply = socket->waitFor(replyTo("7"));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["payload"]["status"], "ok");
}

TEST(LocalBackendRealtime, ANewNotificationIsBroadcastToTheTrainersJoinedSocket) {
  BackendClient client;
  const Session trainer = client.signIn(kTrainerEmail);
  auto socket = RealtimeSocket::open();
  ASSERT_TRUE(socket);
  socket->send(joinMessage("user:" + trainer.userId, trainer.accessToken, "1"));
  // Waiting for the join reply fixes the order: a log written earlier could trigger its broadcast
  // before the socket is subscribed.
  const auto joined = socket->waitFor(replyTo("1"));
  ASSERT_TRUE(joined);
  ASSERT_EQ((*joined)["payload"]["status"], "ok") << joined->dump();

  // The write comes from the client, and its "hard" rating is what should raise a notification for
  // the trainer.
  const Session athlete = client.signIn(kClientEmail);
  const Reply logged = client.post("/rest/v1/exercise_logs",
                                   {{"client_id", athlete.userId},
                                    {"exercise_id", exerciseOf(client, athlete)},
                                    {"difficulty_level", "hard"},
                                    {"sets_completed", 3},
                                    {"reps_completed", "8"},
                                    {"weight_used", "60 kg"}},
                                   athlete.accessToken);
  ASSERT_EQ(logged.status, 201) << logged.body;

  // Other frames may arrive first, so the predicate picks by event and type. The event is tested
  // first because the nested lookup relies on the payload keys of a broadcast; the outer payload
  // belongs to the frame, the inner one is the notification.
  const auto broadcast = socket->waitFor([](const nlohmann::json& message) {
    return message.value("event", "") == "broadcast" &&
           message["payload"]["payload"].value("type", "") == "client_hard_rating";
  });
  ASSERT_TRUE(broadcast);
  EXPECT_EQ((*broadcast)["topic"], "realtime:user:" + trainer.userId);
  EXPECT_EQ((*broadcast)["payload"]["event"], "notification");
  const auto& notification = (*broadcast)["payload"]["payload"];
  EXPECT_TRUE(notification["id"].is_string());
  EXPECT_TRUE(notification["created_at"].is_string());
  EXPECT_EQ(notification["data"]["clientId"], athlete.userId);
  EXPECT_EQ(notification["data"]["clientName"], "Emma Clarke");

  // The same row is in the table for the backfill.
  const Reply stored = client.get(
      "/rest/v1/notifications?select=id,type&id=eq." + notification["id"].get<std::string>(),
      trainer.accessToken);
  EXPECT_EQ(stored.json().size(), 1u);
}

TEST(LocalBackendRealtime, VersionTwoFramesAreArrays) {
  BackendClient client;
  const Session trainer = client.signIn(kTrainerEmail);
  // In protocol version 2 a frame is an array of join_ref, ref, topic, event and payload. The
  // event is therefore at index 3 and the reply's status inside index 4.
  auto socket = RealtimeSocket::open("2.0.0");
  ASSERT_TRUE(socket);
  socket->send(nlohmann::json::array(
      {"3",
       "3",
       "realtime:user:" + trainer.userId,
       "phx_join",
       {{"config", {{"private", true}}}, {"access_token", trainer.accessToken}}}));
  const auto reply = socket->waitFor([](const nlohmann::json& message) {
    return message.is_array() && message.size() == 5 && message[3] == "phx_reply";
  });
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[4]["status"], "ok");
}

TEST(LocalBackendRealtime, AnotherUsersPrivateChannelIsRefused) {
  BackendClient client;
  const Session other = client.signIn(kOtherTrainerEmail);
  auto socket = RealtimeSocket::open();
  ASSERT_TRUE(socket);
  // The token is valid but belongs to a different user than the topic, so the join must be
  // refused.
  socket->send(joinMessage(std::string("user:") + kTrainerId, other.accessToken, "2"));
  const auto reply = socket->waitFor(replyTo("2"));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["payload"]["status"], "error");

  // The reverse case: the user's own topic with an unreadable token. A new ref keeps this reply
  // distinct from the first.
  socket->send(joinMessage(std::string("user:") + other.userId, "not.a.token", "4"));
  EXPECT_EQ((*socket->waitFor(replyTo("4")))["payload"]["status"], "error");
}

TEST(LocalBackendRealtime, MalformedFramesLeaveTheSocketServing) {
  auto socket = RealtimeSocket::open();
  ASSERT_TRUE(socket);
  // Three kinds of bad input on one socket: a string in place of a message object, a text value
  // where config.private is a boolean, and a number as payload. Only the last is checked for an
  // error reply; the heartbeat afterwards shows the connection survived all of them.
  socket->send("not a message");
  socket->send({{"topic", "realtime:user:x"},
                {"event", "phx_join"},
                {"payload", {{"config", {{"private", "yes"}}}}},
                {"ref", "8"}});
  socket->send(
      {{"topic", "realtime:nowhere"}, {"event", "broadcast"}, {"payload", 3}, {"ref", "9"}});
  EXPECT_EQ((*socket->waitFor(replyTo("9")))["payload"]["status"], "error");
  socket->send({{"topic", "phoenix"},
                {"event", "heartbeat"},
                {"payload", nlohmann::json::object()},
                {"ref", "10"}});
  const auto reply = socket->waitFor(replyTo("10"));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["payload"]["status"], "ok");
}

TEST(LocalBackendRealtime, TheFaultControlDropsSockets) {
  auto socket = RealtimeSocket::open();
  ASSERT_TRUE(socket);
  BackendClient client;
  const Reply dropped = client.control("POST", "/_kovra/realtime/drop");
  ASSERT_EQ(dropped.status, 200);
  // A lower bound, because sockets other than this one may be counted as well. waitClosed() then
  // confirms that this particular socket was dropped.
  EXPECT_GE(dropped.json()["dropped"].get<int>(), 1);
  EXPECT_TRUE(socket->waitClosed());
}

}  // namespace
}  // namespace kovra::localbackend::testing
