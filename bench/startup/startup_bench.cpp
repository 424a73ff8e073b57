// Process start to first render of the main window, for the application and
// for a bare WebKitGTK window loading a static page, measured in one run:
// cold (a fresh home: no engine caches) and warm (a second start in the same
// home). Prints the medians, their ratios and the application's phases.

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/glib/glib_ptr.h"
#include "tests/support/temp_directory.h"
#include "tests/support/xvfb_display.h"

namespace {

constexpr int kRuns = 5;

using Phases = std::map<std::string, double>;

struct FirstRender {
  double milliseconds = 0;
  Phases phases;  // "startup-phase <name>: <ms>" lines printed before it
};

// Reads "startup-phase <name>: <ms>" into `phases`.
void notePhase(const std::string& line, Phases& phases) {
  static constexpr std::string_view kPrefix = "startup-phase ";
  const auto colon = line.rfind(": ");
  if (line.rfind(kPrefix, 0) != 0 || colon == std::string::npos)
    return;
  phases[line.substr(kPrefix.size(), colon - kPrefix.size())] = std::stod(line.substr(colon + 2));
}

// From spawning `program` with its home in `home` to its "first-render" line, or nothing.
std::optional<FirstRender> timeToFirstRender(const std::string& program,
                                             const std::vector<std::string>& arguments,
                                             const kovra::testing::TempDirectory& home) {
  std::filesystem::create_directories(home.path() / "run");
  std::filesystem::permissions(home.path() / "run", std::filesystem::perms::owner_all);
  char** environment = g_get_environ();
  environment =
      g_environ_setenv(environment, "XDG_CONFIG_HOME", (home.path() / "config").c_str(), TRUE);
  environment =
      g_environ_setenv(environment, "XDG_RUNTIME_DIR", (home.path() / "run").c_str(), TRUE);
  environment =
      g_environ_setenv(environment, "XDG_CACHE_HOME", (home.path() / "cache").c_str(), TRUE);
  environment =
      g_environ_setenv(environment, "XDG_DATA_HOME", (home.path() / "data").c_str(), TRUE);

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

  FirstRender result;
  std::string line;
  for (char c; read(output, &c, 1) == 1;) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line == "first-render")
      break;
    notePhase(line, result.phases);
    line.clear();
  }
  const auto rendered = std::chrono::steady_clock::now();
  close(output);
  int status = 0;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  if (line != "first-render")
    return std::nullopt;
  result.milliseconds = std::chrono::duration<double, std::milli>(rendered - started).count();
  return result;
}

struct Runs {
  std::vector<double> times;
  std::map<std::string, std::vector<double>> phases;
  void add(const std::optional<FirstRender>& run) {
    if (!run)
      return;
    times.push_back(run->milliseconds);
    for (const auto& [name, ms] : run->phases)
      phases[name].push_back(ms);
  }
};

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

  Runs coldApplication, warmApplication, coldBare, warmBare;
  // Alternate, so that both see the same machine load and file system caches.
  for (int run = 0; run < kRuns; ++run) {
    const kovra::testing::TempDirectory applicationHome;
    coldApplication.add(
        timeToFirstRender(KOVRA_APPLICATION, {"--report-first-render"}, applicationHome));
    const kovra::testing::TempDirectory bareHome;
    coldBare.add(timeToFirstRender(KOVRA_BARE_WINDOW, {}, bareHome));
    warmApplication.add(
        timeToFirstRender(KOVRA_APPLICATION, {"--report-first-render"}, applicationHome));
    warmBare.add(timeToFirstRender(KOVRA_BARE_WINDOW, {}, bareHome));
  }
  for (const Runs* runs : {&coldApplication, &warmApplication, &coldBare, &warmBare}) {
    if (runs->times.empty()) {
      std::fprintf(stderr, "startup: a program did not report its first render\n");
      return 1;
    }
  }
  for (const auto& [kind, application, bare] : {std::tuple{"cold", &coldApplication, &coldBare},
                                                std::tuple{"warm", &warmApplication, &warmBare}}) {
    const double app = median(application->times);
    const double baseline = median(bare->times);
    std::printf("startup_%s_first_render_application: %.1f ms\n", kind, app);
    std::printf("startup_%s_first_render_bare_webkit: %.1f ms\n", kind, baseline);
    std::printf("startup_%s_first_render_ratio: %.2f x\n", kind, app / baseline);
    // Time since the application's run began, in the order reached; the rest
    // is loading the program.
    std::vector<std::pair<double, std::string>> phases;
    for (const auto& [phase, times] : application->phases)
      phases.emplace_back(median(times), phase);
    std::sort(phases.begin(), phases.end());
    for (const auto& [ms, phase] : phases)
      std::printf("startup_%s_phase_%s: %.1f ms\n", kind, phase.c_str(), ms);
  }
  return 0;
}
