// Stored column values as a mirror file may hold them, damaged ones
// included: each reads as every kind the screens ask for without fault, and
// what the mirror writes reads back as it was.
//
// The first byte picks the stored kind: NULL, an integer or a real (the next
// eight bytes), text or a blob (the rest).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "src/lib/db/column_value.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace db = kovra::db;
using db::SqlValue;
using kovra::async::TimeMs;
using kovra::fuzz::check;

template <class T>
T eightBytes(const std::uint8_t* data, std::size_t size) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, data, std::min<std::size_t>(size, sizeof bits));
  T value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

SqlValue storedValue(const std::uint8_t* data, std::size_t size) {
  switch (data[0] % 5) {
    case 1:
      return eightBytes<std::int64_t>(data + 1, size - 1);
    case 2:
      return eightBytes<double>(data + 1, size - 1);
    case 3:
      return std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    case 4:
      return kovra::native::sql::Blob(data + 1, data + size);
    default:
      return SqlValue();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1)
    return 0;
  const SqlValue stored = storedValue(data, size);

  const bool flag = db::fromSql<bool>(stored);
  const auto whole = db::fromSql<std::int64_t>(stored);
  (void)db::fromSql<int>(stored);
  const double real = db::fromSql<double>(stored);
  const TimeMs time = db::fromSql<TimeMs>(stored);
  const std::string text = db::fromSql<std::string>(stored);
  const auto maybeWhole = db::fromSql<std::optional<std::int64_t>>(stored);
  const auto maybeText = db::fromSql<std::optional<std::string>>(stored);

  check(maybeWhole.has_value() == !kovra::native::sql::isNull(stored), "NULL read as a value");
  check(maybeText.has_value() == !kovra::native::sql::isNull(stored), "NULL read as a text");
  check(!flag || real == 1.0, "true read from a value other than 1");
  if (whole > -9'000'000'000'000'000 / 1000 && whole < 9'000'000'000'000'000 / 1000)
    check(db::toEpochSeconds(time) == whole, "a time read as other seconds than stored");

  // What the mirror writes reads back unchanged.
  check(db::fromSql<std::string>(db::toSql(text)) == text, "text changed on its way back");
  check(db::fromSql<std::int64_t>(db::toSql(whole)) == whole, "an integer changed on its way back");
  check(db::fromSql<bool>(db::toSql(flag)) == flag, "a flag changed on its way back");
  check(db::toEpochSeconds(db::fromSql<TimeMs>(db::toSql(time))) == db::toEpochSeconds(time),
        "a time changed on its way back");
  if (std::holds_alternative<double>(stored) && std::isfinite(real)) {
    check(db::fromSql<double>(SqlValue(text)) == real, "a real whose text reads as another");
  }
  return 0;
}
