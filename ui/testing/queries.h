#pragma once

// Finding elements in a rendered tree the way a person finds them on screen:
// by role and accessible name, by label, by text, by test id (data-testid)
// or by id. get… throws QueryError unless exactly one element matches;
// query… returns null when none does; …All… return every match in document
// order. Names and texts match exactly after white space is normalised.
// Elements inside [hidden] never match; role queries also skip what is
// hidden from assistive technology (aria-hidden="true").

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/testing/tree_index.h"
#include "ui/view/node.h"

namespace kovra::ui::testing {

class QueryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Queries {
 public:
  // Searches the subtree under `scope` (itself included) of the tree `index` describes.
  Queries(const TreeIndex& index, const Node& scope) : index_(index), scope_(scope) {}

  const Node& getByRole(std::string_view role, std::optional<std::string_view> name = {}) const;
  const Node* queryByRole(std::string_view role, std::optional<std::string_view> name = {}) const;
  std::vector<const Node*> queryAllByRole(std::string_view role,
                                          std::optional<std::string_view> name = {}) const;

  // Controls, buttons and elements with aria-label or aria-labelledby whose
  // accessible name is `label`.
  const Node& getByLabel(std::string_view label) const;
  const Node* queryByLabel(std::string_view label) const;
  std::vector<const Node*> queryAllByLabel(std::string_view label) const;

  // Elements whose own text (their text children, joined) is `text`.
  const Node& getByText(std::string_view text) const;
  const Node* queryByText(std::string_view text) const;
  std::vector<const Node*> queryAllByText(std::string_view text) const;

  const Node& getByTestId(std::string_view testId) const;
  const Node* queryByTestId(std::string_view testId) const;

  const Node& getById(std::string_view id) const;
  const Node* queryById(std::string_view id) const;

  // Every element with a role, as "role "name"" lines, for failure messages.
  std::string describe() const;

 private:
  template <class Test>
  std::vector<const Node*> collect(Test test, bool skipInaccessible) const;
  const Node& single(std::vector<const Node*> found, const std::string& what) const;

  const TreeIndex& index_;
  const Node& scope_;
};

}  // namespace kovra::ui::testing
