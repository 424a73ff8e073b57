/*
 * Counts and cuts UTF-8 by looking for the bytes that start a character.
 */
#include "ui/export/utf8_text.h"

namespace kovra::ui::exports {

namespace {

bool continuationByte(char ch) {
  return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

}  // namespace

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char ch : text) {
    if (!continuationByte(ch))
      ++count;
  }
  return count;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (continuationByte(text[i]))
      continue;
    // Stops where the next character starts, so the last wanted one keeps all its bytes: "éa" cut
    // to 1 gives both bytes of "é".
    if (seen == count)
      return std::string(text.substr(0, i));
    ++seen;
  }
  return std::string(text);
}

}  // namespace kovra::ui::exports
