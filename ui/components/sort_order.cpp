/*
 * Sorts by preparing one key per value and then ordering positions by those keys. Text is first
 * folded, which strips case and accents, and then compared with digit runs read as numbers;
 * compareNaturalText runs the same two steps on a single pair. Folding has to come first because
 * the comparison works on raw bytes.
 */
#include "ui/components/sort_order.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/glib/glib_ptr.h"
#include "i18n/message.h"

namespace kovra::ui::components {
namespace {

// Without accents and case: decomposed, combining marks dropped, case-folded.
std::string folded(std::string_view text) {
  // Plain ASCII, most names and numbers, has no marks and folds to lower case.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), g_ascii_tolower);
    return lower;
  }
  // Normalizing needs valid UTF-8. Invalid text is returned as it is and then compares by its raw
  // bytes, case included.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return std::string(text);
  // NFD splits É into E and a combining accent, which the loop below can then leave out.
  glib::GCharPtr decomposed(
      g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFD));
  if (!decomposed)
    return std::string(text);
  std::string bare;
  for (const gchar* at = decomposed.get(); *at; at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    if (g_unichar_type(c) == G_UNICODE_NON_SPACING_MARK)
      continue;
    // GLib writes up to six bytes and no terminator, so the returned length decides how much is
    // appended.
    char encoded[6];
    bare.append(encoded, static_cast<std::size_t>(g_unichar_to_utf8(c, encoded)));
  }
  glib::GCharPtr caseless(g_utf8_casefold(bare.data(), static_cast<gssize>(bare.size())));
  return caseless ? std::string(caseless.get()) : bare;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Compares already folded texts: digit runs by value, everything else byte by byte
// (which is code point order in UTF-8).
int compareFolded(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t endA = i;
      std::size_t endB = j;
      while (endA < a.size() && isDigit(a[endA]))
        ++endA;
      while (endB < b.size() && isDigit(b[endB]))
        ++endB;
      // Leading zeros go but the last digit stays: 007 becomes 7 and 000 becomes 0.
      std::size_t startA = i;
      std::size_t startB = j;
      while (startA + 1 < endA && a[startA] == '0')
        ++startA;
      while (startB + 1 < endB && b[startB] == '0')
        ++startB;
      // Without leading zeros the longer run is the larger number, and equal lengths compare digit
      // by digit. No run is converted to an integer, so none can overflow.
      const std::size_t lengthA = endA - startA;
      const std::size_t lengthB = endB - startB;
      if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
      if (int byDigits = a.substr(startA, lengthA).compare(b.substr(startB, lengthB)))
        return byDigits < 0 ? -1 : 1;
      // Runs of equal value may differ in length, as 02 and 2 do, so each side moves to its own
      // end.
      i = endA;
      j = endB;
      continue;
    }
    // Plain char may be signed, which would put bytes from 0x80 up before ASCII.
    if (a[i] != b[j])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size())
    return 1;
  if (j < b.size())
    return -1;
  return 0;
}

// A value prepared once per row, so that sorting compares without allocating.
struct SortKey {
  bool present = false;
  std::optional<double> number;
  std::string text;  // folded
};

SortKey keyOf(const SortValue& value) {
  SortKey key;
  if (const double* number = std::get_if<double>(&value)) {
    // NaN counts as absent: it is neither below nor above any number, so it would have no
    // consistent place in the sort.
    if (std::isnan(*number))
      return key;
    key.present = true;
    key.number = *number;
    // The text is used when a number meets a text, where compareKeys has no second number.
    key.text = folded(i18n::formatNumber(*number));
  } else if (const std::string* text = std::get_if<std::string>(&value)) {
    key.present = true;
    key.text = folded(*text);
  }
  return key;
}

int compareKeys(const SortKey& a, const SortKey& b) {
  if (a.number && b.number)
    return *a.number < *b.number ? -1 : (*a.number > *b.number ? 1 : 0);
  return compareFolded(a.text, b.text);
}

}  // namespace

int compareNaturalText(std::string_view a, std::string_view b) {
  return compareFolded(folded(a), folded(b));
}

std::vector<std::size_t> sortedOrder(const std::vector<SortValue>& values,
                                     SortDirection direction) {
  std::vector<SortKey> keys;
  keys.reserve(values.size());
  for (const auto& value : values)
    keys.push_back(keyOf(value));
  std::vector<std::size_t> order(values.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
    const SortKey& a = keys[left];
    const SortKey& b = keys[right];
    if (a.present != b.present)
      return a.present;  // absent values last, whatever the direction
    if (!a.present)
      return false;
    const int compared = compareKeys(a, b);
    // Descending flips the test rather than reversing the result, so equal values keep their given
    // order in both directions.
    return direction == SortDirection::Ascending ? compared < 0 : compared > 0;
  });
  return order;
}

}  // namespace kovra::ui::components
