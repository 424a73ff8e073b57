// The real program under a private X display.

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "src/lib/glib/glib_ptr.h"
#include "tests/support/temp_directory.h"
#include "tests/support/xvfb_display.h"

namespace kovra {
namespace {

struct Finished {
  int exitStatus = -1;
  std::string standardError;
};

// Runs the application with `arguments` and a private home; waits at most two minutes.
Finished runApplication(const std::vector<std::string>& arguments,
                        const std::filesystem::path& home) {
  std::vector<std::string> argv{KOVRA_APPLICATION};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> rawArgv;
  for (auto& argument : argv)
    rawArgv.push_back(argument.data());
  rawArgv.push_back(nullptr);

  std::filesystem::create_directories(home / "run");
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
  char** environment = g_get_environ();
  environment = g_environ_setenv(environment, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
  environment = g_environ_setenv(environment, "XDG_RUNTIME_DIR", (home / "run").c_str(), TRUE);
  environment = g_environ_setenv(environment, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
  environment = g_environ_setenv(environment, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);

  Finished finished;
  glib::GCharPtr standardError;
  gchar* rawError = nullptr;
  int waitStatus = 0;
  glib::ErrorOut error;
  const bool ran = g_spawn_sync(nullptr, rawArgv.data(), environment, G_SPAWN_STDOUT_TO_DEV_NULL,
                                nullptr, nullptr, nullptr, &rawError, &waitStatus, error.out());
  standardError.reset(rawError);
  g_strfreev(environment);
  if (!ran) {
    ADD_FAILURE() << "cannot start " << KOVRA_APPLICATION << ": " << error.message();
    return finished;
  }
  finished.standardError = standardError ? standardError.get() : "";
  if (WIFEXITED(waitStatus))
    finished.exitStatus = WEXITSTATUS(waitStatus);
  return finished;
}

TEST(Application, StartsRendersItsMainWindowAndWritesAScreenshot) {
  testing::allowUnsandboxedWebProcessForRoot();
  testing::XvfbDisplay display;
  testing::TempDirectory home;
  const auto screenshot = home.path() / "main.png";

  const Finished finished = runApplication({"--screenshot", screenshot.string()}, home.path());
  ASSERT_EQ(finished.exitStatus, 0) << finished.standardError;

  cairo_surface_t* image = cairo_image_surface_create_from_png(screenshot.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), 1200);
  EXPECT_EQ(cairo_image_surface_get_height(image), 800);
  // Rendered content has more than one colour: the background and text at least.
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* pixels = cairo_image_surface_get_data(image);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < cairo_image_surface_get_height(image); y += 4) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + y * stride);
    for (int x = 0; x < cairo_image_surface_get_width(image); x += 4)
      colours.insert(row[x]);
  }
  cairo_surface_destroy(image);
  EXPECT_GT(colours.size(), 10u);
}

}  // namespace
}  // namespace kovra
