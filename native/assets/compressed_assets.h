#pragma once

// The page client's files as built into the program: each one Brotli-
// compressed under its absolute path ("/index.html", "/assets/app-<hash>.js"),
// found through a perfect hash generated at build time.

#include <cstddef>
#include <span>
#include <string_view>

namespace kovra::native::assets {

struct CompressedAsset {
  std::string_view path;
  std::string_view brotli;
  std::size_t size;  // bytes once decompressed
};

std::span<const CompressedAsset> compressedAssets();
// The entry stored under exactly `path`, or null.
const CompressedAsset* findCompressedAsset(std::string_view path);

}  // namespace kovra::native::assets
