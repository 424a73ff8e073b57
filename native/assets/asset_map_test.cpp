/*
 * Checks how paths become responses, partly with the entries built into the program and partly
 * with small maps made here. The tests on built-in entries take the served entry page as their
 * reference and compare other answers with it. FixtureMap compresses its own content, so the order
 * of the fallbacks and the error cases can be tested apart from the real bundle.
 */
#include "native/assets/asset_map.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>

#include "native/assets/content_type.h"

namespace kovra::native::assets {
namespace {

std::string entryPage() {
  return AssetMap().serve("/index.html").body;
}

TEST(AssetMap, ClientRoutesAndMissingFilesReceiveTheEntryPage) {
  const std::string index = entryPage();
  // The reference page comes from the code under test, so it is first shown to be the real page;
  // otherwise the comparisons below would prove little.
  ASSERT_NE(index.find("<div id=\"app\">"), std::string::npos);
  const AssetMap map;
  for (const char* path : {"/", "/routines/new", "/clients/3f1c", "/assets/not-there",
                           "/assets/not-there.js", "/settings/"}) {
    const auto served = map.serve(path);
    EXPECT_EQ(served.body, index) << path;
    EXPECT_EQ(served.contentType, "text/html; charset=utf-8") << path;
  }
}

TEST(AssetMap, HostilePathsNeverReachTheDisk) {
  const std::string index = entryPage();
  const AssetMap map;
  // The paths are compared as plain text, with dots, percent signs and query included. Even
  // "/index.html?file=/etc/passwd" therefore misses the entry "/index.html" and reaches it only as
  // the fallback.
  for (const char* path :
       {"/../../../../etc/passwd", "/assets/..%2f..%2fetc%2fpasswd", "/%2e%2e/%2e%2e/etc/hostname",
        "/index.html?file=/etc/passwd", "//etc/passwd", "/assets/../../CMakeLists.txt"}) {
    EXPECT_EQ(map.serve(path).body, index) << path;
  }
}

TEST(AssetMap, EveryBuiltInFileIsServedWithItsContentType) {
  const std::map<std::string, std::string> expected = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
  };
  const AssetMap map;
  std::set<std::string> seen;
  for (const auto& entry : compressedAssets()) {
    const auto dot = entry.path.rfind('.');
    // Needs a dot in the path: without one, rfind() gives npos and substr() throws.
    const std::string extension(entry.path.substr(dot));
    const auto served = map.serve(entry.path);
    // at() throws for an extension that is not in the table, so a new kind of built-in file fails
    // here until it is added above.
    EXPECT_EQ(served.contentType, expected.at(extension)) << entry.path;
    EXPECT_EQ(served.body.size(), entry.size) << entry.path;
    seen.insert(extension);
  }
  // No unknown extension gets past at(), so equal sizes mean that each of the four kinds was seen
  // at least once.
  EXPECT_EQ(seen.size(), expected.size())
      << "the bundle has a script, a style sheet, a page and an icon";
  // The page links the script and the style sheet it was built with.
  const std::string index = entryPage();
  for (const auto& entry : compressedAssets()) {
    if (entry.path.starts_with("/assets/")) {
      EXPECT_NE(index.find(std::string(entry.path)), std::string::npos) << entry.path;
    }
  }
}

TEST(ContentType, FollowsTheExtensionWhateverItsCase) {
  EXPECT_EQ(contentTypeFor("/a/b/app.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(contentTypeFor("/fonts/inter.woff2"), "font/woff2");
  EXPECT_EQ(contentTypeFor("/data.json"), "application/json");
  EXPECT_EQ(contentTypeFor("/no-extension"), "application/octet-stream");
  // The only dot belongs to the directory, so the file counts as having no extension.
  EXPECT_EQ(contentTypeFor("/dir.d/file"), "application/octet-stream");
}

// A small map of our own, to see the order of the fallbacks.
class FixtureMap {
 public:
  void add(std::string path, const std::string& content) {
    std::string compressed(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
    // Passed in as the buffer's capacity and set by the encoder to the compressed length, to which
    // the string is then cut.
    std::size_t size = compressed.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                          content.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                          &size, reinterpret_cast<std::uint8_t*>(compressed.data()));
    compressed.resize(size);
    stored_[path] = compressed;
    // The path stays blank until map() fills it in from the key. The compressed bytes live in
    // stored_, whose elements do not move when more are added.
    entries_[path] = CompressedAsset{"", stored_[path], content.size()};
  }
  AssetMap map() {
    for (auto& [path, entry] : entries_)
      entry.path = path;
    // The lookup keeps `this` and returns pointers into entries_, so the fixture must outlive the
    // AssetMap.
    return AssetMap([this](std::string_view path) -> const CompressedAsset* {
      auto found = entries_.find(std::string(path));
      return found == entries_.end() ? nullptr : &found->second;
    });
  }
  std::map<std::string, CompressedAsset>& entries() { return entries_; }

 private:
  std::map<std::string, std::string> stored_;
  std::map<std::string, CompressedAsset> entries_;
};

TEST(AssetMap, TriesThePathThenHtmlThenIndexThenTheEntryPage) {
  FixtureMap fixture;
  fixture.add("/index.html", "entry");
  fixture.add("/about.html", "about page");
  fixture.add("/help/index.html", "help index");
  fixture.add("/help", "help file");
  const AssetMap map = fixture.map();
  EXPECT_EQ(map.serve("/about").body, "about page");
  // Both "/help" and "/help/index.html" exist; the exact path is tried first and wins.
  EXPECT_EQ(map.serve("/help").body, "help file");
  // The trailing slash makes the last candidate "/help//index.html", which is not in the map, so
  // the help index is not found.
  EXPECT_EQ(map.serve("/help/").body, "entry");
  EXPECT_EQ(map.serve("/docs").body, "entry");
}

TEST(AssetMap, DamagedEntriesAndAMissingEntryPageAreErrors) {
  FixtureMap fixture;
  fixture.add("/index.html", "entry");
  // "entry" has 5 bytes, so decoding into 99 bytes succeeds but reports 5, and the size comparison
  // throws.
  fixture.entries()["/index.html"].size = 99;
  const AssetMap damaged = fixture.map();
  EXPECT_THROW(damaged.serve("/"), AssetError);
  // Finds nothing for any path, not even the entry page, so resolve() returns null and serve()
  // throws before decompressing anything.
  const AssetMap empty([](std::string_view) -> const CompressedAsset* { return nullptr; });
  EXPECT_THROW(empty.serve("/"), AssetError);
}

}  // namespace
}  // namespace kovra::native::assets
