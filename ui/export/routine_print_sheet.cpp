/*
 * Lays a routine out as nodes for printing, taking its rows from exportRows so that paper and
 * exported table show the same sets. routinePrintSheet builds the frame and one section per day,
 * and dayTable fills each section. Rows and sections are completed first and then moved into their
 * parent.
 */
#include "ui/export/routine_print_sheet.h"

namespace kovra::ui::exports {

namespace {

// Only an absent value becomes a dash; a present but empty string stays empty. exportRows has
// already made blank weights and notes absent.
std::string orDash(const std::optional<std::string>& value) {
  return value ? *value : "-";
}

Node cell(std::string content, const char* className = nullptr) {
  Node td = h("td", {}, {text(std::move(content))});
  if (className)
    td.set("class", className);
  return td;
}

Node dayTable(const RoutineExportDay& day, const routines::MessageLookup& texts) {
  Node head = h("tr");
  // There is no day column, as the section heading names the day. The header is "rest" and not
  // "restSeconds" because the cells carry their own unit, as in "90s".
  for (const char* key : {"exercise", "set", "setType", "reps", "weight", "rpe", "rest", "notes"})
    head.append(h("th", {}, {text(texts(std::string("export.headers.") + key))}));
  Node body = h("tbody");
  for (const auto& exercise : day.exercises) {
    const auto rows = exportRows(exercise);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& row = rows[i];
      Node tr = h("tr");
      // The exercise cell goes into the first row and spans the others: with 3 sets it gets
      // rowspan 3, and the second and third rows start at the set number. Adding it to those rows
      // too would push their cells one column to the right.
      if (i == 0) {
        tr.append(h("th",
                    {{"scope", "rowgroup"},
                     {"rowspan", std::to_string(rows.size())},
                     {"class", "print-sheet__exercise"}},
                    {text(exercise.name)}));
      }
      tr.append(cell(std::to_string(row.setNumber)));
      tr.append(cell(routines::setTypeText(row.setType, texts)));
      tr.append(cell(row.reps));
      tr.append(cell(orDash(row.weight)));
      tr.append(cell(row.targetRpe ? std::to_string(*row.targetRpe) : "-"));
      tr.append(cell(row.restSeconds ? std::to_string(*row.restSeconds) + "s" : "-"));
      tr.append(cell(orDash(row.notes), "print-sheet__notes"));
      body.append(std::move(tr));
    }
  }
  return h("table", {{"class", "print-sheet__table"}},
           {h("thead", {}, {std::move(head)}), std::move(body)});
}

}  // namespace

Node routinePrintSheet(const RoutineExport& routine, const std::optional<std::string>& subtitle,
                       const routines::MessageLookup& texts) {
  const std::string title = routine.name.empty() ? texts("export.routine") : routine.name;
  Node sheet = h("article", {{"class", "print-sheet"}});
  sheet.append(h("title", {}, {text(title)}));
  sheet.append(h("h1", {{"class", "print-sheet__title"}}, {text(title)}));
  if (subtitle && !subtitle->empty())
    sheet.append(h("p", {{"class", "print-sheet__subtitle"}}, {text(*subtitle)}));
  // A day without exercises still gets its heading and a table with no body rows.
  for (const auto& day : routine.days) {
    Node section = h("section", {{"class", "print-sheet__day"}});
    section.append(
        h("h2", {{"class", "print-sheet__day-title"}}, {text(exportDayLabel(day, texts))}));
    section.append(dayTable(day, texts));
    sheet.append(std::move(section));
  }
  return sheet;
}

}  // namespace kovra::ui::exports
