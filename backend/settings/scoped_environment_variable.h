#pragma once

// Tests only: sets or clears an environment variable and restores it as it
// was found when the scope ends.

#include <cstdlib>
#include <optional>
#include <string>

namespace kovra::backend {

class ScopedEnvironmentVariable {
 public:
  explicit ScopedEnvironmentVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name))
      saved_ = value;
  }
  ~ScopedEnvironmentVariable() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  void set(const std::string& value) { setenv(name_, value.c_str(), 1); }
  void clear() { unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace kovra::backend
