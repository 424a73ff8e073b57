/*
 * Builds a table's nodes from headers and rows whose cells are already rendered, so none of this
 * depends on the row type. A header press travels as an action that names its column;
 * sortedColumnOf recognizes it and reads the name back, and nextSort gives the state from which
 * the next render draws the arrow and aria-sort. The row order is decided before renderTable,
 * which shows the rows as given.
 */
#include "ui/components/sortable_table.h"

#include "ui/components/icon.h"
#include "ui/components/skeleton.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::components {
namespace detail {
namespace {

constexpr int kPlaceholderRows = 5;

std::string withClass(std::string base, const std::string& extra) {
  if (!extra.empty()) {
    base += ' ';
    base += extra;
  }
  return base;
}

Node headerCell(const std::string& tableId, const HeaderCell& header,
                const std::optional<SortState>& sort) {
  Node cell = h("th", {{"scope", "col"}, {"class", withClass("table__header", header.className)}});
  if (!header.sortable) {
    cell.append(text(header.header));
    return cell;
  }
  const bool sorted = sort && sort->column == header.key;
  const bool ascending = sorted && sort->direction == SortDirection::Ascending;
  if (sorted)
    cell.set("aria-sort", ascending ? "ascending" : "descending");
  // The id depends only on the table and the column, not on the sort state, so the button can be
  // found again after a re-sort.
  Node press =
      h("button",
        {{"type", "button"}, {"id", tableId + "-sort-" + header.key}, {"class", "table__sort"}},
        {text(header.header)});
  if (sorted)
    press.append(icon(ascending ? Icon::ArrowUp : Icon::ArrowDown, "table__arrow"));
  // sortedColumnOf expects this same action name and the key under "column"; change both together.
  bindAction(press, protocol::kOnClick,
             {componentAction(tableId, "sort"), native::bridge::Json{{"column", header.key}}});
  cell.append(std::move(press));
  return cell;
}

}  // namespace

// Joined once for the whole table and looked up by column position, instead of once per cell.
std::vector<std::string> cellClassesOf(const std::vector<HeaderCell>& headers) {
  std::vector<std::string> classes;
  classes.reserve(headers.size());
  for (const auto& header : headers)
    classes.push_back(withClass("table__cell", header.className));
  return classes;
}

Node renderRow(const std::string& tableId, const std::vector<std::string>& cellClasses,
               BodyRow row) {
  // Every vector is sized up front: a long table builds many rows.
  std::vector<Attribute> attributes;
  // A clickable row sets four attributes here, which leaves room for two more when bindAction
  // runs.
  attributes.reserve(row.action ? 6 : 2);
  attributes.emplace_back("id", tableId + "-row-" + row.key);
  if (row.action) {
    attributes.emplace_back("class", "table__row table__row--clickable");
    attributes.emplace_back("tabindex", "0");
    attributes.emplace_back(std::string(protocol::kKeyActivate), std::string());
  } else {
    attributes.emplace_back("class", "table__row");
  }
  std::vector<Node> cells;
  cells.reserve(row.cells.size());
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    // A braced list would copy the node, as its elements are const; a vector lets the cell be
    // moved in.
    std::vector<Node> content;
    content.push_back(std::move(row.cells[i]));
    cells.push_back(
        Node::element("td", {{"class", i < cellClasses.size() ? cellClasses[i] : "table__cell"}},
                      std::move(content)));
  }
  Node tr = Node::element("tr", std::move(attributes), std::move(cells));
  if (row.action)
    bindAction(tr, protocol::kOnClick, *row.action);
  return tr;
}

Node renderTable(const std::string& id, const std::vector<HeaderCell>& headers,
                 const std::optional<SortState>& sort, std::vector<Node> rows, bool isLoading,
                 const std::string& emptyMessage, const std::string& label) {
  // Counted now because rows is moved into the body further down.
  const std::size_t rowCount = isLoading ? 0 : rows.size();
  Node headRow = h("tr");
  for (const auto& header : headers)
    headRow.append(headerCell(id, header, sort));

  Node body = h("tbody", {{"id", id + "-body"}});
  if (isLoading) {
    for (int i = 0; i < kPlaceholderRows; ++i)
      body.append(skeletonTableRow(static_cast<int>(headers.size())));
  } else if (rows.empty()) {
    // One cell spans the full width; the minimum of 1 keeps colspan valid for a table with no
    // columns.
    body.append(h("tr", {{"class", "table__row table__row--empty"}},
                  {h("td",
                     {{"colspan", std::to_string(std::max<std::size_t>(headers.size(), 1))},
                      {"class", "table__empty"}},
                     {text(emptyMessage)})}));
  } else {
    body = Node::element("tbody", {{"id", id + "-body"}}, std::move(rows));
  }
  // The page may leave rows far from the viewport out of the document.
  body.set(std::string(protocol::kWindowed));
  // Marked after the branches because the last one replaces body and would drop anything set
  // earlier.
  body.asRegion();

  Node table = h("table", {{"id", id}, {"class", "table"}});
  if (!label.empty())
    table.set("aria-label", label);
  // Tells assistive software how many rows there are, drawn or not (the header row included).
  if (!isLoading && rowCount > 0)
    table.set("aria-rowcount", std::to_string(rowCount + 1));
  if (isLoading)
    table.set("aria-busy", "true");
  Node head = h("thead");
  head.append(std::move(headRow));
  table.append(std::move(head));
  table.append(std::move(body));
  Node container = h("div", {{"class", "table-container"}});
  container.append(std::move(table));
  return container;
}

std::optional<SortState> nextSort(const std::optional<SortState>& current,
                                  const std::string& column) {
  // Pressing name three times gives ascending, descending, unsorted; name and then sessions gives
  // sessions ascending, whatever name had reached.
  if (!current || current->column != column)
    return SortState{column, SortDirection::Ascending};
  if (current->direction == SortDirection::Ascending)
    return SortState{column, SortDirection::Descending};
  return std::nullopt;
}

std::optional<std::string> sortedColumnOf(const std::string& id, const UiEvent& event) {
  // nullopt means the event belongs to someone else, so the caller can try other handlers.
  if (event.action != componentAction(id, "sort"))
    return std::nullopt;
  // The tests run left to right, so the value's type is asked only after the key is known to
  // exist.
  if (!event.args.is_object() || !event.args.contains("column") ||
      !event.args["column"].is_string())
    return std::string();  // ours, but names no column
  return event.args["column"].get<std::string>();
}

}  // namespace detail
}  // namespace kovra::ui::components
