/*
 * Drives a real Updater against a test server, with freshly generated keys and an installed build
 * in a temporary folder. A typical test publishes a manifest and archive, runs the coroutines to
 * their end with run(), then starts the installed program to see which version is really there.
 * Refusals are recognised by a piece of the error text, so a case that fails for some other reason
 * does not pass. The last test covers BodyBudget alone, without a server.
 */
#include "native/services/updater/updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/async/detached.h"
#include "base/async/testing/run_until.h"
#include "native/services/updater/minisign_signer.h"
#include "native/services/updater/release_comment.h"
#include "native/services/updater/test_archive.h"
#include "native/services/updater/test_update_server.h"
#include "native/services/updater/update_error.h"

namespace kovra::native::updater {
namespace {

namespace fs = std::filesystem;
using testing::CannedResponse;
using testing::TemporaryFolder;

constexpr const char* kManifestPath = "/updates/kovra-desktop/latest.json";
constexpr const char* kArchivePath = "/builds/tervala-kovra-0.2.0.tar.gz";
// What the signing command writes for the offered build.
const std::string kReleaseComment =
    releaseComment("0.2.0", "linux-x86_64", 1790000000, "kovra.tar.gz");

// Runs the event loop until the task settles, for at most 20 seconds, so a hung update fails the
// test instead of blocking it. result() passes on the task's exception, which the EXPECT_THROW
// checks below rely on.
template <class T>
T run(async::Task<T> task) {
  async::Promise<T> done = async::share(std::move(task));
  if (!async::testing::runUntil([&] { return done.settled(); }, std::chrono::seconds(20)))
    throw std::runtime_error("the updater did not finish");
  return done.result();
}

class UpdaterFlow : public ::testing::Test {
 protected:
  // 0.1.3 is the baseline: a refused update must leave a program that still reports it.
  void SetUp() override { testing::makeInstalledBuild(installed_.folder, "0.1.3"); }

  // The platform is fixed rather than taken from the machine, so that it matches the published
  // manifest and kReleaseComment wherever the tests run. Loopback http is allowed because the test
  // server is reached over plain http.
  UpdaterOptions options() {
    return UpdaterOptions{
        .endpoint = server_.url(kManifestPath),
        .publicKey = publicKeySetting(ours_.publicKey),
        .currentVersion = "0.1.3",
        .platform = "linux-x86_64",
        .fetch = FetchOptions{.policy = AddressPolicy{.allowLoopbackHttp = true}},
        .target = installed_,
    };
  }

  // Publishes a manifest offering `archive` with `signature`.
  void publish(const std::string& archive, const std::string& signature, bool chunked = false) {
    server_.offerBuild(kManifestPath, kArchivePath,
                       {.version = "0.2.0",
                        .notes = "- Faster sync",
                        .platform = "linux-x86_64",
                        .archive = archive,
                        .signature = signature,
                        .chunked = chunked});
  }
  void publishSigned(const std::string& archive, bool chunked = false) {
    // Signed with the key whose public half options() configures, and with a comment naming 0.2.0
    // for linux-x86_64, so each check in the updater can succeed.
    publish(archive, base64Encode(signBytes(ours_.secret, archive, kReleaseComment)), chunked);
  }

  // What an update that must fail failed with.
  std::string failureOf(Updater& updater) {
    // Returns "installed" on success, so an update that should have failed shows up as a readable
    // mismatch in the substring check.
    try {
      update(updater);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "installed";
  }

  std::string installedVersion() {
    // Runs the program and takes its output, which proves that the build in place works and not
    // merely that files were copied.
    return testing::runProgram(installed_.folder / "tervala-kovra");
  }

  // Checks, then downloads and installs; the events in order.
  std::vector<DownloadEvent> update(Updater& updater) {
    auto offer = run(updater.check());
    // Becomes an exception so that failureOf can tell a missing offer from a refused installation.
    if (!offer)
      throw std::runtime_error("no update offered");
    std::vector<DownloadEvent> events;
    run(updater.downloadAndInstall(*offer, [&](const DownloadEvent& e) { events.push_back(e); }));
    return events;
  }

  testing::TestUpdateServer server_;
  TemporaryFolder folder_;
  // Built from folder_, which therefore has to be declared before it.
  InstallTarget installed_{.folder = folder_.path() / "tervala-kovra"};
  MinisignKeyPair ours_ = generateKeyPair();
  // A second valid pair that no options() configure, used for signatures that are well formed but
  // made by another key.
  MinisignKeyPair theirs_ = generateKeyPair();
};

TEST_F(UpdaterFlow, ASignedNewerBuildIsDownloadedWithItsEventsVerifiedAndInstalled) {
  const std::string archive = testing::buildArchive("0.2.0");
  publishSigned(archive);
  Updater updater(options());

  const auto events = update(updater);

  // Started, at least one Progress, and Finished. The check is an ASSERT because front() and
  // back() below need elements.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(events.front().contentLength, archive.size());
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
  std::uint64_t received = 0;
  // Skips the first and last event. The chunk lengths in between have to add up to the archive's
  // size, whatever way the transport split it.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, DownloadEvent::Kind::Progress);
    received += events[i].chunkLength;
  }
  EXPECT_EQ(received, archive.size());
  EXPECT_EQ(installedVersion(), "0.2.0");
}

TEST_F(UpdaterFlow, AServerWithoutALengthStartsWithAnUnknownTotal) {
  const std::string archive = testing::buildArchive("0.2.0") + std::string();
  // A chunked answer announces no length, so the budget has only the ceiling to count against and
  // the Started event has no total.
  publishSigned(archive, /*chunked=*/true);
  Updater updater(options());

  const auto events = update(updater);

  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_FALSE(events.front().contentLength.has_value());
  EXPECT_EQ(installedVersion(), "0.2.0");
}

TEST_F(UpdaterFlow, OnlyTheGenuineSignatureInstallsEveryOtherLeavesTheRunningBuild) {
  const std::string archive = testing::buildArchive("0.2.0");
  const std::string comment = kReleaseComment;
  const std::string genuine = signBytes(ours_.secret, archive, comment);
  std::string tamperedComment = genuine;
  // 17 is the length of "file:kovra.tar.gz", and the replacement is just as long. Version and
  // platform are unchanged, so checkReleaseComment still accepts the comment, and only the
  // signature over it can reveal the change.
  tamperedComment.replace(tamperedComment.find("file:kovra.tar.gz"), 17, "file:other.tar.gz");
  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    std::string failure;
  };
  std::string tamperedArchive = archive;
  // Flips one bit in the middle. The length stays the same, so the byte budget notices nothing and
  // the signature has to.
  tamperedArchive[tamperedArchive.size() / 2] ^= 0x20;
  // Each row departs from the genuine pair in one respect. The truncated signature is cut before
  // publish encodes it, so the Base64 around it is still valid and the fault lies in the content.
  const std::vector<Case> refused = {
      {"wrong key", archive, signBytes(theirs_.secret, archive, comment), "different key"},
      {"tampered archive", tamperedArchive, genuine, "signature does not verify"},
      {"tampered trusted comment", archive, tamperedComment, "trusted comment"},
      {"legacy, not prehashed", archive,
       signBytes(ours_.secret, archive, comment, SignatureKind::Legacy), "legacy"},
      {"truncated", archive, genuine.substr(0, genuine.size() / 2), "incomplete"},
  };
  for (const auto& c : refused) {
    publish(c.served, base64Encode(c.signature));
    Updater updater(options());
    EXPECT_THAT(failureOf(updater), ::testing::HasSubstr(c.failure)) << c.name;
    EXPECT_EQ(installedVersion(), "0.1.3") << c.name;
    // No staging folder may remain after a refusal, whether it came before or after the download.
    EXPECT_FALSE(fs::exists(stagingFolder(installed_))) << c.name;
  }

  // The unaltered pair goes through with the same fixture, which shows that the refusals above
  // came from the alterations and not from the setup.
  publish(archive, base64Encode(genuine));
  Updater updater(options());
  update(updater);
  EXPECT_EQ(installedVersion(), "0.2.0");
}

// The manifest is not signed: whoever serves it may offer an old, genuinely
// signed build as a newer one. The signed comment and the build itself say no.
TEST_F(UpdaterFlow, AnOlderSignedBuildOfferedAsANewerOneIsRefused) {
  // The archive holds 0.1.0, while publish() still announces 0.2.0 in the manifest.
  const std::string old = testing::buildArchive("0.1.0");
  // The first three comments fail checkReleaseComment, before any archive byte is fetched. The
  // last one claims 0.2.0 for the right platform and is properly signed, so it gets as far as
  // installBuild, where the version found in the build has to match the offered one.
  const struct {
    const char* name;
    std::string comment;
    std::string failure;
  } refused[] = {
      {"signed as what it is", releaseComment("0.1.0", "linux-x86_64", 1, "kovra.tar.gz"),
       "signed as version 0.1.0, not the 0.2.0"},
      {"signed before versions were", "timestamp:1\tfile:kovra.tar.gz", "does not name"},
      {"signed for another platform", releaseComment("0.2.0", "darwin-aarch64", 1, "kovra.tar.gz"),
       "signed for darwin-aarch64"},
      {"signed as the offered version", kReleaseComment, "holds version 0.1.0, not the 0.2.0"},
  };
  for (const auto& c : refused) {
    publish(old, base64Encode(signBytes(ours_.secret, old, c.comment)));
    Updater updater(options());
    EXPECT_THAT(failureOf(updater), ::testing::HasSubstr(c.failure)) << c.name;
    EXPECT_EQ(installedVersion(), "0.1.3") << c.name;
    EXPECT_FALSE(fs::exists(stagingFolder(installed_))) << c.name;
  }
}

TEST_F(UpdaterFlow, TheCheckReadsTheEndpointsAnswer) {
  // One Updater makes all three checks, which shows that an answer does not carry over to the next
  // check.
  Updater updater(options());
  server_.serve(kManifestPath, CannedResponse{.status = 204});
  EXPECT_FALSE(run(updater.check()));

  publishSigned(testing::buildArchive("0.2.0"));
  const auto offer = run(updater.check());
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->version, "0.2.0");
  EXPECT_EQ(offer->body, "- Faster sync");

  // The response handler skips the body of a 503, so the error comes from the status and not from
  // the text "down".
  server_.serve(kManifestPath, CannedResponse{.status = 503, .body = "down"});
  EXPECT_THROW(run(updater.check()), UpdateError);
}

TEST_F(UpdaterFlow, NoFeedConfiguredMeansNoCheckAtAll) {
  UpdaterOptions withoutEndpoint = options();
  withoutEndpoint.endpoint.clear();
  UpdaterOptions withoutKey = options();
  withoutKey.publicKey.clear();
  // An installable offer is waiting on the server, so an empty result cannot be explained by a
  // missing manifest.
  publishSigned(testing::buildArchive("0.2.0"));
  // Either setting alone is enough to switch the check off, as configured() asks for both.
  for (auto& unconfigured : {withoutEndpoint, withoutKey}) {
    Updater updater(unconfigured);
    EXPECT_FALSE(run(updater.check()));
  }
  // Zero requests shows that the check ended before the network, not that it ignored an answer.
  EXPECT_EQ(server_.requests(kManifestPath), 0);
}

TEST_F(UpdaterFlow, RefusesHostileServersWithoutInstallingAnything) {
  const std::string archive = testing::buildArchive("0.2.0");
  const std::string signature = base64Encode(signBytes(ours_.secret, archive, kReleaseComment));
  struct Case {
    const char* name;
    // The closures hold the archive and signature by reference, so the cases must not outlive this
    // test's locals.
    std::function<void()> arrange;
    std::string failure;
    bool releaseBuild = false;
    bool oneByteTooMany = false;
  };
  // The server is shared by all cases, so each arrange publishes a good offer first and then
  // replaces the part it is about. The signatures are genuine throughout, which leaves the
  // address, size or unpacking rule as the one that has to refuse.
  const std::vector<Case> cases = {
      {"a redirect loop",
       [&] {
         publish(archive, signature);
         server_.redirect(kArchivePath, "/loop/a");
         server_.redirect("/loop/a", "/loop/b");
         // Points back to /loop/a, so the hops would never end by themselves; the default
         // maxRedirects of 5 ends them.
         server_.redirect("/loop/b", "/loop/a");
       },
       "redirected too many times"},
      {"a redirect to plain http elsewhere",
       [&] {
         publish(archive, signature);
         // The address in the manifest is acceptable here, so only a check made on each hop can
         // refuse this one. The loopback allowance does not cover this host.
         server_.redirect(kArchivePath, "http://updates.example.com/kovra.tar.gz");
       },
       "only fetched over https"},
      {"a plain http endpoint in a release build", [&] { publish(archive, signature); },
       "only fetched over https", true},
      {"an archive that is missing",
       [&] {
         publish(archive, signature);
         server_.serve(kArchivePath, CannedResponse{.status = 404});
       },
       "answered 404"},
      {"an archive larger than an update may be",
       [&] {
         publish(archive, signature);
         // Chunked, so no length is announced and the ceiling has to act on the bytes as they are
         // counted.
         server_.serve(kArchivePath, CannedResponse{.body = archive, .chunked = true});
       },
       "larger than an update may be", false, true},
      {"a path that climbs out of the build's folder",
       [&] {
         // Holds a working program beside the climbing entry and is signed as it stands, so it
         // passes verification and must be refused while unpacking.
         const std::string climbing = testing::tarGz(
             {{.name = "tervala-kovra", .content = "#!/bin/sh\necho 0.2.0\n", .mode = 0755},
              {.name = "../escaped", .content = "x"}});
         publish(climbing, base64Encode(signBytes(ours_.secret, climbing, kReleaseComment)));
       },
       "outside its folder"},
  };
  for (const auto& c : cases) {
    c.arrange();
    UpdaterOptions chosen = options();
    chosen.fetch.policy.allowLoopbackHttp = !c.releaseBuild;
    // One byte below the real size: the update must fail on the very last byte, which checks the
    // limit exactly.
    if (c.oneByteTooMany)
      chosen.maxArchiveBytes = archive.size() - 1;
    Updater updater(chosen);
    EXPECT_THAT(failureOf(updater), ::testing::HasSubstr(c.failure)) << c.name;
    EXPECT_EQ(installedVersion(), "0.1.3") << c.name;
    // folder_ is the parent of the installed build, so "../escaped" taken from the build's folder
    // would land here.
    EXPECT_FALSE(fs::exists(folder_.path() / "escaped")) << c.name;
  }
}

TEST_F(UpdaterFlow, ASecondInstallWhileOneRunsIsRefusedAndTheFirstCompletes) {
  publishSigned(testing::buildArchive("0.2.0"));
  Updater updater(options());
  const auto offer = run(updater.check());
  ASSERT_TRUE(offer);
  std::function<void(const DownloadEvent&)> ignore = [](const DownloadEvent&) {};
  // Kept as a promise rather than passed to run(), so that it is still unfinished when the second
  // call comes. The test relies on this call having set installing_ by then.
  async::Promise<void> first = async::share(updater.downloadAndInstall(*offer, ignore));
  EXPECT_THROW(run(updater.downloadAndInstall(*offer, ignore)), UpdateError);
  ASSERT_TRUE(async::testing::runUntil([&] { return first.settled(); }, std::chrono::seconds(20)));
  // The refusal must not disturb the first installation, which still has to end without an error.
  EXPECT_NO_THROW(first.result());
  EXPECT_EQ(installedVersion(), "0.2.0");
}

TEST(BodyBudget, RefusesMoreThanAnnouncedMoreThanTheCeilingAndAnEarlyEnd) {
  // 60 + 40 reaches the announced 100 exactly, which is allowed. One more byte makes 101 and
  // throws, although the ceiling of 1000 is far off.
  BodyBudget announced(100, 1000);
  announced.add(60);
  announced.add(40);
  EXPECT_NO_THROW(announced.finish());
  EXPECT_THROW(announced.add(1), UpdateError);

  BodyBudget early(100, 1000);
  // 99 of 100 bytes break no limit while they are added; only finish() can tell that the body
  // ended early.
  early.add(99);
  EXPECT_THROW(early.finish(), UpdateError);

  BodyBudget unknown(std::nullopt, 1000);
  // Without an announced length, exactly 1000 bytes still fit the ceiling and finish() has nothing
  // to compare; byte 1001 throws.
  unknown.add(1000);
  EXPECT_NO_THROW(unknown.finish());
  EXPECT_THROW(unknown.add(1), UpdateError);
}

}  // namespace
}  // namespace kovra::native::updater
