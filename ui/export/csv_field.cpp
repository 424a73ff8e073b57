/*
 * Guards each part of the text with guardCell() and then quotes the result if needed. Guarding
 * comes first, so that the added single quotes end up inside the double quotes.
 */
#include "ui/export/csv_field.h"

#include "ui/export/cell_guard.h"

namespace kovra::ui::exports {
namespace {

constexpr std::string_view kPartSeparators = ";\r\n";

std::string guardEveryPart(std::string_view text) {
  std::string guarded;
  guarded.reserve(text.size() + 1);
  // A leading carriage return belongs to the first part: guardCell quotes it.
  auto partStart = std::size_t{0};
  auto separator = text.find_first_of(kPartSeparators, text.starts_with('\r') ? 1 : 0);
  for (;;) {
    const auto part = separator == std::string_view::npos
                          ? text.substr(partStart)
                          : text.substr(partStart, separator - partStart);
    // "8, 10;-2" has the parts "8, 10" and "-2", so it becomes "8, 10;'-2". Between "\r" and "\n"
    // lies an empty part, which stays empty.
    guarded += guardCell(part);
    if (separator == std::string_view::npos)
      return guarded;
    guarded += text[separator];
    partStart = separator + 1;
    separator = text.find_first_of(kPartSeparators, partStart);
  }
}

}  // namespace

std::string csvField(std::string_view text) {
  std::string guarded = guardEveryPart(text);
  if (guarded.find_first_of(",\"\r\n") == std::string::npos)
    return guarded;
  std::string quoted = "\"";
  quoted.reserve(guarded.size() + 2);
  for (const char ch : guarded) {
    if (ch == '"')
      quoted += '"';
    quoted += ch;
  }
  quoted += '"';
  return quoted;
}

}  // namespace kovra::ui::exports
