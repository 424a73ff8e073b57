#pragma once

// The local backend's few HTML pages: each a template file embedded in the
// executable, whose {{name}} placeholders take values escaped the one way.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "local-backend/http/http_types.h"

namespace kovra::localbackend {

using PageValues = std::vector<std::pair<std::string_view, std::string_view>>;

// Escapes text for HTML element content and attribute values.
std::string escapeHtml(std::string_view text);

// The embedded template `name` with each "{{key}}" replaced by its escaped value.
std::string renderPage(std::string_view name, const PageValues& values);

// A page that no cache keeps.
HttpResponse htmlPage(int status, std::string body);

// A page that only says something: a heading and a line of text.
HttpResponse messagePage(int status, std::string_view title, std::string_view text);

}  // namespace kovra::localbackend
