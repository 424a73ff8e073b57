/*
 * Gathers the built-in configuration, asset map, capabilities and icon into one AppContext, and
 * throws std::runtime_error at once if the entry page or the icon is unusable.
 */
#include "native/shell/app_context.h"

#include <stdexcept>

#include "kovra_window_icon.h"

namespace kovra::native {
namespace {

platform::RgbaImage defaultWindowIcon() {
  constexpr int kSize = 32;
  const auto pixels = window_icon::findEmbeddedFile("32x32.rgba");
  // Four bytes per pixel: 32 * 32 * 4 = 4096. Any other size would disagree with the width and
  // height set below.
  if (!pixels || pixels->size() != kSize * kSize * 4)
    throw std::runtime_error("the default window icon is missing");
  return platform::RgbaImage{
      .width = kSize,
      .height = kSize,
      .pixels = std::vector<std::uint8_t>(pixels->begin(), pixels->end()),
  };
}

}  // namespace

AppContext buildApplicationContext() {
  auto assets = std::make_shared<const assets::AssetMap>();
  // The entry page must be there for every route to load.
  if (!assets->resolve("/index.html"))
    throw std::runtime_error("the asset map has no entry page");
  return AppContext{
      .configuration = config::applicationConfiguration(),
      .assets = std::move(assets),
      .capabilities = config::applicationCapabilities(),
      .defaultWindowIcon = defaultWindowIcon(),
  };
}

}  // namespace kovra::native
