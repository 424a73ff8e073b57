#pragma once

// Reads an exported workbook or CSV file back through read_export.py, which
// uses only Python's standard library: what the tests see is what another
// program reads, not what the writer meant to write.

#include <glib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "src/lib/glib/glib_ptr.h"

namespace kovra::ui::exports::testing {

inline nlohmann::json readExported(const std::string& kind, const std::filesystem::path& file) {
  const std::string reader = KOVRA_EXPORT_READER;
  const std::string path = file.string();
  const char* argv[] = {"python3", reader.c_str(), kind.c_str(), path.c_str(), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                                nullptr, nullptr, &out, &err, &status, &error);
  glib::GCharPtr output(out);
  glib::GCharPtr errors(err);
  glib::GErrorPtr failed(error);
  if (!ran)
    throw std::runtime_error(std::string("cannot run the reader: ") + failed->message);
  if (!g_spawn_check_wait_status(status, nullptr))
    throw std::runtime_error("the reader failed: " + std::string(errors ? errors.get() : ""));
  return nlohmann::json::parse(output.get());
}

}  // namespace kovra::ui::exports::testing
