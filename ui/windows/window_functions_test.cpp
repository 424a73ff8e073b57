/*
 * Runs the window functions against a headless application and reads the results back from its
 * shell: which windows exist, which one has focus and which addresses were opened. The fixture
 * supplies a facade for the "main" window, and the tests act through it or through a second facade
 * on the same application.
 */
#include "ui/windows/window_functions.h"

#include <gtest/gtest.h>

#include "native/shell/headless_app_test_fixture.h"

namespace kovra::ui::windows {
namespace {

class WindowFunctionsTest : public ::testing::Test {
 protected:
  std::size_t windowCount() const { return app_.shell.windowLabels().size(); }

  // Must stay declared before main_: members are initialised in declaration order, and the facade
  // is built from *app_.app.
  native::testing::HeadlessApp app_;
  native::NativeFacade main_{*app_.app, "main"};
};

TEST_F(WindowFunctionsTest, ASecondOpenOfTheSameItemFocusesItsWindow) {
  struct Case {
    std::function<void(native::NativeFacade&)> open;
    std::string label;
    std::string path;
    std::string title;
    int width;
    int height;
  };
  const std::vector<Case> cases = {
      {[](auto& native) { openRoutineWindow(native, std::string("r-1")); }, "routine-r-1",
       "/routines/r-1", "Edit Routine", 1000, 700},
      {[](auto& native) { openRoutineWindow(native, std::nullopt); }, "routine-new",
       "/routines/new", "New Routine", 1000, 700},
      {[](auto& native) { openClientWindow(native, "c-9"); }, "client-c-9", "/clients/c-9",
       "Client Detail", 1100, 800},
  };
  for (const auto& c : cases) {
    // The loop closes no window, so each case counts from its own baseline instead of a fixed
    // total.
    const std::size_t before = windowCount();
    c.open(main_);
    ASSERT_EQ(windowCount(), before + 1) << c.label;
    const auto* window = app_.shell.window(c.label);
    ASSERT_NE(window, nullptr) << c.label;
    EXPECT_EQ(window->options.path, c.path);
    EXPECT_EQ(window->options.title, c.title);
    EXPECT_EQ(window->options.width, c.width);
    EXPECT_EQ(window->options.height, c.height);

    // Focus moves away first; otherwise the last check could pass just because the new window
    // still had focus from being opened.
    app_.shell.focusWindow("main");
    c.open(main_);
    EXPECT_EQ(windowCount(), before + 1) << c.label << " opened twice";
    EXPECT_EQ(app_.shell.focusedWindow(), c.label);
  }
}

TEST_F(WindowFunctionsTest, InsideAClientsOwnWindowTheButtonFocusesThatWindow) {
  openClientWindow(main_, "c-1");
  // A second facade, acting for the client's own window. The label "client-c-1" is already among
  // the open windows, so the call must focus it and leave the count unchanged.
  native::NativeFacade clientWindow(*app_.app, "client-c-1");
  const std::size_t before = windowCount();
  openClientWindow(clientWindow, "c-1");
  EXPECT_EQ(windowCount(), before);
  EXPECT_EQ(app_.shell.focusedWindow(), "client-c-1");
}

TEST_F(WindowFunctionsTest, AnExternalLinkTheShellRefusesOpensInThePageInstead) {
  std::vector<std::string> inPage;
  auto page = [&](const std::string& url) { inPage.push_back(url); };
  openExternalLink(main_, "https://example.com/terms", page);
  EXPECT_EQ(app_.shell.openedUris(), std::vector<std::string>{"https://example.com/terms"});
  EXPECT_TRUE(inPage.empty());
  // The shell refuses this address by throwing, which sends it to the page callback; the shell's
  // own list keeps just the one entry from the first link.
  openExternalLink(main_, "file:///etc/passwd", page);
  EXPECT_EQ(inPage, std::vector<std::string>{"file:///etc/passwd"});
  EXPECT_EQ(app_.shell.openedUris().size(), 1u);
}

}  // namespace
}  // namespace kovra::ui::windows
