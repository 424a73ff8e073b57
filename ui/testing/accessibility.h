#pragma once

// What assistive technology would make of a rendered tree: each element's
// role (its role attribute, else the role its tag implies) and accessible
// name (aria-labelledby, aria-label, the <label> of a control, alt, the text
// of its content for buttons, links, headings, cells and the like, title).

#include <string>

#include "ui/testing/tree_index.h"
#include "ui/view/node.h"

namespace kovra::ui::testing {

// The attribute's value; `fallback` when it is absent or `node` is text.
std::string attributeOr(const Node& node, std::string_view name, std::string fallback = {});

// The role of `element`, or empty text when it has none.
std::string roleOf(const Node& element);

std::string accessibleName(const Node& element, const TreeIndex& index);

// Hidden from everyone: inside an element with the hidden attribute.
bool isHidden(const Node& node, const TreeIndex& index);
// Hidden from assistive technology: hidden, or inside aria-hidden="true".
bool isInaccessible(const Node& node, const TreeIndex& index);

// Whether the page would let `element` take the focus (a link, an enabled
// control, or an element with a tabindex) and whether Tab reaches it.
bool isFocusable(const Node& element, const TreeIndex& index);
bool isTabbable(const Node& element, const TreeIndex& index);
// A form control that is disabled itself or through a disabled fieldset.
bool isDisabled(const Node& element, const TreeIndex& index);

// Runs of white space as one space, none at the ends.
std::string normalizedSpace(std::string_view text);

}  // namespace kovra::ui::testing
