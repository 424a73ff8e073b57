/*
 * Builds a repeatable list of made-up clients once, when the view is constructed, and renders it
 * through a table that keeps its own sort state between renders. Events go to the table first, and
 * what it does not take may be a measurement from the page, sent through the probe input and left
 * in a public field for the benchmark to poll.
 */
#pragma once

// A client list in a sortable table, as the benchmarks drive it; with a cell
// length, each e-mail cell is padded to that many characters.

#include <cstdio>
#include <string>
#include <vector>

#include "native/bridge/json.h"
#include "ui/components/badge.h"
#include "ui/components/sortable_table.h"
#include "ui/view/view.h"

namespace kovra::bench {

struct BenchClient {
  std::string id;
  std::string name;
  std::string email;
  double sessions = 0;
  bool active = true;
  bool operator==(const BenchClient&) const = default;
};

inline std::vector<BenchClient> benchClients(int count, std::size_t cellLength = 0) {
  std::vector<BenchClient> clients;
  // A fixed shuffle, so that every sort moves most rows.
  for (int i = 0; i < count; ++i) {
    // With 1,000 rows, i = 1 gives 7919 % 1000 = 919, so the second row is "Client 919". Numbers
    // stay distinct as long as count is not a multiple of the prime 7919. A count of 0 never
    // reaches the modulo.
    const int n = (i * 7919) % count;
    char name[32];
    std::snprintf(name, sizeof name, "Client %d", n);
    std::string email = "client" + std::to_string(n) + "@example.com";
    while (email.size() < cellLength)
      email += " training notes";
    // The loop overshoots by up to 14 characters, so this cuts to the exact length. Without the
    // check, a length of 0 would empty every address.
    if (cellLength > 0)
      email.resize(cellLength);
    clients.push_back({"c" + std::to_string(i), name, std::move(email),
                       static_cast<double>((n * 37) % 101), n % 3 != 0});
  }
  return clients;
}

class TableBenchView final : public ui::View {
 public:
  explicit TableBenchView(int rows, std::size_t cellLength = 0)
      : clients_(benchClients(rows, cellLength)) {}

  ui::Node render() override {
    using namespace ui::components;
    ui::Node page = ui::h("main", {{"id", "bench-page"}});
    // The key comes from the id, which follows the row's index and is unique. Cells must go on
    // reading nothing but their own row for cellsDependOnRowAlone to hold.
    page.append(table_.render(clients_, {.rowKey = [](const BenchClient& c) { return c.id; },
                                         .rowAction =
                                             [](const BenchClient& c) {
                                               return std::optional<Action>(
                                                   Action{"openClient",
                                                          native::bridge::Json{{"id", c.id}}});
                                             },
                                         .label = "Clients",
                                         .cellsDependOnRowAlone = true}));
    page.append(
        ui::h("input", {{"id", "probe"}, {"data-on-input", "probe"}, {"aria-hidden", "true"}}));
    return page;
  }

  void handleEvent(const ui::UiEvent& event) override {
    if (table_.handleEvent(event))
      return;
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object, so a caller waiting for is_object() keeps waiting.
    if (event.action == "probe")
      report = native::bridge::Json::parse(event.value.value_or("null"), nullptr, false);
  }

  // Set it to null before each measurement, or the previous result ends the wait at once.
  native::bridge::Json report;

 private:
  std::vector<BenchClient> clients_;
  // The benchmark's script and events rely on this id and the column keys: "bench-body",
  // "bench-sort-name" and "bench:sort".
  ui::components::SortableTable<BenchClient> table_{
      "bench",
      {
          {.key = "name",
           .header = "Name",
           .cell = [](const BenchClient& c) { return ui::text(c.name); },
           .sortValue = [](const BenchClient& c) -> ui::components::SortValue { return c.name; }},
          {.key = "email",
           .header = "Email",
           .cell = [](const BenchClient& c) { return ui::text(c.email); },
           .sortValue = [](const BenchClient& c) -> ui::components::SortValue { return c.email; }},
          {.key = "sessions",
           .header = "Sessions",
           .cell = [](const BenchClient& c) { return ui::text(std::to_string(int(c.sessions))); },
           .sortValue = [](const BenchClient& c) -> ui::components::SortValue {
             return c.sessions;
           }},
          {.key = "status",
           .header = "Status",
           .cell =
               [](const BenchClient& c) {
                 return ui::components::badge(c.active ? "Active" : "Inactive",
                                              c.active ? ui::components::BadgeTone::Success
                                                       : ui::components::BadgeTone::Neutral);
               }},
      }};
};

}  // namespace kovra::bench
