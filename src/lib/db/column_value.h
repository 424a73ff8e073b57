#pragma once

// How the mirror stores each kind of column value, and how it reads it back.
// Booleans are 1/0 and read true exactly when the stored value is numerically
// 1; times are whole seconds (floor of the milliseconds / 1000) and read back
// as seconds x 1000 ms; text and integers are stored as given.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "base/async/scheduler.h"
#include "native/services/sql/sql_value.h"

namespace kovra::db {

using async::TimeMs;
using native::sql::SqlValue;
using native::sql::SqlValues;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Whole seconds since the epoch, rounded down.
inline std::int64_t toEpochSeconds(TimeMs time) {
  const std::int64_t ms = time.time_since_epoch().count();
  return ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
}

// Seconds beyond what milliseconds can hold (only a damaged row has them)
// read as the furthest time that can.
inline TimeMs fromEpochSeconds(std::int64_t seconds) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
  return TimeMs(std::chrono::milliseconds(std::clamp(seconds, -kLimit, kLimit) * 1000));
}

template <class T>
SqlValue toSql(const T& value) {
  if constexpr (std::is_same_v<T, SqlValue>) {
    return value;
  } else if constexpr (IsOptional<T>::value) {
    return value ? toSql(*value) : SqlValue();
  } else if constexpr (std::is_same_v<T, bool>) {
    return std::int64_t{value ? 1 : 0};
  } else if constexpr (std::is_same_v<T, TimeMs>) {
    return toEpochSeconds(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return value;
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<std::int64_t>(value);
  } else {
    return std::string(value);
  }
}

namespace detail {

inline std::optional<double> numeric(const SqlValue& value) {
  if (const auto* integer = std::get_if<std::int64_t>(&value))
    return static_cast<double>(*integer);
  if (const auto* real = std::get_if<double>(&value))
    return *real;
  if (const auto* text = std::get_if<std::string>(&value)) {
    double parsed = 0;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, parsed);
    if (ec == std::errc() && ptr == end)
      return parsed;
  }
  return std::nullopt;
}

inline std::optional<std::int64_t> integer(const SqlValue& value) {
  if (const auto* stored = std::get_if<std::int64_t>(&value))
    return *stored;
  // Doubles from -2^63 up to, not including, 2^63 fit; others read as none.
  constexpr double kBeyond = 9223372036854775808.0;
  if (auto number = numeric(value); number && *number >= -kBeyond && *number < kBeyond)
    return static_cast<std::int64_t>(std::floor(*number));
  return std::nullopt;
}

inline std::string text(const SqlValue& value) {
  if (const auto* stored = std::get_if<std::string>(&value))
    return *stored;
  if (const auto* integer = std::get_if<std::int64_t>(&value))
    return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&value)) {
    std::string out(32, '\0');
    auto [ptr, ec] = std::to_chars(out.data(), out.data() + out.size(), *real);
    out.resize(static_cast<std::size_t>(ptr - out.data()));
    return out;
  }
  return {};
}

}  // namespace detail

// Reads a stored value as T. NULL reads as an empty optional, or as T's zero
// value where the column cannot be NULL (a damaged row must not crash a screen).
template <class T>
T fromSql(const SqlValue& value) {
  if constexpr (IsOptional<T>::value) {
    if (native::sql::isNull(value))
      return std::nullopt;
    return fromSql<typename T::value_type>(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return detail::numeric(value) == 1.0;
  } else if constexpr (std::is_same_v<T, TimeMs>) {
    return fromEpochSeconds(detail::integer(value).value_or(0));
  } else if constexpr (std::is_same_v<T, double>) {
    return detail::numeric(value).value_or(0.0);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(detail::integer(value).value_or(0));
  } else {
    return detail::text(value);
  }
}

}  // namespace kovra::db
