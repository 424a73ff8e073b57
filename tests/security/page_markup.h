#pragma once

// What a browser makes of HTML the core sends: the elements and attributes
// html_elements.py (Python's own HTML tokenizer) finds in it.

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/lib/glib/glib_ptr.h"
#include "tests/support/temp_directory.h"

namespace kovra::security {

struct PageElement {
  std::string tag;
  std::map<std::string, std::string> attributes;
};

inline std::vector<PageElement> elementsOf(const std::string& html) {
  kovra::testing::TempDirectory directory;
  const auto file = directory.path() / "page.html";
  std::ofstream(file) << html;
  const std::string script = KOVRA_HTML_ELEMENTS;
  const std::string path = file.string();
  const char* argv[] = {"python3", script.c_str(), path.c_str(), nullptr};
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
    throw std::runtime_error(std::string("cannot run the parser: ") + failed->message);
  if (!g_spawn_check_wait_status(status, nullptr))
    throw std::runtime_error("the parser failed: " + std::string(errors ? errors.get() : ""));
  std::vector<PageElement> elements;
  for (const auto& element : nlohmann::json::parse(output.get()))
    elements.push_back({element["tag"], element["attrs"]});
  return elements;
}

// Elements and attributes that would run script or restyle the page, as
// "<tag attribute>" texts; the core itself renders none of them.
inline std::vector<std::string> activeMarkup(const std::string& html) {
  std::vector<std::string> found;
  for (const auto& element : elementsOf(html)) {
    if (element.tag == "script" || element.tag == "iframe" || element.tag == "style" ||
        element.tag == "object" || element.tag == "embed")
      found.push_back("<" + element.tag + ">");
    for (const auto& [name, value] : element.attributes) {
      if (name.starts_with("on") || name == "autofocus" || name == "srcdoc" ||
          (name == "src" && value == "x") || value.starts_with("javascript:"))
        found.push_back("<" + element.tag + " " + name + ">");
    }
  }
  return found;
}

}  // namespace kovra::security
