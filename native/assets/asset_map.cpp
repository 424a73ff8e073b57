/*
 * Turns a requested path into a compressed entry and that entry into a response. resolve() chooses
 * the entry through lookup_, and serve() decompresses it anew on each call, with no cache.
 */
#include "native/assets/asset_map.h"

#include <brotli/decode.h>

#include "native/assets/content_type.h"

namespace kovra::native::assets {

AssetMap::AssetMap() : AssetMap(findCompressedAsset) {}

AssetMap::AssetMap(Lookup lookup) : lookup_(std::move(lookup)) {}

const CompressedAsset* AssetMap::resolve(std::string_view path) const {
  const std::string asked(path);
  // The path is not normalised: "/help/" tries "/help/", "/help/.html" and "/help//index.html",
  // then falls through to the entry page.
  for (const std::string& candidate : {asked, asked + ".html", asked + "/index.html"}) {
    if (const CompressedAsset* entry = lookup_(candidate))
      return entry;
  }
  return lookup_("/index.html");
}

platform::AssetResponse AssetMap::serve(std::string_view path) const {
  const CompressedAsset* entry = resolve(path);
  if (!entry)
    throw AssetError("the asset map has no entry page");
  // The type follows the entry that was found, not the path asked for, so a client route such as
  // "/routines/new" is answered as HTML.
  return platform::AssetResponse{
      .contentType = contentTypeFor(entry->path),
      .body = decompressBrotli(entry->brotli, entry->size),
  };
}

std::string decompressBrotli(std::string_view compressed, std::size_t size) {
  std::string output(size, '\0');
  // Goes in as the room in `output` and comes out as the bytes written. A stream that is too long
  // fails for lack of room; one that is too short is caught by the size comparison.
  std::size_t decodedSize = size;
  const auto result = BrotliDecoderDecompress(
      compressed.size(), reinterpret_cast<const std::uint8_t*>(compressed.data()), &decodedSize,
      reinterpret_cast<std::uint8_t*>(output.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != size)
    throw AssetError("a built-in page file is damaged");
  return output;
}

}  // namespace kovra::native::assets
