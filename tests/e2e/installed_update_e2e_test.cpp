// The real program updating itself. An installed build of this release runs
// in a process of its own under a private X display, against the local
// backend; the trainer's keys come through XTest. Signed in, it is offered a
// newer build by a local feed: a tampered archive is refused and the program
// keeps running as it was; the archive as signed installs, and the program
// restarts into the newer release.

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/async/testing/run_until.h"
#include "base/glib/glib_ptr.h"
#include "local-backend/tests/test_backend.h"
#include "native/services/updater/build_install.h"
#include "native/services/updater/minisign.h"
#include "native/services/updater/minisign_signer.h"
#include "native/services/updater/release_comment.h"
#include "native/services/updater/test_archive.h"
#include "native/services/updater/test_update_server.h"
#include "native/services/updater/update_manifest.h"
#include "tests/support/temp_directory.h"
#include "tests/support/x_keyboard.h"
#include "tests/support/xvfb_display.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;
namespace fs = std::filesystem;
namespace upd = native::updater;
namespace lb = localbackend::testing;

constexpr const char* kManifestPath = "/updates/kovra-desktop/latest.json";
constexpr const char* kArchivePath = "/builds/tervala-kovra-next.tar.gz";

// The program without its debugging sections: what a release ships.
std::string strippedProgram(const fs::path& program, const fs::path& scratch) {
  const fs::path out = scratch / "stripped";
  upd::testing::runProgram("/usr/bin/strip",
                           {"--strip-debug", "-o", out.string(), program.string()});
  return upd::testing::readFile(out);
}

ino_t inodeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class InstalledUpdate : public ::testing::Test {
 protected:
  InstalledUpdate() {
    testing::allowUnsandboxedWebProcessForRoot();
    fs::create_directories(installed_);
    upd::testing::writeFile(installed_ / "tervala-kovra",
                            strippedProgram(KOVRA_APPLICATION, scratch_.path()));
    fs::permissions(installed_ / "tervala-kovra", fs::perms::owner_all, fs::perm_options::add);
    upd::testing::writeFile(installed_ / upd::kBuildMarker, "");
    nextProgram_ = upd::testing::readFile(KOVRA_NEXT_APPLICATION);
  }
  ~InstalledUpdate() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

  // Offers the newer build; `tamper` flips one byte after signing.
  void publish(bool tamper) {
    std::string archive = upd::testing::tarGz({
        {.name = "tervala-kovra", .content = nextProgram_, .mode = 0755},
        {.name = upd::kBuildMarker, .content = KOVRA_NEXT_VERSION "\n"},
    });
    const std::string signature = upd::base64Encode(
        upd::signBytes(key_.secret, archive,
                       upd::releaseComment(KOVRA_NEXT_VERSION, upd::platformKey(), 1790000000,
                                           "tervala-kovra-" KOVRA_NEXT_VERSION ".tar.gz")));
    if (tamper)
      archive[archive.size() / 2] ^= 0x01;
    server_.offerBuild(kManifestPath, kArchivePath,
                       {.version = KOVRA_NEXT_VERSION,
                        .notes = "- Set types in the routine builder",
                        .platform = upd::platformKey(),
                        .archive = archive,
                        .signature = signature});
  }

  // Starts the installed program with a private home, the local backend and
  // the local feed; what it prints goes to a file.
  void start() {
    const auto& backend = lb::TestInstance::get();
    const fs::path home = home_.path();
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    char** environment = g_get_environ();
    const std::vector<std::pair<const char*, std::string>> settings = {
        {"XDG_CONFIG_HOME", home / "config"},
        {"XDG_RUNTIME_DIR", home / "run"},
        {"XDG_CACHE_HOME", home / "cache"},
        {"XDG_DATA_HOME", home / "data"},
        {"KOVRA_BACKEND_URL", backend.url},
        {"KOVRA_BACKEND_ANON_KEY", backend.anonKey},
        {"KOVRA_UPDATE_ENDPOINT", server_.url(kManifestPath)},
        {"KOVRA_UPDATE_PUBLIC_KEY", upd::publicKeySetting(key_.publicKey)},
    };
    for (const auto& [name, value] : settings)
      environment = g_environ_setenv(environment, name, value.c_str(), TRUE);
    std::string program = (installed_ / "tervala-kovra").string();
    char* argv[] = {program.data(), nullptr};
    const int output = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    glib::ErrorOut error;
    const bool started =
        g_spawn_async_with_fds(nullptr, argv, environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                               nullptr, &pid_, -1, output, output, error.out());
    ::close(output);
    g_strfreev(environment);
    ASSERT_TRUE(started) << error.message();
  }

  std::string printed() const {
    std::ifstream file(log_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  ino_t runningProgram() const { return inodeOf("/proc/" + std::to_string(pid_) + "/exe"); }
  std::string installedVersion() const {
    return upd::testing::runProgram(installed_ / "tervala-kovra", {"--version"});
  }

  // Presses `key` until `done` holds: the real program cannot tell the test
  // when the control the key is for has been painted and focused. A press
  // that comes too early meets no focused control and does nothing.
  bool pressUntil(testing::XKeyboard& keys, const char* key, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      runFor(2s);
      keys.press(key);
      if (runUntil(done, 10s))
        return true;
    }
    return false;
  }

  // The e-mail form from the keyboard: Apple, Google, then the e-mail field.
  void signIn(testing::XKeyboard& keys) {
    keys.pointAt(600, 400);
    for (int i = 0; i < 3; ++i)
      keys.press("Tab");
    runFor(300ms);
    keys.type(lb::kTrainerEmail);
    keys.press("Tab");
    keys.type(lb::TestInstance::get().demoPassword);
    keys.press("Return");
  }

  testing::XvfbDisplay display_;
  upd::testing::TestUpdateServer server_;
  testing::TempDirectory scratch_;
  testing::TempDirectory home_;
  fs::path installed_ = scratch_.path() / "tervala-kovra";
  fs::path log_ = scratch_.path() / "printed.txt";
  upd::MinisignKeyPair key_ = upd::generateKeyPair();
  std::string nextProgram_;
  GPid pid_ = 0;
};

TEST_F(InstalledUpdate, ATamperedBuildIsRefusedAndTheSignedOneInstallsAndRestartsIntoIt) {
  ASSERT_EQ(installedVersion(), "Tervala Kovra " KOVRA_VERSION);
  publish(/*tamper=*/true);
  start();
  testing::XKeyboard keys;
  ASSERT_TRUE(runUntil([&] { return keys.coloursOnScreen() > 10; }, 60s))
      << "the sign-in page was never painted\n"
      << printed();
  runFor(1s);
  signIn(keys);
  ASSERT_TRUE(runUntil([&] { return printed().find("sync completed") != std::string::npos; }, 60s))
      << "the trainer was not signed in\n"
      << printed();

  // Signed in, the frame checks the feed and offers the newer build with
  // "Install" focused.
  ASSERT_TRUE(runUntil([&] { return server_.requests(kManifestPath) > 0; }, 30s)) << printed();
  const ino_t before = runningProgram();
  ASSERT_TRUE(pressUntil(keys, "Return", [&] { return server_.requests(kArchivePath) == 1; }))
      << printed();
  runFor(3s);
  EXPECT_TRUE(running());
  EXPECT_EQ(runningProgram(), before);
  EXPECT_EQ(installedVersion(), "Tervala Kovra " KOVRA_VERSION);
  EXPECT_FALSE(fs::exists(upd::stagingFolder({.folder = installed_})));

  // The feed now sends the archive as it was signed; Retry (focused) installs it.
  publish(/*tamper=*/false);
  ASSERT_TRUE(pressUntil(keys, "Return", [&] { return server_.requests(kArchivePath) == 2; }))
      << printed();
  ASSERT_TRUE(runUntil(
      [&] {
        const ino_t now = runningProgram();
        return now != before && now == inodeOf(installed_ / "tervala-kovra");
      },
      60s))
      << "the program did not restart into the installed build\n"
      << printed();
  EXPECT_TRUE(running());
  EXPECT_EQ(installedVersion(), "Tervala Kovra " KOVRA_NEXT_VERSION);
}

}  // namespace
}  // namespace kovra
