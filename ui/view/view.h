#pragma once

// What a window shows: a view renders the whole window as a node tree from
// its state and handles the events its elements name. The interface calls
// render() after every change, at most once per loop turn.

#include <functional>
#include <string>

#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui {

class View {
 public:
  virtual ~View() = default;
  // The window's content; the interface wraps it in the root region.
  virtual Node render() = 0;
  // An event whose element names `event.action`. Unknown actions are ignored.
  virtual void handleEvent(const UiEvent& event) { (void)event; }
  // The route changed (by the view itself, history or the navigation hook).
  virtual void routeChanged(const std::string& path) { (void)path; }
  // Online state, colour-scheme preference or visibility changed.
  virtual void environmentChanged() {}
  // Whether the view holds back a move to `path` (unsaved work to ask about
  // first). A held move happens only if the view calls `proceed` later.
  virtual bool holdsLeaving(const std::string& path, std::function<void()> proceed) {
    (void)path;
    (void)proceed;
    return false;
  }
};

}  // namespace kovra::ui
