/*
 * Writes an action onto an element as attributes and builds the prefixed names components use for
 * their own actions.
 */
#include "ui/components/action.h"

#include "ui/view/page_protocol.h"

namespace kovra::ui::components {

Node& bindAction(Node& element, std::string_view attribute, const Action& action) {
  element.set(std::string(attribute), action.name);
  // Only null args are left out; an empty object is still written, as "{}".
  if (!action.args.is_null())
    element.set(std::string(protocol::kArgs), action.args.dump());
  return element;
}

std::string componentAction(std::string_view componentId, std::string_view verb) {
  std::string name(componentId);
  name += ':';
  name += verb;
  return name;
}

}  // namespace kovra::ui::components
