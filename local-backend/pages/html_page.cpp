/*
 * Turns embedded HTML templates into responses. renderPage fills a template's {{key}} marks,
 * htmlPage wraps a finished body with its status and headers, and messagePage chains the two.
 * Escaping happens in renderPage, so its values must come in raw, while a body given to htmlPage
 * directly is sent as it is.
 */
#include "local-backend/pages/html_page.h"

#include <algorithm>
#include <stdexcept>

#include "kovra_local_backend_files.h"

namespace kovra::localbackend {

std::string escapeHtml(std::string_view text) {
  std::string escaped;
  // Going byte by byte leaves UTF-8 intact: the five characters are ASCII, and the bytes of a
  // longer character are all 0x80 or above.
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string renderPage(std::string_view name, const PageValues& values) {
  const auto found = embedded::findEmbeddedFile(name);
  if (!found)
    throw std::logic_error("no page template " + std::string(name));
  const std::string_view page = *found;
  // One pass over the template, so that a value is never read as a placeholder.
  std::string filled;
  // The first template byte not yet copied. In "Hi {{a}}!" open is 3, close is 6 and the key is
  // the one byte at 5; done becomes 8, and "!" is copied after the loop.
  std::size_t done = 0;
  for (std::size_t open = page.find("{{"); open != std::string_view::npos;
       open = page.find("{{", done)) {
    const std::size_t close = page.find("}}", open + 2);
    if (close == std::string_view::npos)
      break;
    const std::string_view key = page.substr(open + 2, close - open - 2);
    const auto value = std::find_if(values.begin(), values.end(),
                                    [key](const auto& entry) { return entry.first == key; });
    filled += page.substr(done, open - done);
    // A key without a value stays in the page, braces included.
    if (value == values.end())
      filled += page.substr(open, close + 2 - open);
    else
      filled += escapeHtml(value->second);
    done = close + 2;
  }
  filled += page.substr(done);
  return filled;
}

HttpResponse htmlPage(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.contentType = "text/html; charset=utf-8";
  response.body = std::move(body);
  return response.withHeader("Cache-Control", "no-store");
}

HttpResponse messagePage(int status, std::string_view title, std::string_view text) {
  return htmlPage(status, renderPage("message_page.html", {{"title", title}, {"text", text}}));
}

}  // namespace kovra::localbackend
