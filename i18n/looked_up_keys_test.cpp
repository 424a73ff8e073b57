// Every catalog key written in the program's sources must exist, so that no screen ever shows a
// raw key. Keys built at run time are checked by the tests of the code that builds them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "i18n/catalogs.h"

namespace kovra::i18n {
namespace {

namespace fs = std::filesystem;

// Folders that hold program code; tests are left out because they name missing keys on purpose.
constexpr const char* kSourceFolders[] = {"base", "i18n", "routines", "backend",
                                          "src",  "ui",   "native",   "sync-engine"};

std::set<std::string> keysWrittenInSources() {
  static const std::regex kKeyLiteral(
      R"re("((?:count|auth|trainer|client|routine|exercise|days|status|settings|languages|)re"
      R"re(navigation|common|kovraDesktop|search|errors|crossVisibility|export|bulkAssign|)re"
      R"re(invites|updater|sync|inbox|offline)\.[A-Za-z0-9_]+(?:\.[A-Za-z0-9_]+)*)")re");
  std::set<std::string> keys;
  const fs::path root(KOVRA_SOURCE_DIR);
  for (const char* folder : kSourceFolders) {
    if (!fs::is_directory(root / folder))
      continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path& path = entry.path();
      std::string name = path.filename().string();
      bool isSource = path.extension() == ".cpp" || path.extension() == ".h";
      if (!entry.is_regular_file() || !isSource || name.ends_with("_test.cpp"))
        continue;
      std::ifstream file(path);
      std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      for (auto it = std::sregex_iterator(text.begin(), text.end(), kKeyLiteral);
           it != std::sregex_iterator(); ++it) {
        keys.insert((*it)[1].str());
      }
    }
  }
  return keys;
}

bool exists(const Catalog& catalog, const std::string& key) {
  // A plural key is written without its form.
  return catalog.find(key) || (catalog.find(key + "_one") && catalog.find(key + "_other"));
}

TEST(KeysInSources, AllExistInTheEnglishCatalog) {
  const auto catalogs = loadEmbeddedCatalogs();
  const Catalog& english = *catalogs->find("en");
  std::set<std::string> keys = keysWrittenInSources();

  // The scan must see the sources at all: the error texts are looked up by name.
  EXPECT_THAT(keys, ::testing::IsSupersetOf({"errors.generic", "invites.errors.generic",
                                             "invites.errors.sendCooldownIn", "days.monday"}));
  for (const std::string& key : keys) {
    EXPECT_TRUE(exists(english, key)) << key << " is looked up but missing from the catalogs";
  }
}

}  // namespace
}  // namespace kovra::i18n
