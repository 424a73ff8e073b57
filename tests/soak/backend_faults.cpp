/*
 * Makes the local test backend misbehave on request and restarts its server process. Faults are
 * armed and cleared over HTTP through one helper, which adds the control secret and throws on an
 * answer outside 200 to 299. The restart works from the instance's record on disk, a signal and
 * the backend's own start command.
 */
#include "tests/soak/backend_faults.h"

#include <glib.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "base/glib/glib_ptr.h"
#include "local-backend/tests/test_backend.h"

namespace kovra::soak {
namespace {

namespace lb = localbackend::testing;

void control(const std::string& method, const std::string& path, const nlohmann::json& body) {
  lb::BackendClient client;
  const auto reply = client.request(method, "/_kovra/" + path, body.dump(),
                                    {{"X-Kovra-Control", lb::TestInstance::get().controlSecret}});
  if (reply.status < 200 || reply.status >= 300)
    throw std::runtime_error("control " + path + " answered " + std::to_string(reply.status));
}

nlohmann::json instanceState() {
  std::ifstream file(std::string(KOVRA_TEST_INSTANCE_DIR) + "/instance.json");
  return nlohmann::json::parse(file);
}

bool alive(pid_t pid) {
  // Signal 0 only asks whether the process can be signalled. The check for a positive pid matters
  // because kill() takes 0 and negative numbers as process groups.
  return pid > 0 && kill(pid, 0) == 0;
}

}  // namespace

void armFailure(const FailureFault& fault) {
  nlohmann::json body{{"path", fault.path}, {"count", fault.count}, {"status", fault.status}};
  if (fault.method)
    body["method"] = *fault.method;
  if (fault.code)
    body["code"] = *fault.code;
  if (fault.message)
    body["message"] = *fault.message;
  control("POST", "faults/fail", body);
}

void delayAnswers(const std::string& path, int milliseconds) {
  control("POST", "faults/delay", {{"path", path}, {"ms", milliseconds}});
}

void clearFaults() {
  control("DELETE", "faults", nlohmann::json::object());
}

void restartBackendServer() {
  const nlohmann::json state = instanceState();
  const auto pid = static_cast<pid_t>(state.value("server_pid", state.value("serverPid", 0)));
  const int port = state.value("port", 0);
  // Checked before the signal is sent, so an incomplete record throws while the old server is
  // still running.
  if (port <= 0)
    throw std::runtime_error("the test instance has no port on record");
  if (alive(pid)) {
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the old process to go, as the new one is given the same port. It looks every 20 ms
    // for up to 20 seconds, then the start is tried either way.
    while (alive(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string portText = std::to_string(port);
  const char* argv[] = {KOVRA_LOCAL_BACKEND_EXECUTABLE,
                        "start",
                        "--data-dir",
                        KOVRA_TEST_INSTANCE_DIR,
                        "--port",
                        portText.c_str(),
                        nullptr};
  gint status = 0;
  glib::ErrorOut error;
  // Blocks until the start command exits. A false result means it could not be launched; a command
  // that ran and failed shows in the wait status.
  const bool ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                   nullptr, nullptr, nullptr, &status, error.out());
  if (!ran)
    throw std::runtime_error("could not run the local backend: " + error.message());
  if (!g_spawn_check_wait_status(status, nullptr))
    throw std::runtime_error("the local backend did not start again");
}

}  // namespace kovra::soak
