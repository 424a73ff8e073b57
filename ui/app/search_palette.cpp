/*
 * Keeps the palette's open state, query, selection and drawing limit, and turns page events into
 * changes of them. render names the palette's actions in the nodes it builds; they come back to
 * handleEvent, which filters the entries again by the same query, so an index means the same entry
 * as long as both calls get the same list. Running an entry closes the palette and then calls go_
 * with its path.
 */
#include "ui/app/search_palette.h"

#include <algorithm>

#include "ui/components/icon.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui {

namespace c = components;
namespace p = protocol;

namespace {

constexpr const char* kOpenAction = "palette:open";
constexpr const char* kCloseAction = "palette:close";
constexpr const char* kInputAction = "palette:input";
constexpr const char* kKeyAction = "palette:key";
constexpr const char* kRunAction = "palette:run";
constexpr const char* kPointAction = "palette:point";
constexpr const char* kMoreAction = "palette:more";

// The index counts within the filtered list. render sets this id and handleEvent passes it to
// scrollIntoView_, so both must build it here.
std::string optionId(std::size_t index) {
  return "search-option-" + std::to_string(index);
}

const char* headingKey(SearchCategory category) {
  switch (category) {
    case SearchCategory::Clients:
      return "search.clients";
    case SearchCategory::Routines:
      return "search.routines";
    case SearchCategory::Actions:
      return "search.actions";
  }
  return "";
}

// JSON list of the keys handleEvent understands; a further key needs an entry here and a branch
// there. Escape is absent since closing arrives as kCloseAction.
std::string keyFilter() {
  return R"([{"key":"ArrowDown"},{"key":"ArrowUp"},{"key":"Enter"}])";
}

}  // namespace

SearchPalette::SearchPalette(std::function<void(const std::string&)> go,
                             std::function<void(const std::string&)> scrollIntoView)
    : go_(std::move(go)), scrollIntoView_(std::move(scrollIntoView)) {}

// Resets what the last use left behind, as close() only clears the flag.
void SearchPalette::open() {
  open_ = true;
  query_.clear();
  selected_ = 0;
  drawn_ = kDrawnStep;
}

void SearchPalette::run(const SearchEntry& entry) {
  // Closed before go_ runs, so code called from it already sees the palette closed.
  open_ = false;
  go_(entry.path);
}

bool SearchPalette::handleEvent(const UiEvent& event, const std::vector<SearchEntry>& entries) {
  // Tested before the check of open_, which would otherwise swallow the one event that has to work
  // while closed.
  if (event.action == kOpenAction) {
    open();
    return true;
  }
  if (!event.action.starts_with("palette:"))
    return false;
  // Late palette events, such as a click that was under way when it closed, are claimed but change
  // nothing.
  if (!open_)
    return true;
  if (event.action == kCloseAction) {
    close();
    return true;
  }
  if (event.action == kInputAction) {
    const std::string typed = event.value.value_or("");
    // An input event with unchanged text keeps the selection and the drawn rows.
    if (typed != query_) {
      query_ = typed;
      selected_ = 0;
      drawn_ = kDrawnStep;
    }
    return true;
  }
  if (event.action == kMoreAction) {
    // May grow past the list's length; render caps it.
    drawn_ += kDrawnStep;
    return true;
  }
  const auto shown = filterSearchEntries(entries, query_);
  if (event.action == kKeyAction && event.key) {
    // Adding one to selected_ avoids subtracting from an unsigned size, which would wrap around
    // for an empty list.
    if (*event.key == "ArrowDown" && selected_ + 1 < shown.size()) {
      ++selected_;
      // Grows the limit five rows early: with 20 drawn, moving to index 15 raises it to 40.
      if (selected_ + 5 >= drawn_)
        drawn_ += kDrawnStep;
      scrollIntoView_(optionId(selected_));
    } else if (*event.key == "ArrowUp" && selected_ > 0) {
      --selected_;
      scrollIntoView_(optionId(selected_));
    } else if (*event.key == "Enter" && selected_ < shown.size()) {
      // The check above covers an empty result and a list that shrank since the selection was
      // made.
      run(*shown[selected_]);
    }
    return true;
  }
  // A missing, negative or non-numeric argument, or an index past the end of the filtered list, is
  // claimed and ignored.
  const std::size_t index = event.args.is_number_unsigned() ? event.args.get<std::size_t>() : 0;
  if (!event.args.is_number_unsigned() || index >= shown.size())
    return true;
  if (event.action == kPointAction)
    selected_ = index;
  else if (event.action == kRunAction)
    run(*shown[index]);
  return true;
}

Node SearchPalette::render(const std::vector<SearchEntry>& entries,
                           const i18n::Translator& texts) const {
  const auto shown = filterSearchEntries(entries, query_);

  Node results =
      h("div", {{"id", "search-results"}, {"class", "palette__results"}, {"role", "listbox"}});
  if (shown.empty()) {
    results.append(
        h("p", {{"class", "palette__empty"}}, {text(texts.translate("search.noResults"))}));
  }
  // Starts empty, which differs from any category, so the first entry gets a heading. Later
  // headings appear where the category changes, which relies on the filter's grouping; a group
  // beyond the drawn rows has none yet.
  std::optional<SearchCategory> group;
  const std::size_t drawn = std::min(shown.size(), drawn_);
  for (std::size_t index = 0; index < drawn; ++index) {
    const SearchEntry& entry = *shown[index];
    if (entry.category != group) {
      group = entry.category;
      results.append(h("div", {{"class", "palette__heading"}, {"role", "presentation"}},
                       {text(texts.translate(headingKey(entry.category)))}));
    }
    const bool selected = index == selected_;
    Node option = h("div", {{"id", optionId(index)},
                            {"class", selected ? "palette__option is-selected" : "palette__option"},
                            {"role", "option"},
                            {"aria-selected", selected ? "true" : "false"},
                            {std::string(p::kOnClick), kRunAction},
                            {std::string(p::kOnPointerEnter), kPointAction},
                            {std::string(p::kArgs), std::to_string(index)}});
    option.append(c::icon(entry.icon, "palette__option-icon"));
    Node words = h("span", {{"class", "palette__option-text"}},
                   {h("span", {{"class", "palette__label"}}, {text(entry.label)})});
    if (entry.description)
      words.append(h("span", {{"class", "palette__description"}}, {text(*entry.description)}));
    option.append(std::move(words));
    results.append(std::move(option));
  }
  results.asRegion();

  const std::string clearLabel = texts.translate("common.clearField");
  Node field = h("div", {{"class", "palette__field"}},
                 {c::icon(c::Icon::Search, "palette__search-icon"),
                  h("input", {{"id", kFieldId},
                              {"type", "search"},
                              {"class", "palette__input"},
                              {"placeholder", texts.translate("search.placeholder")},
                              {"aria-label", texts.translate("common.search")},
                              {"autocomplete", "off"},
                              {"spellcheck", "false"},
                              {std::string(p::kAutofocus), ""},
                              {std::string(p::kOnInput), kInputAction},
                              {std::string(p::kOnKeydown), kKeyAction},
                              {std::string(p::kKeys), keyFilter()}})});
  // The button has no action of its own; kClears only names the field it empties.
  if (!query_.empty()) {
    field.append(h("button",
                   {{"type", "button"},
                    {"id", "search-palette-clear"},
                    {"class", "palette__clear"},
                    {"aria-label", clearLabel},
                    {"title", clearLabel},
                    {std::string(p::kClears), kFieldId}},
                   {c::icon(c::Icon::Close)}));
  }
  field.append(h("kbd", {{"class", "palette__hint"}}, {text("ESC")}));

  Node panel = h("div",
                 {{"id", "search-palette-panel"},
                  {"class", "palette__panel"},
                  {"role", "dialog"},
                  {"aria-modal", "true"},
                  {"aria-label", texts.translate("common.search")},
                  {"tabindex", "-1"},
                  {std::string(p::kModal), ""},
                  {std::string(p::kOnClose), kCloseAction}},
                 {std::move(field), std::move(results)});
  // A click on the backdrop and the panel's kOnClose share kCloseAction, so both ways out end in
  // the same branch.
  Node overlay =
      h("div", {{"id", "search-palette"}, {"class", "palette"}},
        {h("div", {{"class", "palette__backdrop"}, {std::string(p::kOnClick), kCloseAction}}),
         std::move(panel)});
  overlay.asRegion();
  return overlay;
}

}  // namespace kovra::ui
