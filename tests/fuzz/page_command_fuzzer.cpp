// The page client's commands besides events (navigate, environment, result,
// resync) as any page script may send their arguments: read without throwing,
// a navigation only ever to an application path, and a result a success only
// when the page said so.

#include <cstdint>

#include "native/bridge/json.h"
#include "tests/fuzz/fuzz_check.h"
#include "ui/view/page_commands.h"

namespace ui = kovra::ui;
using kovra::fuzz::check;
using kovra::native::bridge::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto args = Json::parse(data, data + size, nullptr, false);
  if (args.is_discarded())
    return 0;
  if (const auto target = ui::readNavigate(args)) {
    check(!target->path.empty() && target->path.front() == '/', "a navigation outside the app");
    check(args["path"] == target->path, "a navigation to another path than asked");
  }
  const ui::EnvironmentCommand environment = ui::readEnvironment(args);
  check(!environment.online || args["online"] == *environment.online, "an online flag not given");
  const ui::ResultCommand result = ui::readResult(args);
  check(!result.ok || args["ok"] == true, "a success the page did not report");
  check(result.request == 0 || args["request"] == result.request, "another request answered");
  const auto regions = ui::readResyncRegions(args);
  check(regions.empty() || (args["regions"].is_array() && regions.size() <= args["regions"].size()),
        "regions the page did not name");
  return 0;
}
