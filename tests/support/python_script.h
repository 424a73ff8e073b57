#pragma once

// Runs a Python checker beside the tests and reads the JSON it prints, so that
// what a test sees comes from another program's reading, not from ours.

#include <glib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/glib/glib_ptr.h"

namespace kovra::testing {

// Throws when python3 cannot run `script` or it fails.
inline nlohmann::json runPythonScript(const std::string& script,
                                      const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"python3", script.c_str()};
  for (const auto& argument : arguments)
    argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                                G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status, &error);
  glib::GCharPtr output(out);
  glib::GCharPtr errors(err);
  glib::GErrorPtr failed(error);
  if (!ran)
    throw std::runtime_error("cannot run " + script + ": " + failed->message);
  if (!g_spawn_check_wait_status(status, nullptr))
    throw std::runtime_error(script + " failed: " + std::string(errors ? errors.get() : ""));
  return nlohmann::json::parse(output.get());
}

}  // namespace kovra::testing
