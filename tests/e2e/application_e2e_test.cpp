// The real program under a private X display.

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/glib/glib_ptr.h"
#include "native/instance_lock.h"
#include "tests/support/temp_directory.h"
#include "tests/support/xvfb_display.h"

// Last: Xlib's names (Window, Status, None) must not reach the headers above.
#include <X11/Xlib.h>

namespace kovra {
namespace {

// The status stays -1 when the program could not be started or was ended by a signal, so it
// matches none of the statuses the tests expect (0, 1 and 101).
struct Finished {
  int exitStatus = -1;
  std::string standardError;
};

constexpr const char* kCallback = "com.brindlework.tervala.kovra.desktop://auth/callback?code=42";

// The program's command line and an environment with a private home.
struct Invocation {
  std::vector<std::string> argv;
  // Points into the strings of `argv`, so `argv` must not change once this is filled: a
  // reallocation would leave the pointers dangling. A copied object would point into the first
  // one's strings, one reason copying is deleted.
  std::vector<char*> rawArgv;
  char** environment = nullptr;

  Invocation(const std::vector<std::string>& arguments, const std::filesystem::path& home) {
    argv.push_back(KOVRA_APPLICATION);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    for (auto& argument : argv)
      rawArgv.push_back(argument.data());
    // GLib finds the end of the argument list by this null pointer.
    rawArgv.push_back(nullptr);
    // The runtime directory must exist and be open to its owner alone under the XDG rules. The
    // other three directories are only named here, not created.
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    // A copy of the test process's environment, so the variables set below reach only the child,
    // while DISPLAY is passed on as it stands at this moment. Each g_environ_setenv call takes
    // over the list and may move it, hence the reassignment.
    environment = g_get_environ();
    environment = g_environ_setenv(environment, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
    environment = g_environ_setenv(environment, "XDG_RUNTIME_DIR", (home / "run").c_str(), TRUE);
    environment = g_environ_setenv(environment, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
    environment = g_environ_setenv(environment, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
  }
  ~Invocation() { g_strfreev(environment); }
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;
};

// Runs the application with `arguments` and a private home until it ends.
Finished runApplication(const std::vector<std::string>& arguments,
                        const std::filesystem::path& home) {
  Invocation invocation(arguments, home);
  auto& rawArgv = invocation.rawArgv;
  char** environment = invocation.environment;

  Finished finished;
  glib::GCharPtr standardError;
  gchar* rawError = nullptr;
  int waitStatus = 0;
  glib::ErrorOut error;
  // Blocks until the child ends, so the arguments must make the program finish by itself or the
  // test must count on it being turned away. Standard output is dropped; standard error is
  // collected for the failure messages.
  const bool ran = g_spawn_sync(nullptr, rawArgv.data(), environment, G_SPAWN_STDOUT_TO_DEV_NULL,
                                nullptr, nullptr, nullptr, &rawError, &waitStatus, error.out());
  // Takes ownership before the result is checked, so the text is freed on both paths.
  standardError.reset(rawError);
  if (!ran) {
    // ASSERT_* needs a function returning void; this records the failure and the caller gets the
    // default status of -1.
    ADD_FAILURE() << "cannot start " << KOVRA_APPLICATION << ": " << error.message();
    return finished;
  }
  finished.standardError = standardError ? standardError.get() : "";
  // The wait status packs the exit code together with signal information; the code is only
  // meaningful after a normal exit.
  if (WIFEXITED(waitStatus))
    finished.exitStatus = WEXITSTATUS(waitStatus);
  return finished;
}

TEST(Application, StartsRendersItsMainWindowAndWritesAScreenshot) {
  testing::allowUnsandboxedWebProcessForRoot();
  testing::XvfbDisplay display;
  testing::TempDirectory home;
  const auto screenshot = home.path() / "main.png";

  const Finished finished = runApplication({"--screenshot", screenshot.string()}, home.path());
  ASSERT_EQ(finished.exitStatus, 0) << finished.standardError;

  cairo_surface_t* image = cairo_image_surface_create_from_png(screenshot.c_str());
  // Cairo reports an unreadable or absent file through the surface's status, not through a null
  // pointer.
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), 1200);
  EXPECT_EQ(cairo_image_surface_get_height(image), 800);
  // Rendered content has more than one colour: the background and text at least.
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* pixels = cairo_image_surface_get_data(image);
  std::set<std::uint32_t> colours;
  // Every fourth pixel of every fourth row is enough: at 1200 by 800 that is 300 times 200, or
  // 60,000 samples. The stride counts bytes, so the row offset is added before the cast to 32-bit
  // pixels.
  for (int y = 0; y < cairo_image_surface_get_height(image); y += 4) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + y * stride);
    for (int x = 0; x < cairo_image_surface_get_width(image); x += 4)
      colours.insert(row[x]);
  }
  // The pixels belong to the surface and are gone after this; the set holds copies of the values.
  cairo_surface_destroy(image);
  EXPECT_GT(colours.size(), 10u);
}

TEST(Application, WithoutADisplayStartUpFailsWithStatus101AndSaysWhy) {
  testing::TempDirectory home;
  const char* display = getenv("DISPLAY");
  // Copied because the pointer from getenv may not outlive the unsetenv below.
  const std::string previous = display ? display : "";
  unsetenv("DISPLAY");
  const Finished finished = runApplication({}, home.path());
  // Restored before the expectations, so later tests in this process find the display they had.
  if (!previous.empty())
    setenv("DISPLAY", previous.c_str(), 1);
  EXPECT_EQ(finished.exitStatus, 101);
  EXPECT_NE(
      finished.standardError.find("error while running the application: cannot open a display"),
      std::string::npos)
      << finished.standardError;
}

// The program started in the background with a private home, until the
// test ends; it listens for other launches once `listening()`.
class RunningInstance {
 public:
  explicit RunningInstance(const std::filesystem::path& home) : invocation_({}, home) {
    // Leaving the child unreaped lets `stillRunning()` and the destructor call waitpid on it. A
    // failed start is not reported here: `listening()` then stays false, which the tests assert
    // first.
    spawned_ = g_spawn_async(
        nullptr, invocation_.rawArgv.data(), invocation_.environment,
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                 G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, &pid_, nullptr);
    const auto socket = home / "run" / "com.brindlework.tervala.kovra.desktop" / "deep-link.sock";
    // Polls for the socket file 600 times at 0.1 s, about a minute at most.
    for (int waited = 0; spawned_ && waited < 600 && !std::filesystem::exists(socket); ++waited)
      g_usleep(100'000);
    listening_ = std::filesystem::exists(socket);
  }
  ~RunningInstance() {
    if (!spawned_)
      return;
    int status = 0;
    kill(pid_, SIGTERM);
    // Waits for the process to be gone, so it no longer uses the home and the display when the
    // test tears those down.
    waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
  }
  RunningInstance(const RunningInstance&) = delete;
  RunningInstance& operator=(const RunningInstance&) = delete;

  bool listening() const { return listening_; }
  bool stillRunning() const {
    int status = 0;
    // With WNOHANG the call returns at once, giving 0 while the child has not ended.
    return waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  Invocation invocation_;
  GPid pid_ = 0;
  bool spawned_ = false;
  bool listening_ = false;
};

TEST(Application, AnAddressGoesToTheRunningInstanceAndTheSecondProcessEnds) {
  testing::allowUnsandboxedWebProcessForRoot();
  testing::XvfbDisplay display;
  testing::TempDirectory home;
  // Declared after the display and the home, so it is destroyed before them. Both launches share
  // this home, and so the runtime directory in which the socket lies.
  const RunningInstance first(home.path());
  ASSERT_TRUE(first.listening()) << "the first instance never listened";

  // The second process opens no window: it hands the address over and ends.
  const Finished second = runApplication({kCallback}, home.path());
  EXPECT_EQ(second.exitStatus, 0) << second.standardError;
  EXPECT_TRUE(first.stillRunning());
}

// The top-level windows of the display, bottom to top.
std::vector<Window> stackedWindows(Display* display) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> windows;
  // The server lists children from bottom to top, so `back()` of the result is the topmost window.
  // Those not viewable are left out, as they cover nothing.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        windows.push_back(children[i]);
    }
    XFree(children);
  }
  return windows;
}

TEST(Application, APlainSecondLaunchBringsTheRunningWindowForwardAndEnds) {
  testing::allowUnsandboxedWebProcessForRoot();
  testing::XvfbDisplay display;
  testing::TempDirectory home;
  const RunningInstance first(home.path());
  ASSERT_TRUE(first.listening()) << "the first instance never listened";

  // Another program's window over the application's, as after switching away.
  const std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
  ASSERT_NE(x, nullptr);
  // The instance listens before its window is shown: that comes first.
  for (int waited = 0; waited < 300 && stackedWindows(x.get()).empty(); ++waited)
    g_usleep(100'000);
  // Also guards the `back()` calls below, which need a non-empty list.
  ASSERT_FALSE(stackedWindows(x.get()).empty()) << "the first instance showed no window";
  // At 1280 by 1024 from the corner, it is larger than the 1200 by 800 main window.
  const Window other =
      XCreateSimpleWindow(x.get(), DefaultRootWindow(x.get()), 0, 0, 1280, 1024, 0, 0, 0);
  XMapRaised(x.get(), other);
  // Sends the buffered requests and waits until the server has handled them.
  XSync(x.get(), False);
  for (int waited = 0; waited < 50 && stackedWindows(x.get()).back() != other; ++waited)
    g_usleep(100'000);
  ASSERT_EQ(stackedWindows(x.get()).back(), other);

  const Finished second = runApplication({}, home.path());
  EXPECT_EQ(second.exitStatus, 0) << second.standardError;
  EXPECT_TRUE(first.stillRunning());
  // The second process may end before the first has raised its window, so the order is polled for
  // up to about 10 s.
  for (int waited = 0; waited < 100 && stackedWindows(x.get()).back() == other; ++waited)
    g_usleep(100'000);
  EXPECT_NE(stackedWindows(x.get()).back(), other) << "the running window stayed behind";
  XDestroyWindow(x.get(), other);
}

// A process that holds the installation but is not listening yet (one that
// is starting): a launch waits for it, then ends without opening the database.
TEST(Application, ALaunchNeverOpensTheDatabaseAnotherProcessHolds) {
  testing::allowUnsandboxedWebProcessForRoot();
  testing::XvfbDisplay display;
  testing::TempDirectory home;
  const auto installation = home.path() / "config" / "com.brindlework.tervala.kovra.desktop";
  // The test process itself holds the lock until `held` goes out of scope at the end of the test,
  // and nothing listens on a socket in this home.
  const auto held = native::InstanceLock::acquire(installation / "instance.lock");
  ASSERT_TRUE(held.has_value());

  const Finished second = runApplication({}, home.path());
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_NE(second.standardError.find("Tervala Kovra is already running for this user."),
            std::string::npos)
      << second.standardError;
  // The home started empty, so a database file here could only come from the launch that was
  // turned away.
  EXPECT_FALSE(std::filesystem::exists(installation / "vantelo.db"));
}

TEST(Application, WithNoInstanceRunningAnAddressStartsTheApplication) {
  testing::allowUnsandboxedWebProcessForRoot();
  testing::XvfbDisplay display;
  testing::TempDirectory home;
  const auto screenshot = home.path() / "main.png";
  // The screenshot argument makes the program end by itself, which `runApplication` relies on when
  // no other instance takes the address.
  const Finished finished =
      runApplication({kCallback, "--screenshot", screenshot.string()}, home.path());
  EXPECT_EQ(finished.exitStatus, 0) << finished.standardError;
  EXPECT_TRUE(std::filesystem::exists(screenshot));
}

}  // namespace
}  // namespace kovra
