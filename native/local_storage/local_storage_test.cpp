/*
 * Drives the store through real files in a temporary directory made for each test. The file sits
 * in a subfolder that does not exist at first, so the first save has to create it. Restarts are
 * played by building a second LocalStorage on the same path, which shares nothing with the first
 * but the file.
 */
#include "native/local_storage/local_storage.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/file_mode.h"
#include "tests/support/temp_directory.h"

namespace kovra::native {
namespace {

class LocalStorageTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return directory_.path() / "storage" / "kovra_app.json"; }
  kovra::testing::TempDirectory directory_;
};

TEST_F(LocalStorageTest, ValuesSurviveARestart) {
  {
    LocalStorage storage(file());
    EXPECT_EQ(storage.getItem("vantelo-theme"), std::nullopt);
    EXPECT_TRUE(storage.setItem("vantelo-theme", "light"));
    EXPECT_TRUE(storage.setItem("vantelo-language", "it"));
    EXPECT_TRUE(storage.setItem("vantelo-language", "es"));
    // Quotes and a line break have to survive JSON escaping, in the key as well as the value.
    EXPECT_TRUE(storage.setItem("odd \"key\"", "line\nbreak"));
    EXPECT_TRUE(storage.removeItem("vantelo-theme"));
  }
  LocalStorage reopened(file());
  EXPECT_EQ(reopened.getItem("vantelo-theme"), std::nullopt);
  EXPECT_EQ(reopened.getItem("vantelo-language"), "es");
  EXPECT_EQ(reopened.getItem("odd \"key\""), "line\nbreak");
  // Two keys remain: the language, written twice, and the odd one; the theme was removed.
  EXPECT_EQ(reopened.keys().size(), 2u);
}

// The stored session lives here: the owner's alone whatever the umask, and no
// temporary copy left beside it.
TEST_F(LocalStorageTest, TheFileAndItsFolderAreTheOwnersAlone) {
  const kovra::testing::OpenUmask openUmask;
  {
    LocalStorage storage(file());
    EXPECT_TRUE(storage.setItem("session", "token"));
  }
  EXPECT_EQ(kovra::testing::fileModeOf(file()), 0600u);
  EXPECT_EQ(kovra::testing::fileModeOf(file().parent_path()), 0700u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()), {}), 1);

  // Widened by hand, so the narrowing checked below can only come from the constructor.
  std::filesystem::permissions(file(), std::filesystem::perms::all);
  LocalStorage reopened(file());
  EXPECT_EQ(kovra::testing::fileModeOf(file()), 0600u)
      << "a file from an older build is narrowed at start";
  EXPECT_EQ(reopened.getItem("session"), "token");
}

TEST_F(LocalStorageTest, ListenersHearOfEachChangedKeyOnly) {
  LocalStorage storage(file());
  std::vector<std::string> heard;
  auto subscription = storage.onChange([&](const std::string& key) { heard.push_back(key); });
  storage.setItem("vantelo-language", "es");
  // The same value again is saved but not announced, so it adds nothing to heard.
  storage.setItem("vantelo-language", "es");
  storage.setItem("vantelo-theme", "dark");
  storage.removeItem("vantelo-theme");
  // Removing an absent key changes nothing and has to stay silent.
  storage.removeItem("never-set");
  subscription.cancel();
  storage.setItem("vantelo-language", "it");
  // The theme appears twice, once for being set and once for being removed; the change after
  // cancel is absent.
  EXPECT_EQ(heard,
            (std::vector<std::string>{"vantelo-language", "vantelo-theme", "vantelo-theme"}));
}

TEST_F(LocalStorageTest, AnUnreadableFileIsSetAsideAndTheStoreStartsEmpty) {
  std::filesystem::create_directories(file().parent_path());
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // store opens it.
  std::ofstream(file()) << "{not json";
  LocalStorage storage(file());
  EXPECT_TRUE(storage.keys().empty());
  EXPECT_TRUE(std::filesystem::exists(file().string() + ".damaged"));
  // The damaged file was moved away, so this save starts a new one at the old path.
  EXPECT_TRUE(storage.setItem("vantelo-theme", "dark"));
  EXPECT_EQ(LocalStorage(file()).getItem("vantelo-theme"), "dark");
}

TEST_F(LocalStorageTest, EachOriginHasAFileOfItsOwn) {
  EXPECT_EQ(LocalStorage::fileFor("/cfg", "kovra://app"),
            std::filesystem::path("/cfg/kovra_app.json"));
  EXPECT_NE(LocalStorage::fileFor("/cfg", "kovra://app"),
            LocalStorage::fileFor("/cfg", "https://example.com"));
}

}  // namespace
}  // namespace kovra::native
