/*
 * Picks the account PostgreSQL is to run as, and runs programs and checks directories as that
 * account. The caller's own account is used unless the caller is root; then switchesUser is set,
 * and the other functions change user or owner only under that flag. runCommand and canUse switch
 * identity in a forked child, because giving up root cannot be undone and the parent must keep its
 * rights. handOver works in the parent, which needs those rights for chown.
 */
#include "local-backend/instance/service_account.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kovra::localbackend {
namespace {

// In the child after fork: become `account`; returns false when that failed.
bool becomeAccount(const ServiceAccount& account) {
  if (!account.switchesUser)
    return true;
  // The order matters: setgroups and setgid need root's rights, so setuid comes last. Clearing the
  // supplementary groups keeps the child from holding on to root's.
  return setgroups(0, nullptr) == 0 && setgid(account.gid) == 0 && setuid(account.uid) == 0;
}

}  // namespace

ServiceAccount serviceAccount() {
  ServiceAccount account;
  if (geteuid() != 0) {
    account.uid = geteuid();
    account.gid = getegid();
    const passwd* entry = getpwuid(account.uid);
    // A uid without a passwd entry, as happens in containers, is named by its number.
    account.name = entry ? entry->pw_name : std::to_string(account.uid);
    return account;
  }
  for (const char* candidate : {"postgres", "nobody"}) {
    if (const passwd* entry = getpwnam(candidate)) {
      account.name = entry->pw_name;
      account.uid = entry->pw_uid;
      account.gid = entry->pw_gid;
      account.switchesUser = true;
      return account;
    }
  }
  throw std::runtime_error(
      "running as root, but neither the \"postgres\" nor the \"nobody\" account exists to run "
      "PostgreSQL; install postgresql-15 (scripts/install-deps)");
}

CommandResult runCommand(const ServiceAccount& account, const std::vector<std::string>& argv,
                         const std::filesystem::path& directory) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  const pid_t child = fork();
  if (child < 0)
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    // A program that reads its input sees end of file instead of waiting on the caller's terminal.
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0)
      dup2(devNull, STDIN_FILENO);
    if (!becomeAccount(account)) {
      std::fprintf(stderr, "could not switch to the account %s\n", account.name.c_str());
      // 126 for a failed preparation and 127 for a failed exec follow the shell's convention.
      // _exit skips the exit handlers and buffered output that fork copied from the parent.
      _exit(126);
    }
    // Done after the switch, so it is the account itself that must be able to enter the directory.
    if (chdir(directory.c_str()) != 0) {
      std::fprintf(stderr, "could not enter %s\n", directory.c_str());
      _exit(126);
    }
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> args;
    for (const auto& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path, and the array must end in a null
    // pointer.
    execv(args[0], args.data());
    std::fprintf(stderr, "could not run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  // While the parent still held the write end, read would never report end of file.
  close(pipeEnds[1]);
  CommandResult result;
  char buffer[4096];
  ssize_t count = 0;
  // The pipe is drained before waitpid: a child with more output than the pipe holds would
  // otherwise block and never exit. The loop ends only when no process holds the write end,
  // background children included.
  while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
    if (count > 0)
      result.output.append(buffer, static_cast<std::size_t>(count));
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal is reported the shell's way: SIGKILL, number 9, gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool canUse(const ServiceAccount& account, const std::filesystem::path& directory) {
  if (!account.switchesUser)
    return access(directory.c_str(), R_OK | W_OK | X_OK) == 0;
  // access tests the real user, and root would pass almost anywhere, so a child that has become
  // the account asks instead.
  const pid_t child = fork();
  if (child < 0)
    return false;
  if (child == 0) {
    if (!becomeAccount(account))
      _exit(1);
    _exit(access(directory.c_str(), R_OK | W_OK | X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void handOver(const ServiceAccount& account, const std::filesystem::path& path, mode_t mode) {
  if (account.switchesUser && chown(path.c_str(), account.uid, account.gid) != 0) {
    throw std::runtime_error("could not hand " + path.string() + " to " + account.name + ": " +
                             std::strerror(errno));
  }
  if (chmod(path.c_str(), mode) != 0) {
    throw std::runtime_error("could not set the mode of " + path.string() + ": " +
                             std::strerror(errno));
  }
}

}  // namespace kovra::localbackend
