/*
 * Compares downloadEventMessage's output as dumped text, so key names, nesting and key order all
 * count.
 */
#include "native/services/updater/updater_service.h"

#include <gtest/gtest.h>

namespace kovra::native::services {
namespace {

using Kind = updater::DownloadEvent::Kind;

TEST(DownloadEventMessage, EachEventHasTheShapeTheProgressChannelReads) {
  struct Case {
    updater::DownloadEvent event;
    const char* message;
  };
  // The two Started cases differ only in the length: an unknown one must appear as null, not be
  // left out. Finished has no "data" key at all.
  const Case cases[] = {
      {{.kind = Kind::Started, .contentLength = 4096},
       R"({"event":"Started","data":{"contentLength":4096}})"},
      {{.kind = Kind::Started}, R"({"event":"Started","data":{"contentLength":null}})"},
      {{.kind = Kind::Progress, .chunkLength = 512},
       R"({"event":"Progress","data":{"chunkLength":512}})"},
      {{.kind = Kind::Finished}, R"({"event":"Finished"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(downloadEventMessage(c.event).dump(), c.message);
}

}  // namespace
}  // namespace kovra::native::services
