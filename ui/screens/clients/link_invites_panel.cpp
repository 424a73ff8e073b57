/*
 * Draws the open link invites and carries out their actions. The render methods only read the
 * store, the connectivity and the dialog fields, while handleEvent turns a press into a dialog
 * change or a detached coroutine that calls the store and reports through a toast or the dialog.
 * Invites, links, busy ids and cooldowns live in the store; the panel itself keeps only dialog
 * state. A coroutine copies alive_ before it first waits and checks the copy before touching the
 * panel again, as the panel may be destroyed in between. Nothing is loaded until start is called.
 */
#include "ui/screens/clients/link_invites_panel.h"

#include "base/async/detached.h"
#include "base/async/scheduler.h"
#include "ui/components/button.h"
#include "ui/components/icon.h"
#include "ui/components/text_input.h"
#include "ui/screens/clients/event_args.h"
#include "ui/screens/clients/medium_date.h"
#include "ui/stores/invite_email.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::screens::clients {

namespace c = components;
using nlohmann::json;

namespace {

constexpr const char* kEditField = "cl-edit-email-field";

// The invite id travels as the action's JSON argument, and handleEvent reads it back under the
// same key, "id".
c::Action withId(const char* name, const std::string& id) {
  return c::Action{name, json{{"id", id}}};
}

}  // namespace

LinkInvitesPanel::LinkInvitesPanel(RoutedScreenContext& context) : context_(context) {}

// Waiting coroutines share ownership of this flag, so they can still read it after the panel is
// gone and stop before using a member.
LinkInvitesPanel::~LinkInvitesPanel() {
  *alive_ = false;
}

void LinkInvitesPanel::start() {
  auto& store = context_.stores.linkInvites;
  // Started offline, the panel skips this load and relies on the subscription below to fetch the
  // list once the connection is back.
  if (context_.connectivity.isOnline())
    async::spawnDetached(store.loadOpenInvites(), "[linkInvites] load");
  // Both directions redraw, because losing the connection also changes which buttons are disabled.
  // Only the return loads the list; until then the rows show what the store already holds.
  connectivityChanges_ = context_.connectivity.subscribe([this, &store](bool online) {
    if (online)
      async::spawnDetached(store.loadOpenInvites(), "[linkInvites] load");
    changed();
  });
}

// No entry means the store has no cooldown for this invite; the wait after the last e-mail may
// still apply, and inviteStatus works that out.
std::optional<std::int64_t> LinkInvitesPanel::cooldownOf(const std::string& id) const {
  const auto& cooldowns = context_.stores.linkInvites.state().cooldownUntil;
  const auto found = cooldowns.find(id);
  return found == cooldowns.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
}

// Worked out anew on each call instead of being stored, so a cooldown or an expiry ends by the
// clock alone, without an event from the store.
InviteStatus LinkInvitesPanel::statusOf(const stores::OpenInvite& invite, std::int64_t now) const {
  return inviteStatus(invite, cooldownOf(invite.id), now);
}

// The pointer leads into the store's own list and may dangle once that list changes. Callers
// therefore read it before they first wait, and look the invite up again by id rather than keep
// it. Null means the invite has left the list.
const stores::OpenInvite* LinkInvitesPanel::find(const std::string& id) const {
  for (const auto& invite : context_.stores.linkInvites.state().openInvites) {
    if (invite.id == id)
      return &invite;
  }
  return nullptr;
}

// One cooling row is enough. Expired invites and those at the send limit have no seconds to show,
// so they do not keep the screen ticking.
bool LinkInvitesPanel::countingDown(std::int64_t now) const {
  for (const auto& invite : context_.stores.linkInvites.state().openInvites) {
    if (statusOf(invite, now).stage == InviteStage::CoolingDown)
      return true;
  }
  return false;
}

Node LinkInvitesPanel::actionRow(const stores::OpenInvite& invite,
                                 const std::string& idPrefix) const {
  const auto& texts = context_.common.texts;
  const auto& state = context_.stores.linkInvites.state();
  const bool busy = state.busy.contains(invite.id);
  const bool online = context_.connectivity.isOnline();
  // The clock is read once here, and the buttons and the hint all follow from this status, so they
  // cannot disagree within one drawing.
  const auto status = statusOf(invite, async::nowMs());
  // Whether the store already holds the link matters offline: a held link can still be copied,
  // while one that must be fetched cannot.
  const auto actions = rowActions(status, busy, online, state.links.contains(invite.id));
  Node buttons = h("div", {{"class", "invite-actions__buttons"}});
  // An expired invite cannot be copied or sent, so renewal takes the place of both buttons instead
  // of standing beside them.
  if (status.stage == InviteStage::Expired) {
    buttons.append(c::button({.label = texts.translate("invites.newLink"),
                              .action = withId("cl:renew", invite.id),
                              .variant = c::ButtonVariant::Outline,
                              .size = c::ButtonSize::Small,
                              .loading = busy,
                              .disabled = actions.renew != Blocked::No,
                              .id = idPrefix + "-renew"}));
  } else {
    buttons.append(c::button({.label = texts.translate("invites.copyLink"),
                              .action = withId("cl:copy", invite.id),
                              .variant = c::ButtonVariant::Outline,
                              .size = c::ButtonSize::Small,
                              .icon = c::Icon::Link,
                              .disabled = actions.copy != Blocked::No,
                              .id = idPrefix + "-copy"}));
    // The label follows the send count: 0 offers to send the e-mail, 1 or more to send it again.
    buttons.append(c::button({.label = texts.translate(invite.sendCount > 0 ? "invites.resendEmail"
                                                                            : "invites.sendEmail"),
                              .action = withId("cl:send", invite.id),
                              .size = c::ButtonSize::Small,
                              .icon = c::Icon::Mail,
                              .loading = busy,
                              .disabled = actions.send != Blocked::No,
                              .id = idPrefix + "-send"}));
  }
  Node row = h("div", {{"class", "invite-actions"}}, {std::move(buttons)});
  if (const auto hint = rowHint(status, actions, busy)) {
    row.append(h("p", {{"class", "invite-actions__hint"}}, {text(texts.translate(*hint))}));
    // For an expired invite rowHint gives the expiry text even when offline. This second line then
    // explains why the renew button is disabled too.
    if (status.stage == InviteStage::Expired && actions.renew == Blocked::Offline) {
      row.append(h("p", {{"class", "invite-actions__hint"}},
                   {text(texts.translate("invites.offlineHint"))}));
    }
  }
  return row;
}

Node LinkInvitesPanel::row(const stores::OpenInvite& invite, std::int64_t) const {
  const auto& texts = context_.common.texts;
  // Editing and deleting depend only on the connection and on work in progress. Expiry, cooldown
  // and send limit do not count here, so the address of an expired invite can still be corrected.
  const bool blocked = !context_.connectivity.isOnline() ||
                       context_.stores.linkInvites.state().busy.contains(invite.id);
  const std::string sent =
      invite.sendCount > 0 ? texts.translate("invites.emailedCount", {{"count", invite.sendCount}})
                           : texts.translate("invites.notEmailed");
  // An expiry that does not parse is shown as it came instead of being left out.
  const std::string date =
      mediumDate(invite.expiresAt, texts.language()).value_or(invite.expiresAt);
  // The invite id keeps the element ids of different rows apart: invite "i-1" gets
  // "cl-invite-i-1-copy", "cl-invite-i-1-edit" and so on.
  const std::string prefix = "cl-invite-" + invite.id;
  Node details =
      h("div", {{"class", "link-invite__details"}},
        {h("span", {{"class", "link-invite__email"}}, {text(invite.email)}),
         h("span", {{"class", "link-invite__meta"}},
           {text(sent + " · " + texts.translate("invites.expiresOn", {{"date", date}}))})});
  Node manage = h("div", {{"class", "link-invite__manage"}},
                  {c::button({.label = texts.translate("invites.editEmail"),
                              .action = withId("cl:edit", invite.id),
                              .variant = c::ButtonVariant::Ghost,
                              .size = c::ButtonSize::Small,
                              .icon = c::Icon::Edit,
                              .disabled = blocked,
                              .id = prefix + "-edit"}),
                   c::button({.label = texts.translate("invites.deleteInvite"),
                              .action = withId("cl:delete", invite.id),
                              .variant = c::ButtonVariant::Ghost,
                              .size = c::ButtonSize::Small,
                              .icon = c::Icon::Trash,
                              .disabled = blocked,
                              .id = prefix + "-delete"})});
  return h("li", {{"class", "link-invite"}, {"data-testid", "link-invite"}},
           {std::move(details), actionRow(invite, prefix), std::move(manage)});
}

std::optional<Node> LinkInvitesPanel::render() const {
  const auto& texts = context_.common.texts;
  const auto& state = context_.stores.linkInvites.state();
  const bool online = context_.connectivity.isOnline();
  // An empty list hides the panel, except when a load failed while online, as the user would
  // otherwise not learn of it. Offline with an empty list shows nothing, even after a failed load.
  if (state.openInvites.empty() && !(state.loadFailed && online))
    return std::nullopt;
  Node panel =
      h("section",
        {{"class", "clients-panel link-invites"}, {"aria-labelledby", "cl-link-invites-title"}},
        {h("h2", {{"id", "cl-link-invites-title"}, {"class", "clients-panel__title"}},
           {text(texts.translate("invites.pendingByLinkTitle"))}),
         h("p", {{"class", "clients-panel__hint"}},
           {text(texts.translate("invites.pendingByLinkHint"))})});
  // Being offline takes precedence over a failed load, so at most one of the two messages appears.
  // Rows from an earlier load stay listed below either of them.
  if (!online) {
    panel.append(h("p", {{"class", "clients-panel__warning"}, {"role", "status"}},
                   {text(texts.translate("invites.offline"))}));
  } else if (state.loadFailed) {
    panel.append(h("p", {{"class", "clients-panel__danger"}, {"role", "alert"}},
                   {text(texts.translate("invites.loadFailed"))}));
  }
  const auto now = async::nowMs();
  Node list = h("ul", {{"class", "link-invites__list"}});
  for (const auto& invite : state.openInvites)
    list.append(row(invite, now));
  panel.append(std::move(list));
  return panel;
}

std::vector<Node> LinkInvitesPanel::renderDialogs() const {
  const auto& texts = context_.common.texts;
  std::vector<Node> dialogs;
  if (editDialog_.isOpen()) {
    const bool online = context_.connectivity.isOnline();
    const bool busy = context_.stores.linkInvites.state().busy.contains(editId_);
    // With novalidate the built-in check of the e-mail field is off, so the check in saveEmail and
    // its translated message are the ones the user meets.
    Node form =
        h("form", {{"id", "cl-edit-email-form"}, {"class", "clients-form"}, {"novalidate", ""}});
    // The save action sits on the form, not on the save button, which only submits. Every way of
    // submitting thus leads to saveEmail.
    c::bindAction(form, protocol::kOnSubmit, c::Action{"cl:save-email"});
    form.append(h("p", {{"class", "clients-form__text"}},
                  {text(texts.translate("invites.editEmailHint"))}));
    // The field is drawn from editEmail_, which cl:edit-email updates on input, so a redraw while
    // typing keeps the text.
    form.append(c::textInput({.id = kEditField,
                              .label = texts.translate("invites.emailLabel"),
                              .value = editEmail_,
                              .type = c::InputType::Email,
                              .onInput = c::Action{"cl:edit-email"},
                              .name = "email",
                              .icon = c::Icon::Mail,
                              .error = editError_,
                              .autofocus = true},
                             texts));
    form.append(h("div", {{"class", "clients-form__buttons"}},
                  {c::button({.label = texts.translate("common.cancel"),
                              .action = c::Action{editDialog_.closeAction()},
                              .variant = c::ButtonVariant::Outline,
                              .id = "cl-edit-email-cancel"}),
                   c::button({.label = texts.translate("invites.saveEmail"),
                              .loading = busy,
                              .disabled = !online,
                              .submit = true,
                              .id = "cl-edit-email-save"})}));
    dialogs.push_back(editDialog_.render({.title = texts.translate("invites.editEmailTitle"),
                                          .body = {std::move(form)},
                                          .size = c::ModalSize::Small},
                                         texts));
  }
  if (deleteConfirm_.isOpen())
    dialogs.push_back(deleteConfirm_.render(texts));
  return dialogs;
}

// The dialogs see an event before the panel's own actions do. False means the event is not the
// panel's, and in that case no redraw is asked for.
bool LinkInvitesPanel::handleEvent(const UiEvent& event) {
  if (editDialog_.handleEvent(event))
    return true;
  // A press that raced the connection going: the dialog stays and says why.
  if (event.action == deleteConfirm_.confirmAction() && deleteConfirm_.isOpen() &&
      !context_.connectivity.isOnline()) {
    context_.common.toaster.error(context_.common.texts.translate("invites.offline"));
    changed();
    return true;
  }
  // Must come after the offline check above, since this call hands the confirming press to the
  // dialog.
  if (deleteConfirm_.handleEvent(event))
    return true;
  // Only the row actions carry an id. Typing and saving in the edit dialog do not need it, as they
  // work on the invite named by editId_.
  const auto id = stringArg(event, "id");
  if (event.action == "cl:copy") {
    async::spawnDetached(copyLink(id), "[linkInvites] copy");
  } else if (event.action == "cl:send") {
    async::spawnDetached(send(id), "[linkInvites] send");
  } else if (event.action == "cl:renew") {
    async::spawnDetached(renew(id), "[linkInvites] renew");
  } else if (event.action == "cl:edit") {
    openEditDialog(id);
  } else if (event.action == "cl:delete") {
    askToDelete(id);
  } else if (event.action == "cl:edit-email") {
    editEmail_ = event.value.value_or("");
    // The old error was about the earlier text, so it goes as soon as the address is changed.
    editError_.clear();
  } else if (event.action == "cl:save-email") {
    async::spawnDetached(saveEmail(), "[linkInvites] save e-mail");
  } else {
    return false;
  }
  changed();
  return true;
}

// The id is taken by value, as in the other coroutines here, because the handler's own string is
// gone by the time a waiting coroutine resumes.
async::Task<void> LinkInvitesPanel::copyLink(std::string id) {
  const auto alive = alive_;
  auto& store = context_.stores.linkInvites;
  auto& toaster = context_.common.toaster;
  const auto& texts = context_.common.texts;
  std::string link;
  // A link the store already holds is copied without a request, which is what lets copying work
  // offline.
  if (const auto held = store.state().links.find(id); held != store.state().links.end()) {
    link = held->second;
  } else {
    const auto* invite = find(id);
    if (!invite)
      co_return;
    auto fetched = co_await store.getLink(id, invite->email);
    // The fetch may have outlasted the panel, so nothing that belongs to it is used before this
    // check.
    if (!*alive)
      co_return;
    if (!fetched.ok) {
      toaster.error(texts.translate(fetched.message));
      co_return;
    }
    link = fetched.url;
  }
  // A link of another scheme could run something when pasted or opened.
  bool copied = false;
  if (isWebLink(link)) {
    auto copying = context_.window.copyToClipboard(link);
    copied = co_await std::move(copying);
  }
  // Waiting for the clipboard is a second suspension and needs its own check.
  if (!*alive)
    co_return;
  // A link refused for its scheme and a clipboard that did not take the text end in the same
  // message.
  if (copied)
    toaster.success(texts.translate("invites.linkCopied"));
  else
    toaster.error(texts.translate("invites.copyFailed"));
}

async::Task<void> LinkInvitesPanel::send(std::string id) {
  const auto alive = alive_;
  const auto result = co_await context_.stores.linkInvites.sendEmail(id);
  if (!*alive)
    co_return;
  // The store supplies the message for both outcomes; ok only decides whether the toast is a
  // success or an error.
  const auto text = context_.common.texts.translate(result.message);
  if (result.ok)
    context_.common.toaster.success(text);
  else
    context_.common.toaster.error(text);
}

// Renewal uses the same store call as fetching a link to copy, with the invite's current address.
// An invite that has left the list meanwhile is ignored.
async::Task<void> LinkInvitesPanel::renew(std::string id) {
  const auto alive = alive_;
  const auto* invite = find(id);
  if (!invite)
    co_return;
  auto& store = context_.stores.linkInvites;
  const auto result = co_await store.getLink(id, invite->email);
  if (!*alive)
    co_return;
  if (!result.ok) {
    context_.common.toaster.error(context_.common.texts.translate(result.message));
    co_return;
  }
  // The rows take their expiry from the store's list, so the list is loaded again. There is no
  // success toast, and since the panel is not touched afterwards alive_ needs no further check.
  co_await store.loadOpenInvites();
}

void LinkInvitesPanel::openEditDialog(const std::string& id) {
  const auto* invite = find(id);
  if (!invite)
    return;
  editId_ = id;
  // The dialog edits a copy, so the row keeps the stored address until a save succeeds. Clearing
  // the error keeps a message from an earlier invite out of the new dialog.
  editEmail_ = invite->email;
  editError_.clear();
  editDialog_.open();
}

async::Task<void> LinkInvitesPanel::saveEmail() {
  const auto alive = alive_;
  auto& store = context_.stores.linkInvites;
  const auto& texts = context_.common.texts;
  // The connection or the busy state may have changed since the dialog was drawn, so the disabled
  // button alone is not relied on.
  if (!context_.connectivity.isOnline() || store.state().busy.contains(editId_))
    co_return;
  const auto* invite = find(editId_);
  const std::string address = stores::normalisedInviteEmail(editEmail_);
  // Checked before anything else about the address, so a malformed one keeps the dialog open with
  // an error, even if the invite has gone from the list.
  if (!stores::isEmailAddress(address)) {
    editError_ = texts.translate("errors.invalidEmail");
    co_return;
  }
  // With the invite gone or the address unchanged there is nothing to save, so the dialog closes
  // without a request. Both sides are compared in normalised form, so a difference that
  // normalising removes does not count as a change.
  if (!invite || address == stores::normalisedInviteEmail(invite->email)) {
    editDialog_.close();
    co_return;
  }
  // A copy, because editId_ may name another invite by the time the answer arrives.
  const auto id = editId_;
  const auto result = co_await store.updateInviteEmail(id, address);
  if (!*alive)
    co_return;
  if (!result.ok) {
    // The error is shown only if the dialog is still open for this same invite. Without the test
    // it could appear beside another invite's address.
    if (editDialog_.isOpen() && editId_ == id)
      editError_ = texts.translate(result.message);
  } else {
    // For the same reason a late success must not close a dialog that was since opened for another
    // invite; the toast is shown either way.
    if (editId_ == id)
      editDialog_.close();
    context_.common.toaster.success(texts.translate("invites.emailUpdated"));
  }
  // The redraw asked for by handleEvent may come before the answer, so the error or the closed
  // dialog needs one of its own.
  changed();
}

void LinkInvitesPanel::askToDelete(const std::string& id) {
  const auto* invite = find(id);
  if (!invite)
    return;
  const auto& texts = context_.common.texts;
  deleteId_ = id;
  // The callbacks hold the id by value, so they keep to the invite that was asked about. They may
  // capture the panel because the dialog that receives them is its member.
  deleteConfirm_.ask(
      {.title = texts.translate("invites.deleteInviteTitle"),
       .description = texts.translate("invites.deleteInviteBody", {{"email", invite->email}}),
       .confirmText = texts.translate("invites.deleteInvite"),
       .cancelText = texts.translate("invites.keep"),
       .canConfirm =
           [this, id] {
             // Reads the current state on each call, so the answer follows a connection lost or
             // work begun while the question is open.
             return context_.connectivity.isOnline() &&
                    !context_.stores.linkInvites.state().busy.contains(id);
           }},
      [this, id] { async::spawnDetached(remove(id), "[linkInvites] delete"); });
}

// Works from the id alone and does not look the invite up first, so one that has already left the
// list is left for the store to answer.
async::Task<void> LinkInvitesPanel::remove(std::string id) {
  const auto alive = alive_;
  const auto result = co_await context_.stores.linkInvites.deleteInvite(id);
  if (!*alive)
    co_return;
  const auto& texts = context_.common.texts;
  if (result.ok)
    context_.common.toaster.success(texts.translate("invites.inviteDeleted"));
  else
    context_.common.toaster.error(texts.translate(result.message));
}

}  // namespace kovra::ui::screens::clients
