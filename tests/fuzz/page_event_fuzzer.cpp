// Event messages as any page script may post them: read into an event, with
// every field it cannot read left empty.

#include <cstdint>

#include "native/bridge/json.h"
#include "tests/fuzz/fuzz_check.h"
#include "ui/view/ui_event.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto args = kovra::native::bridge::Json::parse(data, data + size, nullptr, false);
  if (args.is_discarded())
    return 0;
  const auto event = kovra::ui::parseUiEvent(args);
  if (!args.is_object())
    kovra::fuzz::check(event.action.empty(), "an action read from a message that is no object");
  return 0;
}
