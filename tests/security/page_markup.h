#pragma once

// What a browser makes of HTML the core sends: the elements and attributes
// html_elements.py (Python's own HTML tokenizer) finds in it.

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/python_script.h"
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
  const nlohmann::json parsed =
      kovra::testing::runPythonScript(KOVRA_HTML_ELEMENTS, {file.string()});
  std::vector<PageElement> elements;
  for (const auto& element : parsed)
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
