/*
 * Wraps a form control between its label and its error text, both optional, and ties the three
 * together through ids derived from the control's own id.
 */
#include "ui/components/field.h"

namespace kovra::ui::components {

Node field(const std::string& controlId, const std::string& label, Node control,
           const std::string& error) {
  Node wrapper = h("div", {{"class", error.empty() ? "field" : "field field--invalid"}});
  if (!label.empty())
    wrapper.append(h("label", {{"for", controlId}, {"class", "field__label"}}, {text(label)}));
  wrapper.append(std::move(control));
  if (!error.empty())
    wrapper.append(
        h("p", {{"id", controlId + "-error"}, {"class", "field__error"}}, {text(error)}));
  return wrapper;
}

void markInvalid(Node& control, const std::string& controlId, const std::string& error) {
  if (error.empty())
    return;
  control.set("aria-invalid", "true");
  // field() gives its error paragraph the same id, "name-error" for a control "name".
  control.set("aria-describedby", controlId + "-error");
}

}  // namespace kovra::ui::components
