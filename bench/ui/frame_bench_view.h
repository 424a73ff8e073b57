/*
 * Supplies made-up clients and routines and a view over them that page scripts can drive. The
 * constructor fills both lists once and opens the palette, and each render draws from the lists,
 * the current route and the palette's state. Events return through handleEvent, which changes that
 * state for the next render or stores a timing message in `report`. A benchmark clears `report`
 * before it acts and waits until it holds an object.
 */
#pragma once

// The frame as the benchmarks drive it: a sidebar of sections beside a
// content area, and the search palette over 500 clients and 500 routines,
// its entries built afresh for every render as the layout builds them.

#include <cstdio>
#include <string>
#include <vector>

#include "i18n/catalogs.h"
#include "native/bridge/json.h"
#include "ui/app/search_palette.h"
#include "ui/screens/pending/pending_screen.h"
#include "ui/view/view.h"

namespace kovra::bench {

// Ids follow i while names follow n, so the list is not in name order. For 500 items n runs 0,
// 419, 338 and so on without repeats, because 7919 is prime and does not divide the count. The int
// product overflows once i passes about 271,000.
inline std::vector<ui::stores::ClientRelationView> paletteClients(int count) {
  std::vector<ui::stores::ClientRelationView> clients;
  for (int i = 0; i < count; ++i) {
    const int n = (i * 7919) % count;
    ui::stores::ClientRelationView relation;
    relation.id = "pc" + std::to_string(i);
    relation.client_id = "c" + std::to_string(i);
    relation.status = "active";
    relation.profile = ui::stores::ClientProfileView{relation.client_id,
                                                     "client" + std::to_string(n) + "@example.com",
                                                     "Client " + std::to_string(n), "client"};
    clients.push_back(std::move(relation));
  }
  return clients;
}

inline std::vector<ui::stores::RoutineView> paletteRoutines(int count) {
  std::vector<ui::stores::RoutineView> routines;
  for (int i = 0; i < count; ++i) {
    ui::stores::RoutineView routine;
    routine.id = "r" + std::to_string(i);
    // Scatters the names as above: with 500 items, i = 1 is "Routine 229" and i = 2 is "Routine
    // 458". The larger factor overflows int sooner, once i passes 20,505.
    routine.name = "Routine " + std::to_string((i * 104729) % count);
    routine.is_active = i % 2 == 0;
    routines.push_back(std::move(routine));
  }
  return routines;
}

class FrameBenchView final : public ui::View {
 public:
  // The palette's two callbacks do nothing. It starts open, so the first keystroke needs no step
  // to open it.
  explicit FrameBenchView(int items)
      : clients_(paletteClients(items)),
        routines_(paletteRoutines(items)),
        palette_([](const std::string&) {}, [](const std::string&) {}) {
    palette_.open();
  }

  ui::Node render() override {
    using ui::h;
    ui::Node sidebar = h("aside", {{"id", "sidebar"}, {"class", "sidebar"}});
    for (const char* section : {"/", "/clients", "/routines"}) {
      // Adding 1 to the pointer skips the slash, giving the ids nav, navclients and navroutines
      // that the route benchmark clicks. The route travels as a JSON string, which handleEvent
      // checks for.
      sidebar.append(h("a",
                       {{"id", std::string("nav") + (section + 1)},
                        {"href", section},
                        {"class", route_ == section ? "nav-link is-active" : "nav-link"},
                        {"data-on-click", "go"},
                        {"data-args", native::bridge::Json(section).dump()}},
                       {ui::text(section)}));
    }
    sidebar.asRegion();
    ui::Node content = h("main", {{"id", "content"}, {"class", "app-content"}});
    content.append(
        ui::screens::makePendingScreen("Section " + route_, ui::components::Icon::Users)->render());
    content.asRegion();
    ui::Node page = h("div", {{"id", "bench-page"}, {"class", "app-layout"}},
                      {std::move(sidebar), std::move(content)});
    if (palette_.isOpen())
      page.append(palette_.render(entries(), texts_));
    // Timing scripts write their JSON here and fire an input event, so the field must be in every
    // render, with the palette open or closed.
    page.append(h("input", {{"id", "probe"}, {"data-on-input", "probe"}, {"aria-hidden", "true"}}));
    return page;
  }

  void handleEvent(const ui::UiEvent& event) override {
    if (event.action == "probe") {
      // Parsing does not throw: a missing value becomes null and malformed text a discarded value.
      // Neither is an object, so a waiting benchmark keeps waiting.
      report = native::bridge::Json::parse(event.value.value_or("null"), nullptr, false);
      return;
    }
    if (event.action == "go" && event.args.is_string()) {
      route_ = event.args.get<std::string>();
      return;
    }
    palette_.handleEvent(event, entries());
  }

  // Lets a benchmark close the palette before it times route changes.
  ui::SearchPalette& palette() { return palette_; }
  native::bridge::Json report;

 private:
  // Runs for each render with the palette open and for each event passed to it, so this cost is
  // part of the keystroke times.
  std::vector<ui::SearchEntry> entries() const {
    return ui::buildSearchEntries(clients_, routines_, texts_);
  }

  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  std::vector<ui::stores::ClientRelationView> clients_;
  std::vector<ui::stores::RoutineView> routines_;
  ui::SearchPalette palette_;
  std::string route_ = "/";
};

}  // namespace kovra::bench
