/*
 * Finds elements by filtering the index in document order through collect, which applies the scope
 * and visibility, while the query supplies its own test. The get methods built on it pass the
 * matches to single, which returns the one match or throws an error naming what was sought. Lookup
 * by id asks the index directly and so repeats the scope and visibility checks itself. The
 * pointers and references returned lead into the indexed tree and are good only as long as it
 * lives.
 */
#include "ui/testing/queries.h"

#include "ui/testing/accessibility.h"

namespace kovra::ui::testing {
namespace {

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string roleDescription(std::string_view role, std::optional<std::string_view> name) {
  std::string what = "role " + quoted(role);
  if (name)
    what += " named " + quoted(*name);
  return what;
}

// Counts direct text children only, so an element is not matched through its descendants: a
// paragraph holding "Total " and a bold element with "5" has the own text "Total".
std::string ownText(const Node& element) {
  std::string text;
  for (const auto& child : element.children()) {
    if (child.isText())
      text += child.content();
  }
  return normalizedSpace(text);
}

// Restricts label queries to controls and explicitly labelled elements, so that a heading whose
// content reads the same as a field's label is not a second match.
bool takesLabel(const Node& element) {
  const std::string& tag = element.tag();
  return tag == "input" || tag == "select" || tag == "textarea" || tag == "button" ||
         element.attribute("aria-label") || element.attribute("aria-labelledby");
}

const Node* firstOrNull(const std::vector<const Node*>& found) {
  return found.empty() ? nullptr : found.front();
}

}  // namespace

template <class Test>
std::vector<const Node*> Queries::collect(Test test, bool skipInaccessible) const {
  std::vector<const Node*> found;
  for (const Node* element : index_.elements()) {
    if (!index_.isInside(*element, scope_))
      continue;
    // Role queries and describe skip what assistive technology cannot reach; the other callers
    // skip only what is hidden from everyone.
    if (skipInaccessible ? isInaccessible(*element, index_) : isHidden(*element, index_))
      continue;
    if (test(*element))
      found.push_back(element);
  }
  return found;
}

// Takes the whole list rather than a first match so that an ambiguous query fails too. With no
// match, the message lists the elements with roles in this scope.
const Node& Queries::single(std::vector<const Node*> found, const std::string& what) const {
  if (found.size() == 1)
    return *found.front();
  if (found.empty())
    throw QueryError("no element with " + what + " on screen; elements with roles:\n" + describe());
  throw QueryError(std::to_string(found.size()) + " elements with " + what +
                   " on screen; expected one");
}

std::vector<const Node*> Queries::queryAllByRole(std::string_view role,
                                                 std::optional<std::string_view> name) const {
  // An absent name accepts any name, whereas an empty one demands an element whose accessible name
  // is empty.
  const std::string wantedName = name ? normalizedSpace(*name) : std::string();
  return collect(
      [&](const Node& element) {
        return roleOf(element) == role && (!name || accessibleName(element, index_) == wantedName);
      },
      true);
}

const Node& Queries::getByRole(std::string_view role, std::optional<std::string_view> name) const {
  return single(queryAllByRole(role, name), roleDescription(role, name));
}

const Node* Queries::queryByRole(std::string_view role,
                                 std::optional<std::string_view> name) const {
  auto found = queryAllByRole(role, name);
  // More than one match is an error even here; single is called for its exception, and its result
  // is not used.
  if (found.size() > 1)
    single(found, roleDescription(role, name));
  return firstOrNull(found);
}

std::vector<const Node*> Queries::queryAllByLabel(std::string_view label) const {
  const std::string wanted = normalizedSpace(label);
  return collect(
      [&](const Node& element) {
        return takesLabel(element) && accessibleName(element, index_) == wanted;
      },
      false);
}

const Node& Queries::getByLabel(std::string_view label) const {
  return single(queryAllByLabel(label), "label " + quoted(label));
}

const Node* Queries::queryByLabel(std::string_view label) const {
  auto found = queryAllByLabel(label);
  if (found.size() > 1)
    single(found, "label " + quoted(label));
  return firstOrNull(found);
}

std::vector<const Node*> Queries::queryAllByText(std::string_view text) const {
  const std::string wanted = normalizedSpace(text);
  return collect([&](const Node& element) { return ownText(element) == wanted; }, false);
}

const Node& Queries::getByText(std::string_view text) const {
  return single(queryAllByText(text), "text " + quoted(text));
}

const Node* Queries::queryByText(std::string_view text) const {
  auto found = queryAllByText(text);
  if (found.size() > 1)
    single(found, "text " + quoted(text));
  return firstOrNull(found);
}

const Node& Queries::getByTestId(std::string_view testId) const {
  return single(collect(
                    [&](const Node& element) {
                      const std::string* value = element.attribute("data-testid");
                      return value && *value == testId;
                    },
                    false),
                "test id " + quoted(testId));
}

const Node* Queries::queryByTestId(std::string_view testId) const {
  return firstOrNull(collect(
      [&](const Node& element) {
        const std::string* value = element.attribute("data-testid");
        return value && *value == testId;
      },
      false));
}

const Node& Queries::getById(std::string_view id) const {
  const Node* found = queryById(id);
  if (!found)
    throw QueryError("no element with id " + quoted(id) + " on screen");
  return *found;
}

const Node* Queries::queryById(std::string_view id) const {
  const Node* found = index_.byId(id);
  // The index covers the whole tree, so an element outside the scope must be turned down here.
  if (!found || !index_.isInside(*found, scope_) || isHidden(*found, index_))
    return nullptr;
  return found;
}

std::string Queries::describe() const {
  std::string lines;
  for (const Node* element : collect([](const Node& e) { return !roleOf(e).empty(); }, true))
    lines += "  " + roleOf(*element) + " " + quoted(accessibleName(*element, index_)) + "\n";
  return lines;
}

}  // namespace kovra::ui::testing
