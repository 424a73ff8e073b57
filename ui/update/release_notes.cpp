/*
 * Splits release notes at newlines and strips each line to its text, working on views until a kept
 * line is copied into the result.
 */
#include "ui/update/release_notes.h"

namespace kovra::ui::update {
namespace {

bool blank(char c) {
  // "\r" counts as blank, so CRLF line ends leave nothing behind.
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimStart(std::string_view line) {
  while (!line.empty() && blank(line.front()))
    line.remove_prefix(1);
  return line;
}

// Removes one marker at most: "- # Fix" becomes "# Fix".
std::string_view withoutMarker(std::string_view line) {
  line = trimStart(line);
  if (!line.empty() && (line.front() == '-' || line.front() == '*'))
    return trimStart(line.substr(1));
  // A marker is at most six "#"; a seventh stays with the text.
  std::size_t hashes = 0;
  while (hashes < 6 && hashes < line.size() && line[hashes] == '#')
    ++hashes;
  return hashes > 0 ? trimStart(line.substr(hashes)) : line;
}

}  // namespace

std::vector<std::string> releaseNoteItems(std::string_view notes) {
  std::vector<std::string> items;
  while (true) {
    const auto end = notes.find('\n');
    // On the last line end is npos, and substr then takes the whole rest.
    std::string_view line = withoutMarker(notes.substr(0, end));
    while (!line.empty() && blank(line.back()))
      line.remove_suffix(1);
    if (!line.empty())
      items.emplace_back(line);
    if (end == std::string_view::npos)
      return items;
    notes.remove_prefix(end + 1);
  }
}

}  // namespace kovra::ui::update
