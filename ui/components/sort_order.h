#pragma once

// How the sortable table orders rows. Numbers compare numerically; everything
// else compares as text, ignoring case and accents, with runs of digits
// compared by their value ("Day 2" before "Day 10"). An absent value (or a
// number that is not a number) sorts after every present one in both directions.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kovra::ui::components {

// A row's value in a column: absent, a number or a text.
using SortValue = std::variant<std::monostate, double, std::string>;

enum class SortDirection { Ascending, Descending };

// Negative, zero or positive as `a` sorts before, with or after `b` (texts only).
int compareNaturalText(std::string_view a, std::string_view b);

// The positions of `values` in sorted order; equal values keep their order.
std::vector<std::size_t> sortedOrder(const std::vector<SortValue>& values, SortDirection direction);

}  // namespace kovra::ui::components
