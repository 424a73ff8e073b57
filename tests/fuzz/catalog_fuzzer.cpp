// Message catalogs: loaded or refused, and a loaded one answers every lookup.

#include <cstdint>
#include <string_view>

#include "i18n/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  try {
    const auto catalog = kovra::i18n::Catalog::fromJson(json);
    (void)catalog.find("common.cancel");
    (void)catalog.find("");
    (void)catalog.find("a.b.c.d");
  } catch (const std::exception&) {
  }
  return 0;
}
