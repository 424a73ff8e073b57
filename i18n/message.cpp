/*
 * Turns numbers into text for messages and reads parameter texts back as numbers.
 */
#include "i18n/message.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace kovra::i18n {

std::string formatNumber(double number) {
  if (std::isnan(number))
    return "NaN";
  if (std::isinf(number))
    return number > 0 ? "Infinity" : "-Infinity";
  // The shortest form of a double takes at most 24 characters, as in "-2.2250738585072014e-308",
  // so 32 are enough.
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  if (error != std::errc())
    return std::to_string(number);
  return std::string(buffer, end);
}

std::optional<double> Param::number() const {
  if (number_)
    return number_;
  double parsed = 0;
  const char* first = text_.data();
  const char* last = first + text_.size();
  auto [end, error] = std::from_chars(first, last, parsed);
  // The whole text must be consumed: "2 min" stops after the 2 and is refused. An empty text fails
  // to parse, and "inf" parses but is not finite.
  if (error != std::errc() || end != last || !std::isfinite(parsed))
    return std::nullopt;
  return parsed;
}

}  // namespace kovra::i18n
