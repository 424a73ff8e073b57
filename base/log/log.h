#pragma once

// The application log. Lines carry their own bracketed source prefix ("[db] ...").
// Safe to call from any thread; the sink is swapped only by tests.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace kovra::log {

enum class Level { Info, Warn, Error };

void info(std::string_view line);
void warn(std::string_view line);
void error(std::string_view line);

// "<prefix> <what the exception says>", for the common "... failed:" lines.
void error(std::string_view prefix, const std::exception_ptr& failure);
void warn(std::string_view prefix, const std::exception_ptr& failure);

// The message of an exception, or a description when it carries none.
std::string describe(const std::exception_ptr& failure);

using Sink = std::function<void(Level, std::string_view)>;

// Routes every line to `sink` while alive, then restores the previous sink.
class ScopedSink {
 public:
  explicit ScopedSink(Sink sink);
  ~ScopedSink();
  ScopedSink(const ScopedSink&) = delete;
  ScopedSink& operator=(const ScopedSink&) = delete;

 private:
  Sink previous_;
};

}  // namespace kovra::log
