/*
 * Runs the invite actions against the backend and keeps the list of open invites in step with
 * their answers. An action on an existing id claims it, takes a request token, awaits the backend,
 * changes the state only if the token is still current, and then releases the id. Local changes
 * are stamped from one event counter, and loadOpenInvites compares those stamps with its own start
 * to decide whether the local entry or the server's row wins. removeEntry and putAtHead do not
 * announce their change; the caller does so afterwards through changed() or release().
 */
#include "ui/stores/use_link_invite_store.h"

#include <algorithm>

#include "backend/api/invite_actions.h"
#include "base/async/scheduler.h"
#include "base/time/iso8601.h"
#include "ui/stores/invite_email.h"

namespace kovra::ui::stores {

using backend::InviteError;
using backend::InviteErrorCode;

namespace {

const std::string kServiceType = "training";

// The result's ok stays false by default. A cooldown is passed through only where the caller
// worked one out from the error.
InviteActionResult failureOf(const InviteError& error, std::optional<std::int64_t> cooldown) {
  InviteActionResult result;
  result.code = error.code;
  result.message = backend::inviteErrorMessage(error);
  result.cooldownUntil = cooldown;
  return result;
}

// Answers a second action on an id still in flight. It carries the Unknown code and no cooldown,
// so a cooldown already in the state is not replaced.
InviteActionResult busyFailure() {
  return failureOf(InviteError{InviteErrorCode::Unknown, std::nullopt}, std::nullopt);
}

InviteActionResult linkSuccess(const backend::InviteLink& link) {
  InviteActionResult result;
  result.ok = true;
  result.inviteId = link.inviteId;
  result.url = link.url;
  result.expiresAt = link.expiresAt;
  return result;
}

// An empty code compares unequal to both values, so a result without an error code never counts as
// gone.
bool isGone(const std::optional<InviteErrorCode>& code) {
  return code == InviteErrorCode::InviteNotFound || code == InviteErrorCode::InviteAlreadyUsed;
}

std::string nowIso() {
  return timefmt::formatIso8601(async::now());
}

}  // namespace

LinkInviteState initialLinkInviteState() {
  return LinkInviteState{};
}

std::vector<OpenInvite> openInvitesOf(const nlohmann::json& rows) {
  std::vector<OpenInvite> invites;
  if (!rows.is_array())
    return invites;
  for (const auto& row : rows) {
    if (!row.is_object())
      continue;
    // True only for a string that is present; the lookup on a const row must not be made for a
    // missing key, hence the contains test first.
    const auto text = [&](const char* name) { return row.contains(name) && row[name].is_string(); };
    if (!text("id") || !text("email") || !text("created_at") || !text("expires_at") ||
        !text("service_type") || !row.contains("send_count") || !row["send_count"].is_number())
      continue;
    const auto serviceType = row["service_type"].get<std::string>();
    if (serviceType != "training" && serviceType != "nutrition")
      continue;
    // A missing sent_at is read as null, meaning not sent yet. Any type other than null or string
    // drops the row.
    const auto sentAt = row.value("sent_at", nlohmann::json());
    if (!sentAt.is_null() && !sentAt.is_string())
      continue;
    invites.push_back(OpenInvite{
        row["id"].get<std::string>(), row["email"].get<std::string>(), serviceType,
        row["created_at"].get<std::string>(), row["expires_at"].get<std::string>(),
        sentAt.is_string() ? std::optional<std::string>(sentAt.get<std::string>()) : std::nullopt,
        static_cast<std::int64_t>(row["send_count"].get<double>())});
  }
  return invites;
}

// The stamps go, but events_ and loads_ keep counting, so a number given out earlier is not given
// out again.
void useLinkInviteStore::forgetRequests() {
  touchedAt_.clear();
  removedAt_.clear();
}

// Has to run before the first co_await of an action, so that a second press already finds the id
// in the set.
bool useLinkInviteStore::claim(const std::string& id) {
  if (!state_.busy.insert(id).second)
    return false;
  changed();
  return true;
}

// After a reset the same id may have been claimed again by a newer call. A stale action must not
// free that claim, so it returns without touching the set.
void useLinkInviteStore::release(const StoreRequest& asked, const std::string& id) {
  if (!current(asked))
    return;
  state_.busy.erase(id);
  changed();
}

// The pointer leads into the vector and is valid only until the next insert or erase, so it must
// not be held across a co_await.
OpenInvite* useLinkInviteStore::entry(const std::string& id) {
  const auto found = std::find_if(state_.openInvites.begin(), state_.openInvites.end(),
                                  [&](const OpenInvite& invite) { return invite.id == id; });
  return found == state_.openInvites.end() ? nullptr : &*found;
}

// The removal stamp lets a list answer already on its way leave the id out, though the server
// still listed it. The touch stamp is dropped because there is no local entry left to prefer.
void useLinkInviteStore::removeEntry(const std::string& id) {
  std::erase_if(state_.openInvites, [&](const OpenInvite& invite) { return invite.id == id; });
  state_.links.erase(id);
  state_.cooldownUntil.erase(id);
  removedAt_[id] = ++events_;
  touchedAt_.erase(id);
}

// An id already listed keeps its entry and place, which prevents duplicates. The id is copied
// first because the invite is moved into the vector before the touch.
void useLinkInviteStore::putAtHead(OpenInvite invite) {
  if (entry(invite.id))
    return;
  const auto id = invite.id;
  state_.openInvites.insert(state_.openInvites.begin(), std::move(invite));
  touch(id);
}

// Takes two numbers before waiting: loads_ tells whether a newer load has begun since, and events_
// marks the start against which local changes are compared. If the load starts at event 5, a
// deletion at event 6 beats the answer and one at event 4 does not.
async::Task<void> useLinkInviteStore::loadOpenInvites() {
  const StoreRequest asked = request();
  const auto load = ++loads_;
  const auto startedAt = ++events_;
  state_.isLoading = true;
  changed();

  auto answer = co_await backend::fetchOpenInvites(services_.client, services_.connectivity);
  if (!current(asked))
    co_return;
  if (load == loads_) {
    if (answer.ok()) {
      const auto server = openInvitesOf(*answer.data);
      std::vector<OpenInvite> merged;
      // Local entries touched while this answer was on its way, that it does not know yet.
      for (const auto& local : state_.openInvites) {
        const auto touched = touchedAt_.find(local.id);
        const bool known = std::any_of(server.begin(), server.end(),
                                       [&](const OpenInvite& row) { return row.id == local.id; });
        if (!known && touched != touchedAt_.end() && touched->second > startedAt)
          merged.push_back(local);
      }
      // Server rows set the order here, behind the local entries kept above. A row is skipped if
      // its invite was removed after the load began, and replaced by the local copy if that was
      // touched after it began.
      for (const auto& row : server) {
        const auto removed = removedAt_.find(row.id);
        if (removed != removedAt_.end() && removed->second > startedAt)
          continue;
        const auto touched = touchedAt_.find(row.id);
        const OpenInvite* local = entry(row.id);
        merged.push_back(
            touched != touchedAt_.end() && touched->second > startedAt && local ? *local : row);
      }
      // Entries that were neither listed by the server nor touched since the start drop out here.
      // The local pointers used above end with this assignment.
      state_.openInvites = std::move(merged);
      state_.loadFailed = false;
    } else {
      // A failed load keeps the list as it was and only raises the flag.
      state_.loadFailed = true;
    }
    // A dropped answer leaves the flag to the load still running.
    state_.isLoading = false;
  }
  changed();
}

// There is no id to claim before the server answers, so two creations may run side by side.
async::Task<InviteActionResult> useLinkInviteStore::createInvite(std::string email) {
  const StoreRequest asked = request();
  const std::string address = normalisedInviteEmail(email);
  auto answer = co_await backend::createProfessionalInvite(services_.client, services_.connectivity,
                                                           address, kServiceType);
  if (!answer.ok())
    co_return failureOf(*answer.error, std::nullopt);
  const auto result = linkSuccess(*answer.data);
  if (current(asked)) {
    state_.links[result.inviteId] = result.url;
    putAtHead(OpenInvite{result.inviteId, address, kServiceType, nowIso(), result.expiresAt,
                         std::nullopt, 0});
    changed();
  }
  co_return result;
}

// If the server answers with the same id, the entry stays in place and only its link is stored.
// With a new id the old entry goes and a fresh one, never sent, takes the head. The claim was made
// on the old id, so that one is released.
async::Task<InviteActionResult> useLinkInviteStore::getLink(std::string id, std::string email) {
  if (!claim(id))
    co_return busyFailure();
  const StoreRequest asked = request();
  auto answer = co_await backend::createProfessionalInvite(services_.client, services_.connectivity,
                                                           email, kServiceType);
  InviteActionResult result;
  if (!answer.ok()) {
    result = failureOf(*answer.error, std::nullopt);
  } else {
    result = linkSuccess(*answer.data);
    if (current(asked)) {
      state_.links[result.inviteId] = result.url;
      if (result.inviteId != id) {
        removeEntry(id);
        putAtHead(OpenInvite{result.inviteId, email, kServiceType, nowIso(), result.expiresAt,
                             std::nullopt, 0});
      }
    }
  }
  release(asked, id);
  co_return result;
}

async::Task<InviteActionResult> useLinkInviteStore::updateInviteEmail(std::string id,
                                                                      std::string email) {
  if (!claim(id))
    co_return busyFailure();
  const StoreRequest asked = request();
  const std::string address = normalisedInviteEmail(email);
  auto answer = co_await backend::updateProfessionalInviteEmail(
      services_.client, services_.connectivity, id, address);
  InviteActionResult result;
  if (!answer.ok()) {
    result = failureOf(*answer.error, std::nullopt);
    if (isGone(result.code) && current(asked))
      removeEntry(id);
  } else {
    result = linkSuccess(*answer.data);
    if (current(asked)) {
      // The new address starts afresh: cooldown, sending time and count are cleared together.
      state_.cooldownUntil.erase(id);
      state_.links[id] = result.url;
      if (auto* invite = entry(id)) {
        invite->email = address;
        invite->expiresAt = result.expiresAt;
        invite->sentAt.reset();
        invite->sendCount = 0;
        touch(id);
      }
    }
  }
  release(asked, id);
  co_return result;
}

async::Task<InviteActionResult> useLinkInviteStore::deleteInvite(std::string id) {
  if (!claim(id))
    co_return busyFailure();
  const StoreRequest asked = request();
  auto answer =
      co_await backend::deleteProfessionalInvite(services_.client, services_.connectivity, id);
  InviteActionResult result;
  if (answer.ok()) {
    result.ok = true;
    result.inviteId = *answer.data;
  } else {
    result = failureOf(*answer.error, std::nullopt);
  }
  // An invite the server no longer has is removed as well, though the caller still gets the
  // failure.
  if ((result.ok || isGone(result.code)) && current(asked))
    removeEntry(id);
  release(asked, id);
  co_return result;
}

async::Task<InviteActionResult> useLinkInviteStore::sendEmail(std::string id) {
  if (!claim(id))
    co_return busyFailure();
  const StoreRequest asked = request();
  auto answer = co_await backend::sendProfessionalInvite(services_.client, services_.connectivity,
                                                         id, services_.translator.language());
  InviteActionResult result;
  if (!answer.ok()) {
    // A refused send can still carry a waiting time: 90 seconds from the server become now plus
    // 90000 ms.
    result =
        failureOf(*answer.error, backend::inviteErrorCooldownUntil(*answer.error, async::nowMs()));
  } else {
    const auto& sent = *answer.data;
    result.ok = true;
    result.inviteId = id;
    result.delivery = sent.delivery;
    if (sent.url)
      result.url = *sent.url;
    // A dry run sets no cooldown and does not count as a send, but a link it returns is still
    // stored below.
    if (sent.delivery == backend::InviteDelivery::DryRun) {
      result.message = {"invites.sentDryRun", {}};
    } else {
      result.message = sent.recipientMasked
                           ? i18n::Message{"invites.sent", {{"recipient", *sent.recipientMasked}}}
                           : i18n::Message{"invites.sentGeneric", {}};
      // 300 seconds times 1000, as the state holds epoch milliseconds.
      result.cooldownUntil = async::nowMs() + kInviteSendCooldownSeconds * 1000;
    }
  }
  if (current(asked)) {
    if (result.cooldownUntil)
      state_.cooldownUntil[id] = *result.cooldownUntil;
    if (!result.url.empty())
      state_.links[id] = result.url;
    if (result.delivery == backend::InviteDelivery::Sent) {
      if (auto* invite = entry(id)) {
        invite->sentAt = nowIso();
        ++invite->sendCount;
        touch(id);
      }
    }
  }
  release(asked, id);
  co_return result;
}

// Relation ids share the busy set and the cooldown map with invite ids; the list of open invites
// is not touched.
async::Task<InviteActionResult> useLinkInviteStore::resendRelation(std::string relationId) {
  if (!claim(relationId))
    co_return busyFailure();
  const StoreRequest asked = request();
  auto answer =
      co_await backend::resendInvitation(services_.client, services_.connectivity, relationId);
  InviteActionResult result;
  if (!answer.ok()) {
    result =
        failureOf(*answer.error, backend::inviteErrorCooldownUntil(*answer.error, async::nowMs()));
  } else {
    result.ok = true;
    result.message = {"invites.resent", {}};
    result.invitedAt = answer.data->invitedAt;
    const auto invitedAt = timefmt::parseIso8601(result.invitedAt);
    // The day counts from the server's invitation time, or from now if that text cannot be parsed.
    const std::int64_t from = invitedAt ? invitedAt->time_since_epoch().count() : async::nowMs();
    result.cooldownUntil = from + kReminderIntervalSeconds * 1000;
  }
  if (result.cooldownUntil && current(asked))
    state_.cooldownUntil[relationId] = *result.cooldownUntil;
  release(asked, relationId);
  co_return result;
}

}  // namespace kovra::ui::stores
