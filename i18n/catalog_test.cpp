/*
 * Checks how JSON text becomes dotted keys, which members are left out, and which input is
 * refused. The last test moves up to the set of catalogs, where a refusal is logged instead of
 * thrown. Tests that expect log output create a QuietLog first and inspect its lines afterwards.
 */
#include "i18n/catalog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "i18n/catalogs.h"

namespace kovra::i18n {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Optional;

// Collects log lines for as long as it is in scope, so it must exist before the call under test.
class QuietLog {
 public:
  std::vector<std::string> lines;

 private:
  // The sink captures this object's address. Being declared after the lines, it is destroyed
  // before them.
  log::ScopedSink sink_{[this](log::Level, std::string_view line) { lines.emplace_back(line); }};
};

TEST(Catalog, AddressesNestedTextsByDottedPath) {
  Catalog catalog = Catalog::fromJson(
      R"({"sync": {"pill": {"synced": "Synced"}, "failures": {"retry": "Try again"}}})");

  EXPECT_THAT(catalog.find("sync.pill.synced"), Optional(std::string_view("Synced")));
  EXPECT_THAT(catalog.keys(), ElementsAre("sync.failures.retry", "sync.pill.synced"));
}

TEST(Catalog, InnerMembersAndEmptyObjectsAreNotKeys) {
  Catalog catalog =
      Catalog::fromJson(R"({"settings": {"theme": {"light": "Light"}, "empty": {}}})");

  EXPECT_EQ(catalog.find("settings.theme"), std::nullopt);
  EXPECT_EQ(catalog.find("settings.empty"), std::nullopt);
  EXPECT_EQ(catalog.find("settings"), std::nullopt);
  // The root has no key of its own, so the empty path finds nothing.
  EXPECT_EQ(catalog.find(""), std::nullopt);
  EXPECT_EQ(catalog.size(), 1u);
}

TEST(Catalog, SkipsMembersThatAreNotTexts) {
  QuietLog log;
  Catalog catalog = Catalog::fromJson(R"({"a": 1, "b": null, "c": ["x"], "d": true, "e": "kept"})");

  EXPECT_THAT(catalog.keys(), ElementsAre("e"));
  EXPECT_THAT(log.lines, Contains(HasSubstr("[i18n] skipping a")));
}

TEST(Catalog, RefusesTextThatIsNotAJsonObject) {
  // Cut-off JSON and empty text fail in the parser; the array parses but fails the root check.
  EXPECT_THROW(Catalog::fromJson("{\"a\": "), std::runtime_error);
  EXPECT_THROW(Catalog::fromJson("[\"a\"]"), std::runtime_error);
  EXPECT_THROW(Catalog::fromJson(""), std::runtime_error);
}

TEST(Catalogs, AnUnreadableCatalogIsLoggedAndLeftEmpty) {
  QuietLog log;
  Catalogs catalogs = Catalogs::fromJsonTexts({{"en", R"({"a": "A"})"}, {"es", "not json"}});

  // ASSERT guards the dereference on the next line. An unreadable language is present but empty,
  // while one never passed in, like "it" below, gives null.
  ASSERT_NE(catalogs.find("es"), nullptr);
  EXPECT_EQ(catalogs.find("es")->size(), 0u);
  EXPECT_THAT(catalogs.find("en")->find("a"), Optional(std::string_view("A")));
  EXPECT_EQ(catalogs.find("it"), nullptr);
  EXPECT_THAT(log.lines, Contains(HasSubstr("could not read the \"es\" catalog")));
}

}  // namespace
}  // namespace kovra::i18n
