/*
 * Feeds readManifest literal statuses and bodies, with no server involved, and compares the
 * outcome with a table. Two further tests look at the fields of a successful offer and at the form
 * of platformKey. The manifest helper builds a valid document, which the tests then spoil in one
 * place, so that a refusal can be put down to that one change.
 */
#include "native/services/updater/update_manifest.h"

#include <gtest/gtest.h>

#include "native/services/updater/update_error.h"

namespace kovra::native::updater {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kRunning = "0.1.3";
constexpr std::string_view kPlatform = "linux-x86_64";

// The version also goes into the archive's file name, so the offer test can tell from the address
// which manifest it was read from.
Json manifest(const std::string& version, const std::string& platform = std::string(kPlatform)) {
  return Json{{"version", version},
              {"notes", "- Faster sync\n- Fixes"},
              {"pub_date", "2026-12-01T10:00:00Z"},
              {"platforms",
               {{platform,
                 {{"url", "https://updates.example.com/kovra-" + version + ".tar.gz"},
                  {"signature", "dW50cnVzdGVk"}}}}}};
}

// Folds the two ways readManifest reports, an optional and an exception, into one value the table
// can compare.
enum class Answer { None, Offer, Error };

struct ManifestCase {
  const char* name;
  int status;
  std::string body;
  Answer answer;
  AddressPolicy policy = {};
};

TEST(UpdateManifest, EachAnswerOfTheEndpointGivesTheChecksResult) {
  // Has no "platforms" at all, so the top-level address and signature must serve for kPlatform.
  Json generic = {{"version", "0.2.0"},
                  {"url", "https://updates.example.com/kovra.tar.gz"},
                  {"signature", "c2ln"}};
  Json httpArchive = manifest("0.2.0");
  httpArchive["platforms"][std::string(kPlatform)]["url"] = "http://updates.example.com/k.tar.gz";
  Json loopbackArchive = manifest("0.2.0");
  loopbackArchive["platforms"][std::string(kPlatform)]["url"] = "http://127.0.0.1:8/k.tar.gz";
  Json hugeNotes = manifest("0.2.0");
  // 70000 bytes pass the default notes limit of 64 << 10 = 65536, while the whole manifest stays
  // below 1 << 20 = 1048576. Only the notes check can refuse it.
  hugeNotes["notes"] = std::string(70000, 'n');
  Json noSignature = manifest("0.2.0");
  noSignature["platforms"][std::string(kPlatform)].erase("signature");

  // The huge manifest is 2 << 20 = 2097152 spaces before a valid document. JSON allows leading
  // whitespace, so nothing but the size limit can refuse it. The plain http case turns
  // allowLoopbackHttp on to show that the allowance does not reach other hosts; the two loopback
  // cases differ in the policy alone.
  const std::vector<ManifestCase> cases = {
      {"204 No Content", 204, "", Answer::None},
      {"same version", 200, manifest("0.1.3").dump(), Answer::None},
      {"older version", 200, manifest("0.1.2").dump(), Answer::None},
      {"older despite a pre-release tag", 200, manifest("0.1.3-rc.9").dump(), Answer::None},
      {"newer for this platform", 200, manifest("0.2.0").dump(), Answer::Offer},
      {"newer for every platform", 200, generic.dump(), Answer::Offer},
      {"newer without this platform", 200, manifest("0.2.0", "darwin-aarch64").dump(),
       Answer::Error},
      {"newer without a signature", 200, noSignature.dump(), Answer::Error},
      {"malformed JSON", 200, "{\"version\": \"0.2.0\",", Answer::Error},
      {"not an object", 200, "[\"0.2.0\"]", Answer::Error},
      {"version not semantic", 200, manifest("two").dump(), Answer::Error},
      {"no version", 200, Json{{"url", "https://x.example/a"}}.dump(), Answer::Error},
      {"server error", 500, "oops", Answer::Error},
      {"not found", 404, "", Answer::Error},
      {"huge notes", 200, hugeNotes.dump(), Answer::Error},
      {"huge manifest", 200, std::string(2 << 20, ' ') + manifest("0.2.0").dump(), Answer::Error},
      {"archive over plain http", 200, httpArchive.dump(), Answer::Error,
       AddressPolicy{.allowLoopbackHttp = true}},
      {"archive over loopback http, release build", 200, loopbackArchive.dump(), Answer::Error},
      {"archive over loopback http, development build", 200, loopbackArchive.dump(), Answer::Offer,
       AddressPolicy{.allowLoopbackHttp = true}},
  };
  for (const auto& c : cases) {
    Answer got;
    // Only UpdateError counts as the expected refusal; another exception type would escape the
    // loop and fail the test.
    try {
      got = readManifest(c.status, c.body, kRunning, kPlatform, c.policy) ? Answer::Offer
                                                                          : Answer::None;
    } catch (const UpdateError&) {
      got = Answer::Error;
    }
    EXPECT_EQ(got, c.answer) << c.name;
  }
}

TEST(UpdateManifest, AnOfferCarriesBothVersionsTheNotesTheDateAndThisPlatformsArchive) {
  Json both = manifest("0.2.0");
  // The second entry has a different address and signature, so picking the wrong platform would
  // show in the checks below.
  both["platforms"]["darwin-aarch64"] = {{"url", "https://elsewhere.example/mac.tar.gz"},
                                         {"signature", "bWFj"}};
  const auto offer = readManifest(200, both.dump(), kRunning, kPlatform, {});
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->currentVersion, "0.1.3");
  EXPECT_EQ(offer->version, "0.2.0");
  EXPECT_EQ(offer->body, "- Faster sync\n- Fixes");
  EXPECT_EQ(offer->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(offer->url, "https://updates.example.com/kovra-0.2.0.tar.gz");
  EXPECT_EQ(offer->signature, "dW50cnVzdGVk");
  // The raw JSON is the whole manifest, including the entry for the other platform.
  EXPECT_EQ(offer->rawJson, both);
}

TEST(UpdateManifest, ThePlatformKeyNamesTheSystemAndTheProcessor) {
  const std::string key = platformKey();
  EXPECT_TRUE(key.starts_with("linux-") || key.starts_with("darwin-")) << key;
  // Without a dash, find gives npos, and npos + 1 wraps to 0. A result above 0 therefore proves
  // that there is a dash.
  EXPECT_GT(key.find('-') + 1, 0u);
  // A dash at the end would mean an empty processor part.
  EXPECT_NE(key.back(), '-');
}

}  // namespace
}  // namespace kovra::native::updater
