#pragma once

// Serving the page client's files from the compressed entries built into the
// program. Nothing is ever read from disk: a path that is not in the map
// falls back to the entry page, so every client-side route loads it.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "native/assets/compressed_assets.h"
#include "native/platform/window_shell.h"

namespace kovra::native::assets {

// An entry that does not decompress to its recorded size: a broken build.
class AssetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AssetMap {
 public:
  using Lookup = std::function<const CompressedAsset*(std::string_view path)>;

  // The program's own entries.
  AssetMap();
  // Entries found through `lookup` (tests use a small table of their own).
  explicit AssetMap(Lookup lookup);

  // The entry for `path`, trying in turn the path, the path with ".html",
  // the path followed by "/index.html", and "/index.html". Null only when
  // the map has no entry page.
  const CompressedAsset* resolve(std::string_view path) const;
  // The decompressed entry with its content type. Throws AssetError when
  // even the entry page is missing or an entry is damaged.
  platform::AssetResponse serve(std::string_view path) const;

 private:
  Lookup lookup_;
};

// Brotli-decompresses `compressed`, which must give exactly `size` bytes.
std::string decompressBrotli(std::string_view compressed, std::size_t size);

}  // namespace kovra::native::assets
