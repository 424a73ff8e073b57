/*
 * Shows the account's picture, name, e-mail and phone, and lets the trainer edit them. It has two
 * independent halves: editing_, saving_, message_ and the three draft strings serve the text
 * fields, while pictureBusy_ and pictureError_ serve the picture, so a running upload does not
 * block a save. handleEvent() starts the coroutines, and their changes reach the profile through
 * the auth store's updateProfile(). A new picture passes from the file dialog through readAtMost()
 * and avatarProblem() to storage, and its address is written to the profile last.
 */
#include "ui/screens/settings/profile_section.h"

#include <fstream>
#include <sstream>

#include "backend/api/avatar_storage.h"
#include "base/async/detached.h"
#include "base/async/scheduler.h"
#include "base/log/log.h"
#include "ui/components/avatar.h"
#include "ui/components/button.h"
#include "ui/components/text_input.h"
#include "ui/screens/settings/settings_rules.h"

namespace kovra::ui::screens::settings {

namespace c = components;

namespace {

constexpr const char* kEdit = "settings:profile-edit";
constexpr const char* kCancel = "settings:profile-cancel";
constexpr const char* kSave = "settings:profile-save";
constexpr const char* kFullName = "settings:profile-name";
constexpr const char* kEmail = "settings:profile-email";
constexpr const char* kPhone = "settings:profile-phone";
constexpr const char* kUpload = "settings:avatar-upload";
constexpr const char* kRemove = "settings:avatar-remove";

// Strips spaces, tabs and line ends from both ends. For "  ab " first is 2 and the last kept index
// is 3, so 3 - 2 + 1 = 2 characters remain: "ab".
std::string trimmedText(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text that is empty or all blanks has no first character to keep; without this return, substr()
  // would be called with npos and throw.
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A picture is at most a few megabytes: a larger file is refused after one
// byte past the limit, without reading it whole.
std::optional<std::string> readAtMost(const std::string& path, std::size_t limit) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  // One byte of room past the limit is what makes an oversized file recognisable. With a limit of
  // 10, a file of 25 bytes comes back as 11 bytes and one of exactly 10 as 10.
  std::string bytes(limit + 1, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer puts the stream in a failed state, which is expected here;
  // gcount() still tells how many bytes arrived. An empty file therefore gives an empty string,
  // and nullopt is kept for a file that cannot be opened.
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return bytes;
}

}  // namespace

ProfileSection::ProfileSection(RoutedScreenContext& context) : context_(context) {}

// The coroutines started from handleEvent() copy alive_ at their start, so the flag outlives the
// section for as long as one of them is waiting.
ProfileSection::~ProfileSection() {
  *alive_ = false;
}

// No button while the form is open: another click on it would run startEditing() again and
// overwrite what was typed.
std::optional<Node> ProfileSection::renderAction() const {
  if (editing_)
    return std::nullopt;
  return c::button({.label = context_.common.texts.translate("settings.editProfile"),
                    .action = c::Action{kEdit},
                    .variant = c::ButtonVariant::Outline,
                    .size = c::ButtonSize::Small,
                    .icon = c::Icon::Edit,
                    .id = "settings-profile-edit"});
}

Node ProfileSection::render() const {
  return h("div", {{"class", "settings-profile"}},
           {renderPicture(), editing_ ? renderForm() : renderDetails()});
}

Node ProfileSection::renderPicture() const {
  const auto& texts = context_.common.texts;
  const auto& profile = context_.common.auth.profile();
  const bool online = context_.connectivity.isOnline();
  // The full name if there is one, else the e-mail address. value_or("") treats a missing name
  // like an empty one, so the dereference is reached only when a name is set. Without a profile
  // the result is empty, and the avatar gets "?" instead.
  const std::string name =
      profile ? profile->full_name.value_or("").empty() ? profile->email : *profile->full_name : "";
  // Decides about the remove button only by whether an address is set. The avatar below is
  // stricter and gets the address only if isStoredAvatarAddress() accepts it for this backend's
  // storage, so a picture address from elsewhere is not displayed but can still be removed.
  const bool hasPicture = profile && profile->avatar_url && !profile->avatar_url->empty();
  Node buttons = h("div", {{"class", "settings-avatar__buttons"}},
                   {c::button({.label = texts.translate("settings.uploadAvatar"),
                               .action = c::Action{kUpload},
                               .variant = c::ButtonVariant::Outline,
                               .size = c::ButtonSize::Small,
                               .loading = pictureBusy_,
                               .disabled = pictureBusy_ || !online,
                               .id = "settings-avatar-upload"})});
  if (hasPicture)
    buttons.append(c::button({.label = texts.translate("settings.removeAvatar"),
                              .action = c::Action{kRemove},
                              .variant = c::ButtonVariant::Ghost,
                              .size = c::ButtonSize::Small,
                              .disabled = pictureBusy_ || !online,
                              .id = "settings-avatar-remove"}));
  Node about =
      h("div", {{"class", "settings-avatar__about"}},
        {h("p", {{"class", "settings-avatar__label"}}, {text(texts.translate("settings.avatar"))}),
         h("p", {{"class", "settings-muted"}}, {text(texts.translate("settings.avatarHint"))}),
         std::move(buttons)});
  if (!online)
    about.append(
        h("p", {{"class", "settings-muted"}}, {text(texts.translate("offline.needsConnection"))}));
  if (pictureError_)
    about.append(h("p", {{"class", "settings-error"}, {"role", "alert"}}, {text(*pictureError_)}));
  return h("div", {{"class", "settings-avatar"}},
           {c::avatar({.name = name.empty() ? "?" : name,
                       .pictureUrl = hasPicture && backend::isStoredAvatarAddress(
                                                       context_.common.backend.storage(),
                                                       *profile->avatar_url)
                                         ? *profile->avatar_url
                                         : std::string(),
                       .size = c::AvatarSize::Large}),
            std::move(about)});
}

Node ProfileSection::renderDetails() const {
  const auto& texts = context_.common.texts;
  const auto& profile = context_.common.auth.profile();
  const auto row = [](std::string label, std::string value, std::string testId) {
    return h("div", {{"class", "settings-detail"}},
             {h("dt", {}, {text(std::move(label))}),
              h("dd", {{"data-testid", std::move(testId)}}, {text(std::move(value))})});
  };
  // A missing name and an empty one look the same to the trainer: both show the noName text. The
  // phone below follows the same rule with a dash.
  const std::string name = profile && profile->full_name && !profile->full_name->empty()
                               ? *profile->full_name
                               : texts.translate("settings.noName");
  const std::string phone =
      profile && profile->phone && !profile->phone->empty() ? *profile->phone : "—";
  Node details =
      h("div", {},
        {h("dl", {{"class", "settings-details"}},
           {row(texts.translate("auth.fullName"), name, "settings-full-name"),
            row(texts.translate("auth.email"), profile ? profile->email : "", "settings-email"),
            row(texts.translate("settings.phone"), phone, "settings-phone")})});
  // message_ is drawn here and in renderForm(), whichever is showing. A successful save closes the
  // form, so its message appears under the details; a failed one leaves the form open and appears
  // there.
  if (message_)
    details.append(h("p", {{"class", "settings-message"}, {"role", "status"}}, {text(*message_)}));
  return details;
}

Node ProfileSection::renderForm() const {
  const auto& texts = context_.common.texts;
  Node form = h("div", {{"class", "settings-form"}},
                {c::textInput({.id = "settings-full-name-input",
                               .label = texts.translate("auth.fullName"),
                               .value = fullName_,
                               .onInput = c::Action{kFullName},
                               .autocomplete = "name"},
                              texts),
                 c::textInput({.id = "settings-email-input",
                               .label = texts.translate("auth.email"),
                               .value = email_,
                               .type = c::InputType::Email,
                               .onInput = c::Action{kEmail},
                               .autocomplete = "email"},
                              texts),
                 c::textInput({.id = "settings-phone-input",
                               .label = texts.translate("settings.phone"),
                               .value = phone_,
                               .type = c::InputType::Tel,
                               .onInput = c::Action{kPhone},
                               .placeholder = texts.translate("settings.phonePlaceholder"),
                               .autocomplete = "tel"},
                              texts)});
  if (message_)
    form.append(h("p", {{"class", "settings-message"}, {"role", "status"}}, {text(*message_)}));
  form.append(
      h("div", {{"class", "settings-form__buttons"}},
        {c::button({.label = texts.translate(saving_ ? "common.loading" : "settings.saveProfile"),
                    .action = c::Action{kSave},
                    .disabled = saving_,
                    .id = "settings-profile-save"}),
         c::button({.label = texts.translate("settings.cancelEdit"),
                    .action = c::Action{kCancel},
                    .variant = c::ButtonVariant::Ghost,
                    .id = "settings-profile-cancel"})}));
  return form;
}

// Takes fresh drafts from the profile each time the form opens. That is why cancelling only has to
// close the form: abandoned drafts are overwritten here before they can be seen again.
void ProfileSection::startEditing() {
  const auto& profile = context_.common.auth.profile();
  fullName_ = profile ? profile->full_name.value_or("") : "";
  email_ = profile ? profile->email : "";
  phone_ = profile ? profile->phone.value_or("") : "";
  message_.reset();
  editing_ = true;
}

bool ProfileSection::handleEvent(const UiEvent& event) {
  const auto& action = event.action;
  if (action == kEdit) {
    startEditing();
  } else if (action == kCancel) {
    editing_ = false;
    message_.reset();
  } else if (action == kFullName || action == kEmail || action == kPhone) {
    // Picks the draft the action belongs to; the enclosing condition has already narrowed it to
    // three, so what is neither name nor e-mail is the phone.
    auto& field = action == kFullName ? fullName_ : action == kEmail ? email_ : phone_;
    field = event.value.value_or("");
    // The page shows what was typed; nothing on screen depends on it.
    return true;
  } else if (action == kSave) {
    // A second click during a save is dropped here but still handled and followed by a redraw, as
    // are picture clicks that come while one is being processed or while offline.
    if (!saving_)
      async::spawnDetached(save(), "[settings] profile save");
  } else if (action == kUpload) {
    if (!pictureBusy_ && context_.connectivity.isOnline())
      async::spawnDetached(choosePicture(), "[settings] avatar choice");
  } else if (action == kRemove) {
    if (!pictureBusy_ && context_.connectivity.isOnline())
      async::spawnDetached(removePicture(), "[settings] avatar removal");
  } else {
    return false;
  }
  changed();
  return true;
}

async::Task<void> ProfileSection::save() {
  const auto alive = alive_;
  const auto& texts = context_.common.texts;
  const auto& profile = context_.common.auth.profile();
  // Compared before the request, because the profile is a reference into the store and may already
  // hold the new address afterwards. The result picks the message: a changed address announces the
  // confirmation, anything else the plain update. Without a profile the address counts as changed.
  const bool emailChanged = !profile || profile->email != email_;
  const std::string phone = trimmedText(phone_);
  // A phone of only blanks is trimmed to nothing and sent as null, which clears the number instead
  // of storing an empty string. phone_ itself is not trimmed, so the field keeps what was typed if
  // the save fails.
  nlohmann::json patch = {
      {"full_name", fullName_},
      {"email", email_},
      {"phone", phone.empty() ? nlohmann::json(nullptr) : nlohmann::json(phone)}};
  saving_ = true;
  message_.reset();
  changed();
  try {
    auto updating = context_.common.auth.updateProfile(std::move(patch));
    co_await std::move(updating);
    if (!*alive)
      co_return;
    message_ =
        texts.translate(emailChanged ? "settings.emailConfirmation" : "settings.profileUpdated");
    // Only success closes the form. The catch block leaves editing_ alone, so the drafts stay on
    // screen for another try.
    editing_ = false;
  } catch (...) {
    log::error("[settings] profile update failed:", std::current_exception());
    // The failure is logged before this check because logging needs nothing of the section;
    // setting message_ does.
    if (!*alive)
      co_return;
    message_ = texts.translate("errors.generic");
  }
  saving_ = false;
  changed();
}

async::Task<void> ProfileSection::choosePicture() {
  const auto alive = alive_;
  native::platform::FileDialogOptions options;
  options.title = context_.common.texts.translate("settings.uploadAvatar");
  options.filters = {{"PNG, JPG, WebP", {"png", "jpg", "jpeg", "webp"}}};
  auto choosing = context_.window.native().open(std::move(options));
  const auto chosen = co_await std::move(choosing);
  // A closed dialog or an empty choice is not an error. An earlier pictureError_ also stays, since
  // it is cleared only once uploadPicture() starts.
  if (!*alive || !chosen || chosen->empty())
    co_return;
  // Only the first file counts. The result may be one byte over the limit, and it is left to
  // avatarProblem() in uploadPicture() to name what is wrong with it.
  const auto bytes = readAtMost(chosen->front(), kMaxAvatarBytes);
  if (!bytes) {
    pictureError_ = context_.common.texts.translate("errors.generic");
    changed();
    co_return;
  }
  auto uploading = uploadPicture(*bytes);
  co_await std::move(uploading);
}

// Takes the bytes by value so that they belong to the coroutine and last across its awaits,
// whatever the caller does with its own copy.
async::Task<void> ProfileSection::uploadPicture(std::string bytes) {
  const auto alive = alive_;
  const auto& texts = context_.common.texts;
  const auto& profile = context_.common.auth.profile();
  pictureError_.reset();
  // Judged before pictureBusy_ is set, so an unsuitable file ends here with its message and no
  // request.
  if (const auto problem = avatarProblem(bytes)) {
    pictureError_ = texts.translate(*problem);
    changed();
    co_return;
  }
  if (!profile)
    co_return;
  // Copied out because the profile is a reference into the auth store, whose content may change
  // while the upload is waiting.
  const std::string profileId = profile->id;
  pictureBusy_ = true;
  changed();
  try {
    // Must come before the bytes are moved into the upload call. The dereference relies on
    // avatarProblem() having turned away data whose image type is not recognised.
    const std::string mimeType = *avatarImageType(bytes);
    auto uploading = backend::uploadAvatar(context_.common.backend, profileId, std::move(bytes),
                                           mimeType, async::nowMs());
    auto address = co_await std::move(uploading);
    // A failed upload becomes an exception, which skips the profile update: avatar_url is sent
    // only for a picture that has been stored.
    if (!address.ok())
      throw backend::BackendError(*address.error);
    auto updating = context_.common.auth.updateProfile({{"avatar_url", *address.data}});
    co_await std::move(updating);
  } catch (...) {
    log::error("[settings] avatar upload failed:", std::current_exception());
    if (*alive)
      pictureError_ = texts.translate("errors.generic");
  }
  if (!*alive)
    co_return;
  // Passed on success and on failure, since the catch block does not return. Without it the upload
  // and remove buttons would stay disabled.
  pictureBusy_ = false;
  changed();
}

// Mirrors uploadPicture(): the stored picture is removed first, and avatar_url is set to null only
// when that succeeded. Without a profile there is no id to remove by, and nothing happens.
async::Task<void> ProfileSection::removePicture() {
  const auto alive = alive_;
  const auto& profile = context_.common.auth.profile();
  if (!profile)
    co_return;
  const std::string profileId = profile->id;
  pictureBusy_ = true;
  pictureError_.reset();
  changed();
  try {
    auto removing = backend::removeAvatar(context_.common.backend, profileId);
    const auto removed = co_await std::move(removing);
    // Jumps to the catch block, so a refused removal leaves the address in the profile and shows
    // the generic error.
    if (!removed.ok())
      throw backend::BackendError(*removed);
    auto updating = context_.common.auth.updateProfile({{"avatar_url", nullptr}});
    co_await std::move(updating);
  } catch (...) {
    log::error("[settings] avatar remove failed:", std::current_exception());
    if (*alive)
      pictureError_ = context_.common.texts.translate("errors.generic");
  }
  if (!*alive)
    co_return;
  pictureBusy_ = false;
  changed();
}

}  // namespace kovra::ui::screens::settings
