#pragma once

// A keyboard on the test's X display (DISPLAY), for driving a program that
// runs in a process of its own: keys go through XTest to the window under
// the pointer, as a trainer's keyboard would send them. Also tells whether
// anything has been painted on the screen yet.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

namespace kovra::testing {

class XKeyboard {
 public:
  XKeyboard() : display_(XOpenDisplay(nullptr), XCloseDisplay) {
    if (!display_)
      throw std::runtime_error("cannot open the X display");
  }

  // Moves the pointer over (x, y): without a window manager, keys go to the
  // window under it.
  void pointAt(int x, int y) {
    XTestFakeMotionEvent(display_.get(), 0, x, y, 0);
    XFlush(display_.get());
  }

  // A click of the first button at (x, y), as a trainer's mouse makes it.
  void clickAt(int x, int y) {
    pointAt(x, y);
    XTestFakeButtonEvent(display_.get(), 1, True, 0);
    XTestFakeButtonEvent(display_.get(), 1, False, 0);
    XFlush(display_.get());
  }

  // A named key: "Tab", "Return".
  void press(const char* keyName) { tap(XStringToKeysym(keyName)); }

  // A named key held with a modifier: chord("Control_L", "n") for Ctrl+N.
  void chord(const char* modifierName, const char* keyName) {
    Display* display = display_.get();
    const KeyCode modifier = XKeysymToKeycode(display, XStringToKeysym(modifierName));
    if (modifier == 0)
      throw std::runtime_error("no such modifier on the test display");
    XTestFakeKeyEvent(display, modifier, True, 0);
    tap(XStringToKeysym(keyName));
    XTestFakeKeyEvent(display, modifier, False, 0);
    XFlush(display);
  }

  // Printable ASCII, one key (with Shift where the layout needs it) per character.
  void type(std::string_view text) {
    for (const char c : text)
      tap(static_cast<KeySym>(static_cast<unsigned char>(c)));
  }

  // How many colours the screen shows (every 4th pixel of every 4th row): an
  // unpainted display has one or two, a rendered page many more.
  std::size_t coloursOnScreen() {
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    const std::unique_ptr<XImage, int (*)(XImage*)> image(
        XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap),
        [](XImage* unused) { return XDestroyImage(unused); });
    if (!image)
      return 0;
    std::set<unsigned long> colours;
    for (int y = 0; y < attributes.height; y += 4) {
      for (int x = 0; x < attributes.width; x += 4)
        colours.insert(XGetPixel(image.get(), x, y));
    }
    return colours.size();
  }

 private:
  void tap(KeySym symbol) {
    Display* display = display_.get();
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0)
      throw std::runtime_error("no key for this character on the test display");
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (shifted)
      XTestFakeKeyEvent(display, shift, True, 0);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    if (shifted)
      XTestFakeKeyEvent(display, shift, False, 0);
    XFlush(display);
    // A person types a few keys a second; a burst can outrun the page.
    usleep(20'000);
  }

  std::unique_ptr<Display, int (*)(Display*)> display_;
};

}  // namespace kovra::testing
