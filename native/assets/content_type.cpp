/*
 * Picks a content type by comparing the last dot suffix of a path's final segment with a fixed
 * table, ignoring case, and falls back to a binary type when nothing matches.
 */
#include "native/assets/content_type.h"

#include <array>
#include <utility>

namespace kovra::native::assets {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".webp", "image/webp"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".txt", "text/plain; charset=utf-8"},
    {".wasm", "application/wasm"},
}};

}  // namespace

std::string contentTypeFor(std::string_view path) {
  const auto slash = path.rfind('/');
  // Cutting at the last slash keeps a dot in a directory name from counting: "/v1.2/readme" leaves
  // "readme", which has no extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot);
    for (const auto& [known, type] : kTypes) {
      // std::equal takes its length from the known extension, so the sizes must agree first. Only
      // the path's letters are lowered, so table entries must be lowercase.
      if (known.size() == extension.size() &&
          std::equal(known.begin(), known.end(), extension.begin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
          })) {
        return std::string(type);
      }
    }
  }
  return "application/octet-stream";
}

}  // namespace kovra::native::assets
