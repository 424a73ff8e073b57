#pragma once

// The search palette: a panel over a dimmed backdrop with a search field and
// the entries the query lets through, grouped Clients, Routines, Actions.
// Arrow keys move the selection (stopping at either end), Enter and a click run
// the selected entry, Escape closes it (the page sends that to the topmost
// dialog only). The panel and its result list are regions of their own, and
// the field's text is never echoed back: typing sends back the list alone.

#include <functional>
#include <string>
#include <vector>

#include "i18n/translator.h"
#include "ui/app/search_entries.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui {

class SearchPalette {
 public:
  // `go` moves the window to an entry's path; `scrollIntoView` brings the
  // selected entry's element into sight.
  SearchPalette(std::function<void(const std::string& path)> go,
                std::function<void(const std::string& elementId)> scrollIntoView);

  static constexpr const char* kFieldId = "search-palette-input";

  bool isOpen() const { return open_; }
  // Opens with an empty query and the first entry selected.
  void open();
  void close() { open_ = false; }

  const std::string& query() const { return query_; }
  std::size_t selected() const { return selected_; }
  std::size_t drawnLimit() const { return drawn_; }

  // Renders the panel over `entries` (build them fresh for every render).
  Node render(const std::vector<SearchEntry>& entries, const i18n::Translator& texts) const;
  // Returns whether the event was one of the palette's.
  bool handleEvent(const UiEvent& event, const std::vector<SearchEntry>& entries);

  // Entries drawn at first: a little more than the panel shows. A long list
  // grows by as many again as the selection or the scroll nears its end, so a
  // keystroke never redraws a thousand rows.
  static constexpr std::size_t kDrawnStep = 20;

 private:
  void run(const SearchEntry& entry);

  std::function<void(const std::string&)> go_;
  std::function<void(const std::string&)> scrollIntoView_;
  bool open_ = false;
  std::string query_;
  std::size_t selected_ = 0;
  std::size_t drawn_ = kDrawnStep;
};

}  // namespace kovra::ui
