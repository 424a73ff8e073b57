#pragma once

// A private X display for tests that need real windows: starts Xvfb on a free
// display number, points DISPLAY at it while alive, and stops that Xvfb (and
// only it) when done. Throws when Xvfb cannot start.

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace kovra::testing {

class XvfbDisplay {
 public:
  XvfbDisplay() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
      throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0)
      throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // A test that crashes takes its display with it; a display left behind
      // would hold the test's output open and hang the test runner.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() == 1)
        _exit(1);
      close(pipeFds[0]);
      const std::string fd = std::to_string(pipeFds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeFds[1]);
    std::string number;
    pollfd waiting{pipeFds[0], POLLIN, 0};
    while (poll(&waiting, 1, 20'000) > 0) {
      char c;
      if (read(pipeFds[0], &c, 1) != 1 || c == '\n')
        break;
      number += c;
    }
    close(pipeFds[0]);
    if (number.empty()) {
      stop();
      throw std::runtime_error("Xvfb did not start (is it installed? scripts/install-deps)");
    }
    display_ = ":" + number;
    if (const char* previous = getenv("DISPLAY"))
      previousDisplay_ = previous;
    setenv("DISPLAY", display_.c_str(), 1);
  }
  ~XvfbDisplay() {
    if (previousDisplay_)
      setenv("DISPLAY", previousDisplay_->c_str(), 1);
    else
      unsetenv("DISPLAY");
    stop();
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  const std::string& name() const { return display_; }

 private:
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  pid_t pid_ = -1;
  std::string display_;
  std::optional<std::string> previousDisplay_;
};

// WebKitGTK refuses to start its sandbox as root (as CI runs); tests that
// run the real web process allow it to run unsandboxed there, and only there.
inline void allowUnsandboxedWebProcessForRoot() {
  if (geteuid() == 0)
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
}

}  // namespace kovra::testing
