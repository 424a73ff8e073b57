/*
 * Runs the dialog through which a trainer invites a client by e-mail. submit() sends the
 * invitation; when the address has no account, the form offers createInvite(), whose result
 * replaces the form with the ready invite and its actions. handleEvent() starts these coroutines,
 * and render() draws what the fields hold. Closing resets the fields and raises session_; each
 * coroutine compares the session it began in, along with the shared alive flag, before it writes
 * its outcome to the fields.
 */
#include "ui/screens/clients/add_client_dialog.h"

#include "backend/errors/user_message.h"
#include "base/async/detached.h"
#include "base/text/plain_text.h"
#include "ui/components/button.h"
#include "ui/components/icon.h"
#include "ui/components/text_input.h"
#include "ui/stores/invite_email.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::screens::clients {

namespace c = components;

namespace {

constexpr const char* kEmailField = "cl-add-email";
// How long the form stays up after a successful invite before it closes by itself: half a second.
constexpr async::Milliseconds kCloseAfterInvite{500};

}  // namespace

AddClientDialog::AddClientDialog(RoutedScreenContext& context, const LinkInvitesPanel& panel)
    : context_(context), panel_(panel) {}

// Running coroutines hold their own copy of the pointer, so they can still read the flag once the
// dialog is gone.
AddClientDialog::~AddClientDialog() {
  *alive_ = false;
}

// Resets nothing itself; it relies on close() having left the fields blank.
void AddClientDialog::open() {
  modal_.open();
  changed();
}

void AddClientDialog::close() {
  modal_.close();
  // A pending automatic close is cancelled, or it would shut a dialog opened again within the 500
  // ms.
  closeLater_.stop();
  email_.clear();
  error_.clear();
  noAccount_ = false;
  creating_ = false;
  sending_ = false;
  ready_.reset();
  // Work still awaited now belongs to an older session and leaves a reopened dialog's fields
  // alone: a submit begun in session 3 finds 4 and skips them.
  ++session_;
  changed();
}

// A closed dialog claims no event. In an open one the modal is asked first, and an event it takes
// ends in close(), so the fields are reset together with the modal.
bool AddClientDialog::handleEvent(const UiEvent& event) {
  if (!modal_.isOpen())
    return false;
  if (modal_.handleEvent(event)) {
    close();
    return true;
  }
  if (event.action == "cl:add-email") {
    email_ = event.value.value_or("");
    // Editing the address makes the earlier error and the no-account offer out of date.
    error_.clear();
    noAccount_ = false;
  } else if (event.action == "cl:add-submit") {
    // A second Enter or click that left the page before it redrew.
    if (sending_)
      return true;
    // The field text sent with the submit wins over the one kept from input events, so the address
    // is what the form held when it was sent.
    if (const auto typed = event.fields.find("email"); typed != event.fields.end())
      email_ = typed->second;
    async::spawnDetached(submit(email_), "[clients] invite");
  } else if (event.action == "cl:create-invite") {
    if (creating_)
      return true;
    async::spawnDetached(createInvite(), "[clients] create invite");
  } else if (event.action == "cl:add-done") {
    close();
  } else {
    return false;
  }
  changed();
  return true;
}

// Takes the address by value because email_ can be edited, or cleared by close(), while the invite
// is awaited. Both early returns come before sending_ is set, so they leave the send button
// usable.
async::Task<void> AddClientDialog::submit(std::string email) {
  const auto alive = alive_;
  const auto session = session_;
  const auto& texts = context_.common.texts;
  error_.clear();
  noAccount_ = false;
  const std::string address(text::trimmed(email));
  if (address.empty() || !stores::isEmailAddress(address)) {
    error_ = texts.translate("errors.invalidEmail");
    co_return;
  }
  const auto& profile = context_.common.auth.profile();
  if (!profile)
    co_return;
  auto& store = context_.stores.invitations;
  // An empty failure stands for success below. Otherwise it holds the raw text that is searched
  // for known codes, while shown holds the wording for the user.
  std::string failure;
  std::string shown;
  sending_ = true;
  changed();
  try {
    auto inviting = store.inviteClient(profile->id, address);
    co_await std::move(inviting);
  } catch (const std::exception& e) {
    failure = e.what();
    shown = backend::userMessage(std::current_exception(), texts);
  } catch (...) {
    // Something thrown that is not a std::exception offers no text, so a placeholder keeps failure
    // from being empty and read as success.
    failure = "?";
    shown = backend::userMessage(std::current_exception(), texts);
  }
  // This comes before the session check and the toasts because session_ and context_ are members
  // and are gone with the dialog.
  if (!*alive)
    co_return;
  // Closed since: the toast still tells the outcome, the dialog is not touched.
  const bool stillOpen = session == session_;
  if (failure.empty()) {
    context_.common.toaster.success(texts.translate("trainer.clientInvited"));
    if (stillOpen)
      closeLater_.startOnce(kCloseAfterInvite, [this] { close(); });
  } else if (failure.find("CLIENT_NOT_FOUND") != std::string::npos) {
    // A missing account is not shown as a field error; it brings up the panel that offers to
    // create an invite.
    if (stillOpen)
      noAccount_ = true;
  } else if (failure.find("CLIENT_ALREADY_INVITED") != std::string::npos) {
    if (stillOpen)
      error_ = texts.translate("trainer.clientAlreadyAdded");
  } else {
    if (stillOpen)
      error_ = shown;
    // Other failures also raise a toast, so they are seen even if the dialog was closed in the
    // meantime.
    context_.common.toaster.error(shown);
  }
  // After a close the flag has already been reset, and by now it may belong to a submit from the
  // reopened dialog.
  if (stillOpen)
    sending_ = false;
  changed();
}

// Unlike in submit(), an outcome that arrives after a close is dropped without a toast.
async::Task<void> AddClientDialog::createInvite() {
  const auto alive = alive_;
  const auto session = session_;
  creating_ = true;
  error_.clear();
  changed();
  // Kept in a local so that the ready view names the address the invite was made for, even if
  // email_ is edited during the wait.
  const std::string address = stores::normalisedInviteEmail(email_);
  const auto result = co_await context_.stores.linkInvites.createInvite(address);
  if (!*alive || session != session_)
    co_return;
  creating_ = false;
  // On failure the message is a translation key, so it is translated before it reaches the form.
  if (result.ok)
    ready_ = ReadyInvite{result.inviteId, address, result.expiresAt};
  else
    error_ = context_.common.texts.translate(result.message);
  changed();
}

Node AddClientDialog::renderForm() const {
  const auto& texts = context_.common.texts;
  const bool online = context_.connectivity.isOnline();
  Node form = h("form", {{"id", "cl-add-form"}, {"class", "clients-form"}, {"novalidate", ""}});
  c::bindAction(form, protocol::kOnSubmit, c::Action{"cl:add-submit"});
  form.append(h("p", {{"class", "clients-form__text"}},
                {text(texts.translate("trainer.enterClientEmail"))}));
  form.append(c::textInput({.id = kEmailField,
                            .label = texts.translate("trainer.clientEmail"),
                            .value = email_,
                            .type = c::InputType::Email,
                            .onInput = c::Action{"cl:add-email"},
                            .name = "email",
                            .placeholder = texts.translate("auth.emailPlaceholder"),
                            .icon = c::Icon::Mail,
                            .error = error_,
                            .autocomplete = "off",
                            .autofocus = true},
                           texts));
  form.append(h("p", {{"class", "clients-form__hint"}},
                {text(texts.translate("trainer.clientMustRegister"))}));
  // The create button is disabled while offline or while a creation is under way; the offline case
  // adds a hint that explains it.
  if (noAccount_) {
    Node panel = h(
        "div", {{"class", "no-account"}, {"role", "status"}},
        {h("p", {{"class", "no-account__title"}},
           {text(texts.translate("invites.noAccountTitle"))}),
         h("p", {{"class", "no-account__body"}}, {text(texts.translate("invites.noAccountBody"))}),
         c::button({.label = texts.translate("invites.createInvite"),
                    .action = c::Action{"cl:create-invite"},
                    .variant = c::ButtonVariant::Outline,
                    .size = c::ButtonSize::Small,
                    .loading = creating_,
                    .disabled = !online || creating_,
                    .id = "cl-create-invite"})});
    if (!online) {
      panel.append(h("p", {{"class", "invite-actions__hint"}},
                     {text(texts.translate("invites.offlineHint"))}));
    }
    form.append(std::move(panel));
  }
  // Cancel carries the modal's own close action instead of a "cl:" one, so it needs no branch of
  // its own in handleEvent().
  form.append(h("div", {{"class", "clients-form__buttons"}},
                {c::button({.label = texts.translate("common.cancel"),
                            .action = c::Action{modal_.closeAction()},
                            .variant = c::ButtonVariant::Outline,
                            .id = "cl-add-cancel"}),
                 c::button({.label = texts.translate("trainer.sendInvite"),
                            .loading = sending_,
                            .disabled = sending_ || text::trimmed(email_).empty(),
                            .submit = true,
                            .id = "cl-add-send"})}));
  return form;
}

Node AddClientDialog::renderReady(const ReadyInvite& ready) const {
  const auto& texts = context_.common.texts;
  const auto& state = context_.stores.linkInvites.state();
  // Starts with no send time and a count of 0, which stand while the store's list lacks this id.
  // Once the invite is listed, both values come from there, so the action row reflects recorded
  // sends.
  stores::OpenInvite invite{ready.id,        ready.email,  "training", "",
                            ready.expiresAt, std::nullopt, 0};
  for (const auto& listed : state.openInvites) {
    if (listed.id == ready.id) {
      invite.sentAt = listed.sentAt;
      invite.sendCount = listed.sendCount;
    }
  }
  Node body = h(
      "div", {{"class", "invite-ready"}, {"data-testid", "invite-ready"}},
      {h("h3", {{"class", "invite-ready__title"}}, {text(texts.translate("invites.createdTitle"))}),
       h("p", {{"class", "invite-ready__text"}},
         {text(texts.translate("invites.createdBody", {{"email", ready.email}}))})});
  // The link is left out when the store has none for this invite or it fails isWebLink(); the
  // action row below is drawn either way.
  if (const auto link = state.links.find(ready.id);
      link != state.links.end() && isWebLink(link->second)) {
    body.append(h("p", {{"class", "invite-ready__link"}, {"data-testid", "invite-link"}},
                  {text(link->second)}));
  }
  body.append(panel_.actionRow(invite, "cl-ready"));
  body.append(h("div", {{"class", "clients-form__buttons"}},
                {c::button({.label = texts.translate("invites.done"),
                            .action = c::Action{"cl:add-done"},
                            .id = "cl-add-done"})}));
  return body;
}

std::optional<Node> AddClientDialog::render() const {
  if (!modal_.isOpen())
    return std::nullopt;
  const auto& texts = context_.common.texts;
  // ready_ alone picks the view: once set, it hides the form until close() resets it.
  return modal_.render({.title = texts.translate("trainer.addClient"),
                        .body = {ready_ ? renderReady(*ready_) : renderForm()},
                        .size = c::ModalSize::Small},
                       texts);
}

}  // namespace kovra::ui::screens::clients
