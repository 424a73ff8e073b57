#pragma once

// A table whose sortable headers cycle ascending, descending, unsorted when
// clicked (Enter and Space press the header's button); the sorted header
// carries an arrow. A column is sortable when it has a sort value and is not
// marked unsortable; ordering rules: sort_order.h. While loading the table
// shows five placeholder rows; with no rows, one row with the empty message.
// Rows with an action are focusable and answer Enter and Space like a click.
// The table's body is its own region, so a re-sort sends only the rows.

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/components/action.h"
#include "ui/components/sort_order.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::components {

template <class Row>
struct Column {
  std::string key;  // unique in the table; part of element ids
  std::string header;
  std::function<Node(const Row&)> cell;
  std::function<SortValue(const Row&)> sortValue{};  // none: not sortable
  bool unsortable = false;
  std::string className{};  // added to the column's header and cells
};

template <class Row>
struct TableOptions {
  bool isLoading = false;
  std::string emptyMessage{};
  // A stable key per row, for its element id; none: the row's position in the given list.
  std::function<std::string(const Row&)> rowKey{};
  // What a click (or Enter or Space) on a row sends; none or nullopt: the row is inert.
  std::function<std::optional<Action>(const Row&)> rowAction{};
  std::string label{};  // the table's accessible name
  // Set when every cell and the row's action depend on the row alone (and on
  // what the columns were made with): a long table then reuses each row equal
  // to the one it last rendered on every render, not only after a sort press.
  bool cellsDependOnRowAlone = false;
};

struct SortState {
  std::string column;
  SortDirection direction = SortDirection::Ascending;
  bool operator==(const SortState&) const = default;
};

namespace detail {

struct HeaderCell {
  std::string key;
  std::string header;
  bool sortable = false;
  std::string className;
};

struct BodyRow {
  std::string key;
  std::optional<Action> action;
  std::vector<Node> cells;
};

// Each column's cell class, in column order.
std::vector<std::string> cellClassesOf(const std::vector<HeaderCell>& headers);

Node renderRow(const std::string& tableId, const std::vector<std::string>& cellClasses,
               BodyRow row);

Node renderTable(const std::string& id, const std::vector<HeaderCell>& headers,
                 const std::optional<SortState>& sort, std::vector<Node> rows, bool isLoading,
                 const std::string& emptyMessage, const std::string& label);

// From this many rows a table keeps the rows it built, so that a re-sort
// moves them instead of building them again.
inline constexpr std::size_t kRowsKeptFrom = 200;

// The next state of the three-state cycle after pressing `column`'s header.
std::optional<SortState> nextSort(const std::optional<SortState>& current,
                                  const std::string& column);

// The column named by a header press of table `id`, if `event` is one.
std::optional<std::string> sortedColumnOf(const std::string& id, const UiEvent& event);

}  // namespace detail

template <class Row>
class SortableTable {
 public:
  // `id` is the table's element id and the prefix of its rows' and headers' ids.
  SortableTable(std::string id, std::vector<Column<Row>> columns)
      : id_(std::move(id)), columns_(std::move(columns)) {}

  const std::string& id() const { return id_; }
  const std::optional<SortState>& sort() const { return sort_; }

  // Presses `columnKey`'s header; ignored for a column that cannot sort.
  void cycleSort(const std::string& columnKey) {
    if (const Column<Row>* column = find(columnKey); column && sortable(*column)) {
      sort_ = detail::nextSort(sort_, columnKey);
      reordered_ = true;
    }
  }

  // Handles header presses; returns whether the event was one.
  bool handleEvent(const UiEvent& event) {
    const std::optional<std::string> column = detail::sortedColumnOf(id_, event);
    if (!column)
      return false;
    cycleSort(*column);
    return true;
  }

  // The positions of `rows` in display order.
  std::vector<std::size_t> order(const std::vector<Row>& rows) const {
    const Column<Row>* column = sort_ ? find(sort_->column) : nullptr;
    if (!column || !sortable(*column)) {
      std::vector<std::size_t> natural(rows.size());
      for (std::size_t i = 0; i < natural.size(); ++i)
        natural[i] = i;
      return natural;
    }
    std::vector<SortValue> values;
    values.reserve(rows.size());
    for (const Row& row : rows)
      values.push_back(column->sortValue(row));
    return sortedOrder(values, sort_->direction);
  }

  Node render(const std::vector<Row>& rows, const TableOptions<Row>& options = {}) const {
    std::vector<detail::HeaderCell> headers;
    for (const auto& column : columns_)
      headers.push_back({column.key, column.header, sortable(column), column.className});
    std::vector<Node> body;
    if (!options.isLoading)
      body = renderRows(rows, options, detail::cellClassesOf(headers));
    return detail::renderTable(id_, headers, sort_, std::move(body), options.isLoading,
                               options.emptyMessage, options.label);
  }

 private:
  std::string keyOf(const Row& row, std::size_t position, const TableOptions<Row>& options) const {
    return options.rowKey ? options.rowKey(row) : std::to_string(position);
  }

  Node renderRow(const Row& row, std::string key, const TableOptions<Row>& options,
                 const std::vector<std::string>& cellClasses) const {
    detail::BodyRow rendered;
    rendered.key = std::move(key);
    if (options.rowAction)
      rendered.action = options.rowAction(row);
    rendered.cells.reserve(columns_.size());
    for (const auto& column : columns_)
      rendered.cells.push_back(column.cell(row));
    return detail::renderRow(id_, cellClasses, std::move(rendered));
  }

  std::vector<Node> renderRows(const std::vector<Row>& rows, const TableOptions<Row>& options,
                               const std::vector<std::string>& cellClasses) const {
    std::vector<Node> body;
    body.reserve(rows.size());
    if constexpr (std::equality_comparable<Row> && std::default_initializable<Row>) {
      if (rows.size() >= detail::kRowsKeptFrom) {
        // Unless the cells read only the row, just a sort press is known to
        // leave every cell as it was; after anything else (a new language, a
        // new day, another store) the rows are built afresh.
        const bool reuse = std::exchange(reordered_, false) || options.cellsDependOnRowAlone;
        const std::size_t render = ++renders_;
        for (std::size_t position : order(rows)) {
          const Row& row = rows[position];
          auto [entry, added] = built_.try_emplace(keyOf(row, position, options));
          BuiltRow& built = entry->second;
          if (added || !reuse || !(built.row == row)) {
            built.element = renderRow(row, entry->first, options, cellClasses);
            built.row = row;
          }
          built.render = render;
          body.push_back(*built.element);
        }
        if (built_.size() > rows.size())
          std::erase_if(built_,
                        [render](const auto& entry) { return entry.second.render != render; });
        return body;
      }
    }
    reordered_ = false;
    built_.clear();
    for (std::size_t position : order(rows))
      body.push_back(renderRow(rows[position], keyOf(rows[position], position, options), options,
                               cellClasses));
    return body;
  }

  static bool sortable(const Column<Row>& column) {
    return static_cast<bool>(column.sortValue) && !column.unsortable;
  }
  const Column<Row>* find(const std::string& key) const {
    for (const auto& column : columns_) {
      if (column.key == key)
        return &column;
    }
    return nullptr;
  }

  struct BuiltRow {
    Row row;
    std::optional<Node> element;
    std::size_t render = 0;  // the last render that showed it
  };

  std::string id_;
  std::vector<Column<Row>> columns_;
  std::optional<SortState> sort_;
  // The rows of the last render of a long table, by key, and whether only
  // their order changed since.
  mutable std::unordered_map<std::string, BuiltRow> built_;
  mutable std::size_t renders_ = 0;
  mutable bool reordered_ = false;
};

}  // namespace kovra::ui::components
