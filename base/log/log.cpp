/*
 * Sends a line to the installed sink, or to standard error when there is none. The public
 * functions add a level and meet in write, which shares one mutex with ScopedSink.
 */
#include "base/log/log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace kovra::log {
namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

Sink& currentSink() {
  static Sink sink;
  return sink;
}

void write(Level level, std::string_view line) {
  std::lock_guard lock(sinkMutex());
  // The sink runs with the mutex held, and that mutex is not recursive, so a sink must not log.
  if (currentSink()) {
    currentSink()(level, line);
    return;
  }
  // A string_view need not end in a zero byte, so the length is passed as the precision.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace

void info(std::string_view line) {
  write(Level::Info, line);
}
void warn(std::string_view line) {
  write(Level::Warn, line);
}
void error(std::string_view line) {
  write(Level::Error, line);
}

std::string describe(const std::exception_ptr& failure) {
  if (!failure)
    return "unknown error";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void error(std::string_view prefix, const std::exception_ptr& failure) {
  error(std::string(prefix) + " " + describe(failure));
}

void warn(std::string_view prefix, const std::exception_ptr& failure) {
  warn(std::string(prefix) + " " + describe(failure));
}

ScopedSink::ScopedSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  previous_ = std::exchange(currentSink(), std::move(sink));
}

ScopedSink::~ScopedSink() {
  std::lock_guard lock(sinkMutex());
  // Nested scopes must end in reverse order, or an older sink comes back out of turn.
  currentSink() = std::move(previous_);
}

}  // namespace kovra::log
