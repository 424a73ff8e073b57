/*
 * Runs the dialog in which clients are ticked and a routine is given to them. clientChoices turns
 * relations into rows, handleEvent changes the ticks or passes the chosen ids to onConfirm_, and
 * render draws the current state. The list of choices is not stored, so callers pass it in each
 * time, and a ticked id counts only while it is in that list. Confirming neither closes the dialog
 * nor marks it busy: the owner does that through setBusy and close.
 */
#include "ui/screens/routines/assign_dialog.h"

#include "ui/components/button.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::screens::routines {

namespace c = components;
using nlohmann::json;

std::vector<ClientChoice> clientChoices(const std::vector<stores::ClientRelationView>& relations) {
  std::vector<ClientChoice> choices;
  for (const auto& relation : relations) {
    if (relation.status != "active")
      continue;
    std::string name = relation.client_id;
    // A profile with a missing or empty full name falls through to the e-mail, and a relation
    // without a profile keeps the client id set above.
    if (relation.profile && relation.profile->full_name && !relation.profile->full_name->empty())
      name = *relation.profile->full_name;
    else if (relation.profile && !relation.profile->email.empty())
      name = relation.profile->email;
    choices.push_back({relation.client_id, std::move(name)});
  }
  return choices;
}

// Ticks and the busy flag are reset before the modal shows, so nothing carries over from the
// previous routine.
void AssignDialog::open(std::string routineId, stores::AssignMode mode) {
  routineId_ = std::move(routineId);
  mode_ = mode;
  ticked_.clear();
  busy_ = false;
  modal_.open();
}

// The routine id and mode are kept, so they can still be read after closing.
void AssignDialog::close() {
  ticked_.clear();
  busy_ = false;
  modal_.close();
}

// Walks the choices and not ticked_, because the set is sorted by id. With the list c2, c1 and
// both ticked, the result is c2, c1. Ticked ids that have left the list are dropped.
std::vector<std::string> AssignDialog::selection(const std::vector<ClientChoice>& choices) const {
  std::vector<std::string> ids;
  for (const auto& choice : choices) {
    if (ticked_.contains(choice.clientId))
      ids.push_back(choice.clientId);
  }
  return ids;
}

bool AssignDialog::handleEvent(const UiEvent& event, const std::vector<ClientChoice>& choices) {
  if (!isOpen())
    return false;
  if (event.action == modal_.closeAction() || event.action == "ra:cancel") {
    // While busy the event is still consumed, but the dialog stays open.
    if (!busy_)
      close();
    return true;
  }
  if (event.action == "ra:toggle") {
    if (busy_ || !event.args.is_object() || !event.args.contains("clientId"))
      return true;
    const auto id = event.args["clientId"].get<std::string>();
    // The state reported by the checkbox wins, so a repeated event with checked = true leaves the
    // client ticked. Only without it is the current tick reversed.
    const bool on = event.checked.value_or(!ticked_.contains(id));
    if (on)
      ticked_.insert(id);
    else
      ticked_.erase(id);
  } else if (event.action == "ra:select-all") {
    if (!busy_) {
      for (const auto& choice : choices)
        ticked_.insert(choice.clientId);
    }
  } else if (event.action == "ra:clear") {
    if (!busy_)
      ticked_.clear();
  } else if (event.action == "ra:confirm") {
    // An empty selection or a busy dialog consumes the event without calling back. The busy check
    // blocks a second confirmation only once the owner has called setBusy(true).
    auto ids = selection(choices);
    if (!busy_ && !ids.empty())
      onConfirm_(std::move(ids));
  } else {
    // An unknown action is reported as not handled, so the caller can offer it elsewhere.
    return false;
  }
  return true;
}

Node AssignDialog::render(const std::vector<ClientChoice>& choices,
                          const i18n::Translator& texts) const {
  const bool copying = mode_ == stores::AssignMode::Copy;
  std::vector<Node> body{h("p", {{"class", "assign-dialog__hint"}},
                           {text(texts.translate("bulkAssign.everyoneGetsCopy"))})};
  // Counted from selection() and not from ticked_, so the number shown matches the ids a
  // confirmation would pass on.
  const auto selected = static_cast<std::int64_t>(selection(choices).size());
  if (choices.empty()) {
    body.push_back(h("p", {{"class", "assign-dialog__empty"}},
                     {text(texts.translate("routine.actions.noClients"))}));
  } else {
    body.push_back(h("div", {{"class", "assign-dialog__bar"}},
                     {h("span", {{"aria-live", "polite"}, {"data-testid", "assign-selected"}},
                        {text(texts.translate("bulkAssign.selectedCount", {{"count", selected}}))}),
                      c::button({.label = texts.translate("bulkAssign.selectAll"),
                                 .action = c::Action{"ra:select-all"},
                                 .variant = c::ButtonVariant::Ghost,
                                 .size = c::ButtonSize::Small,
                                 .disabled = busy_,
                                 .id = "ra-select-all"}),
                      c::button({.label = texts.translate("bulkAssign.clearSelection"),
                                 .action = c::Action{"ra:clear"},
                                 .variant = c::ButtonVariant::Ghost,
                                 .size = c::ButtonSize::Small,
                                 .disabled = busy_,
                                 .id = "ra-clear"})}));
    Node list = h("ul", {{"class", "assign-dialog__list"}});
    for (std::size_t i = 0; i < choices.size(); ++i) {
      const auto& choice = choices[i];
      // The row index makes the element id that ties the label to its checkbox; the client id
      // itself travels in the action's arguments.
      const auto id = "ra-client-" + std::to_string(i);
      Node box = h("input", {{"id", id}, {"type", "checkbox"}});
      if (ticked_.contains(choice.clientId))
        box.set("checked");
      if (busy_)
        box.set("disabled");
      c::bindAction(box, protocol::kOnChange,
                    c::Action{"ra:toggle", json{{"clientId", choice.clientId}}});
      list.append(h("li", {{"class", "assign-dialog__client"}},
                    {h("label", {{"for", id}}, {std::move(box), text(choice.name)})}));
    }
    body.push_back(std::move(list));
  }
  std::vector<Node> footer{
      c::button({.label = texts.translate("common.cancel"),
                 .action = c::Action{"ra:cancel"},
                 .variant = c::ButtonVariant::Ghost,
                 .disabled = busy_,
                 .id = "ra-cancel"}),
      c::button({.label = texts.translate("bulkAssign.assignTo", {{"count", selected}}),
                 .action = c::Action{"ra:confirm"},
                 .loading = busy_,
                 .disabled = selected == 0,
                 .id = "ra-confirm"})};
  return modal_.render({.title = texts.translate(copying ? "routine.actions.copyToClient"
                                                         : "routine.actions.assign"),
                        .body = std::move(body),
                        .footer = std::move(footer)},
                       texts);
}

}  // namespace kovra::ui::screens::routines
