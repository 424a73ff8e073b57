/*
 * Exercises the storage endpoints over HTTP against the running test instance. One test takes an
 * avatar through upload, overwrite, public read and removal; the other sends a table of uploads
 * that must be refused. Both sign in as the second trainer first, because the user id from that
 * session names the folder the uploads go into.
 */
#include <gtest/gtest.h>

#include "local-backend/tests/test_backend.h"

namespace kovra::localbackend::testing {
namespace {

TEST(LocalBackendStorage, AnAvatarIsUploadedReadPubliclyReplacedAndRemoved) {
  BackendClient client;
  const Session trainer = client.signIn(kOtherTrainerEmail);
  const std::string path = trainer.userId + "/avatar.png";
  const std::map<std::string, std::string> upload = {
      {"Authorization", "Bearer " + trainer.accessToken},
      {"content-type", "image/png"},
      {"x-upsert", "true"}};
  const Reply stored =
      client.request("POST", "/storage/v1/object/avatars/" + path, "first", upload);
  ASSERT_EQ(stored.status, 200) << stored.body;
  EXPECT_EQ(stored.json()["Key"], "avatars/" + path);
  // The same path is written twice with different bodies, so the read below can tell an overwrite
  // from a kept first version.
  ASSERT_EQ(client.request("POST", "/storage/v1/object/avatars/" + path, "second", upload).status,
            200);

  // No key and no token go with this read, so it shows that the public route needs neither. The
  // query string must not count as part of the object name.
  const Reply read = client.request("GET", "/storage/v1/object/public/avatars/" + path + "?v=1", "",
                                    {{"apikey", ""}});
  ASSERT_EQ(read.status, 200);
  EXPECT_EQ(read.body, "second");
  EXPECT_EQ(read.header("content-type"), "image/png");

  const Reply removed = client.request(
      "DELETE", "/storage/v1/object/avatars",
      nlohmann::json{
          {"prefixes", {path, trainer.userId + "/avatar.jpg", trainer.userId + "/avatar.webp"}}}
          .dump(),
      {{"Authorization", "Bearer " + trainer.accessToken}});
  ASSERT_EQ(removed.status, 200) << removed.body;
  // Three names were asked for but only the .png was ever stored, so the reply must list that one
  // alone.
  ASSERT_EQ(removed.json().size(), 1u);
  EXPECT_EQ(removed.json()[0]["name"], path);
  EXPECT_EQ(client.request("GET", "/storage/v1/object/public/avatars/" + path, "", {{"apikey", ""}})
                .status,
            404);
}

TEST(LocalBackendStorage, WritesOutsideTheOwnFolderAndBadObjectsAreRefused) {
  BackendClient client;
  const Session trainer = client.signIn(kOtherTrainerEmail);
  const std::string bearer = "Bearer " + trainer.accessToken;
  struct Case {
    const char* label;
    std::string path;
    std::string contentType;
    std::string body;
    int status;
  };
  // In the second row %5C is an encoded backslash. The large body is 5 * 1024 * 1024 + 1 = 5242881
  // bytes, one byte over 5 MiB.
  const std::vector<Case> cases = {
      {"someone else's folder", std::string(kTrainerId) + "/avatar.png", "image/png", "x", 403},
      {"backslash in the name", trainer.userId + "/a%5Cb.png", "image/png", "x", 400},
      {"unsupported type", trainer.userId + "/avatar.gif", "image/gif", "x", 415},
      {"too large", trainer.userId + "/avatar.png", "image/png",
       std::string(5 * 1024 * 1024 + 1, 'x'), 413},
      {"unknown bucket", "nope/" + trainer.userId + "/a.png", "image/png", "x", 404},
  };
  for (const auto& testCase : cases) {
    // The label decides the URL here: the path of that row already starts with its bucket, so
    // renaming the label would put the request under avatars and test something else.
    const std::string path = testCase.label == std::string("unknown bucket")
                                 ? "/storage/v1/object/" + testCase.path
                                 : "/storage/v1/object/avatars/" + testCase.path;
    const Reply reply =
        client.request("POST", path, testCase.body,
                       {{"Authorization", bearer}, {"content-type", testCase.contentType}});
    EXPECT_EQ(reply.status, testCase.status) << testCase.label << ": " << reply.body;
  }
}

}  // namespace
}  // namespace kovra::localbackend::testing
