// Socket text as the realtime server may send it: read into a message or
// dropped, and every part a channel acts on read without throwing.

#include <cstdint>
#include <string_view>

#include "backend/realtime/realtime_message.h"
#include "tests/fuzz/fuzz_check.h"

namespace backend = kovra::backend;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message =
      backend::readRealtimeMessage(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!message)
    return 0;
  const backend::JoinReply reply = backend::joinReplyOf(*message);
  kovra::fuzz::check(!(reply.accepted && reply.reason), "an accepted join with a reason");
  (void)backend::broadcastOf(*message);
  if (backend::isChannelError(*message))
    (void)backend::channelErrorMessage(*message);
  return 0;
}
