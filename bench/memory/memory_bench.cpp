// Resident memory of the application with one window, and with a routine and
// a client in windows of their own, against a bare WebKitGTK window showing a
// static page, measured in the same run. Counts the program and the engine's
// processes it started.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/common/backend_instance.h"
#include "bench/memory/process_memory.h"
#include "tests/e2e/app_in_a_real_window.h"
#include "ui/windows/window_functions.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;

// Memory settles a while after the first paint (caches, the first sync).
constexpr auto kSettle = 5s;

void print(const char* name, const bench::ProcessMemory& memory) {
  std::printf("memory_%s_rss: %.1f MB\n", name, memory.residentKiB / 1024.0);
  std::printf("memory_%s_pss: %.1f MB\n", name, memory.proportionalKiB / 1024.0);
  std::printf("memory_%s_processes: %d count\n", name, memory.processes);
  // Which process holds what, for finding where a difference lies.
  for (const auto& process : memory.each)
    std::fprintf(stderr, "%s: %s %.1f MB resident, %.1f MB proportional\n", name,
                 process.name.c_str(), process.residentKiB / 1024.0,
                 process.proportionalKiB / 1024.0);
}

// The bare window, held open until its standard input closes; painting
// directly, as the application does without a GPU, when `composites` is false.
std::optional<bench::ProcessMemory> bareWindowMemory(bool composites) {
  int input[2];
  int output[2];
  if (pipe(input) != 0 || pipe(output) != 0)
    return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    close(input[1]);
    close(output[0]);
    if (!composites)
      setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    execl(KOVRA_BARE_WINDOW, KOVRA_BARE_WINDOW, "--hold", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  std::string line;
  char c;
  while (read(output[0], &c, 1) == 1 && c != '\n')
    line += c;
  std::optional<bench::ProcessMemory> memory;
  if (line == "first-render") {
    runFor(kSettle);
    memory = bench::webkitProcessTreeMemory(pid);
  }
  close(input[1]);
  close(output[0]);
  waitpid(pid, nullptr, 0);
  return memory;
}

class MemoryBench : public testing::AppInARealWindow {};

TEST_F(MemoryBench, OneAndThreeWindowsAgainstABareWindow) {
  const auto bare = bareWindowMemory(true);
  const auto bareDirect = bareWindowMemory(false);
  ASSERT_TRUE(bare && bareDirect) << "the bare window did not paint";

  ASSERT_TRUE(app_.waitForFirstPaint());
  signInAsTheDemoTrainer();
  ASSERT_TRUE(waitForTheStores());
  runFor(kSettle);
  const auto one = bench::webkitProcessTreeMemory(getpid());

  const std::string routineId = view_->stores().routines.state().routines.front().id;
  const std::string clientId = view_->stores().clients.state().clients.front().client_id;
  ui::windows::openRoutineWindow(window().native(), routineId);
  ui::windows::openClientWindow(window().native(), clientId);
  ASSERT_TRUE(runUntil(
      [&] {
        auto* routine = app_.interface("routine-" + routineId);
        auto* client = app_.interface("client-" + clientId);
        return routine && client && routine->lastTree() && client->lastTree();
      },
      60s));
  runFor(kSettle);
  const auto three = bench::webkitProcessTreeMemory(getpid());

  print("bare_window", *bare);
  print("bare_window_painting_directly", *bareDirect);
  print("one_window", one);
  print("three_windows", three);
  std::printf("memory_one_window_ratio_rss: %.2f x\n",
              static_cast<double>(one.residentKiB) / bare->residentKiB);
  std::printf("memory_one_window_ratio_to_bare_painting_directly_rss: %.2f x\n",
              static_cast<double>(one.residentKiB) / bareDirect->residentKiB);
  std::printf("memory_one_window_ratio_pss: %.2f x\n",
              static_cast<double>(one.proportionalKiB) / bare->proportionalKiB);
  std::printf("memory_each_further_window_pss: %.1f MB\n",
              (three.proportionalKiB - one.proportionalKiB) / 2 / 1024.0);
}

}  // namespace
}  // namespace kovra

int main(int argc, char** argv) {
  const kovra::bench::BackendInstance backend(KOVRA_LOCAL_BACKEND_BINARY, KOVRA_TEST_INSTANCE_DIR);
  if (!backend.started()) {
    std::fprintf(stderr, "the local backend did not start\n");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
