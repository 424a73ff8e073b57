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
  Node press =
      h("button",
        {{"type", "button"}, {"id", tableId + "-sort-" + header.key}, {"class", "table__sort"}},
        {text(header.header)});
  if (sorted)
    press.append(icon(ascending ? Icon::ArrowUp : Icon::ArrowDown, "table__arrow"));
  bindAction(press, protocol::kOnClick,
             {componentAction(tableId, "sort"), native::bridge::Json{{"column", header.key}}});
  cell.append(std::move(press));
  return cell;
}

}  // namespace

Node renderTable(const std::string& id, const std::vector<HeaderCell>& headers,
                 const std::optional<SortState>& sort, std::vector<BodyRow> rows, bool isLoading,
                 const std::string& emptyMessage, const std::string& label) {
  Node headRow = h("tr");
  for (const auto& header : headers)
    headRow.append(headerCell(id, header, sort));

  Node body = h("tbody", {{"id", id + "-body"}});
  if (isLoading) {
    for (int i = 0; i < kPlaceholderRows; ++i)
      body.append(skeletonTableRow(static_cast<int>(headers.size())));
  } else if (rows.empty()) {
    body.append(h("tr", {{"class", "table__row table__row--empty"}},
                  {h("td",
                     {{"colspan", std::to_string(std::max<std::size_t>(headers.size(), 1))},
                      {"class", "table__empty"}},
                     {text(emptyMessage)})}));
  } else {
    for (auto& row : rows) {
      Node tr = h("tr", {{"id", id + "-row-" + row.key}, {"class", "table__row"}});
      if (row.action) {
        tr.set("class", "table__row table__row--clickable");
        tr.set("tabindex", "0");
        tr.set(std::string(protocol::kKeyActivate));
        bindAction(tr, protocol::kOnClick, *row.action);
      }
      for (std::size_t i = 0; i < row.cells.size(); ++i) {
        const std::string& extra = i < headers.size() ? headers[i].className : std::string();
        tr.append(h("td", {{"class", withClass("table__cell", extra)}}, {std::move(row.cells[i])}));
      }
      body.append(std::move(tr));
    }
  }
  // The page may leave rows far from the viewport out of the document.
  body.set(std::string(protocol::kWindowed));
  body.asRegion();

  Node table = h("table", {{"id", id}, {"class", "table"}});
  if (!label.empty())
    table.set("aria-label", label);
  // Tells assistive software how many rows there are, drawn or not (the header row included).
  if (!isLoading && !rows.empty())
    table.set("aria-rowcount", std::to_string(rows.size() + 1));
  if (isLoading)
    table.set("aria-busy", "true");
  table.append(h("thead", {}, {std::move(headRow)}));
  table.append(std::move(body));
  return h("div", {{"class", "table-container"}}, {std::move(table)});
}

std::optional<SortState> nextSort(const std::optional<SortState>& current,
                                  const std::string& column) {
  if (!current || current->column != column)
    return SortState{column, SortDirection::Ascending};
  if (current->direction == SortDirection::Ascending)
    return SortState{column, SortDirection::Descending};
  return std::nullopt;
}

std::optional<std::string> sortedColumnOf(const std::string& id, const UiEvent& event) {
  if (event.action != componentAction(id, "sort"))
    return std::nullopt;
  if (!event.args.is_object() || !event.args.contains("column") ||
      !event.args["column"].is_string())
    return std::string();  // ours, but names no column
  return event.args["column"].get<std::string>();
}

}  // namespace detail
}  // namespace kovra::ui::components
