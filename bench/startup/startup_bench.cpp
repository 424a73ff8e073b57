// Process start to first render of the main window, for the application and
// for a bare WebKitGTK window loading a static page, measured in one run.
// Prints the medians and their ratio.

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/glib/glib_ptr.h"
#include "tests/support/temp_directory.h"
#include "tests/support/xvfb_display.h"

namespace {

constexpr int kRuns = 5;

// Milliseconds from spawning `program` to its "first-render" line, or nothing.
std::optional<double> timeToFirstRender(const std::string& program,
                                        const std::vector<std::string>& arguments) {
  kovra::testing::TempDirectory home;
  std::filesystem::create_directories(home.path() / "run");
  std::filesystem::permissions(home.path() / "run", std::filesystem::perms::owner_all);
  char** environment = g_get_environ();
  environment =
      g_environ_setenv(environment, "XDG_CONFIG_HOME", (home.path() / "config").c_str(), TRUE);
  environment =
      g_environ_setenv(environment, "XDG_RUNTIME_DIR", (home.path() / "run").c_str(), TRUE);
  environment =
      g_environ_setenv(environment, "XDG_CACHE_HOME", (home.path() / "cache").c_str(), TRUE);

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> rawArgv;
  for (auto& argument : argv)
    rawArgv.push_back(argument.data());
  rawArgv.push_back(nullptr);

  const auto started = std::chrono::steady_clock::now();
  GPid pid = 0;
  int output = -1;
  const bool spawned = g_spawn_async_with_pipes(
      nullptr, rawArgv.data(), environment,
      static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
      nullptr, &pid, nullptr, &output, nullptr, nullptr);
  g_strfreev(environment);
  if (!spawned)
    return std::nullopt;

  std::string line;
  char c;
  while (read(output, &c, 1) == 1 && c != '\n')
    line += c;
  const auto rendered = std::chrono::steady_clock::now();
  close(output);
  int status = 0;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  if (line != "first-render")
    return std::nullopt;
  return std::chrono::duration<double, std::milli>(rendered - started).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  kovra::testing::allowUnsandboxedWebProcessForRoot();
  std::unique_ptr<kovra::testing::XvfbDisplay> display;
  if (!g_getenv("DISPLAY"))
    display = std::make_unique<kovra::testing::XvfbDisplay>();

  std::vector<double> application;
  std::vector<double> bare;
  // Alternate, so that both see the same machine load and warm caches.
  for (int run = 0; run < kRuns; ++run) {
    if (auto ms = timeToFirstRender(KOVRA_APPLICATION, {"--report-first-render"}))
      application.push_back(*ms);
    if (auto ms = timeToFirstRender(KOVRA_BARE_WINDOW, {}))
      bare.push_back(*ms);
  }
  if (application.empty() || bare.empty()) {
    std::fprintf(stderr, "startup: a program did not report its first render\n");
    return 1;
  }
  const double app = median(application);
  const double baseline = median(bare);
  std::printf("startup_first_render_application: %.1f ms\n", app);
  std::printf("startup_first_render_bare_webkit: %.1f ms\n", baseline);
  std::printf("startup_first_render_ratio: %.2f x\n", app / baseline);
  return 0;
}
