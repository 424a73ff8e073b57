#pragma once

// Invites by link or e-mail for people without an account, and the reminder
// of a direct invitation. Everything here is online only: nothing reaches the
// mirror and nothing is queued. Each call yields a result and never throws;
// an id already busy is refused at once. Answers that arrive after reset()
// leave the state alone. Loop thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/api/invites_api.h"
#include "backend/connectivity/connectivity_source.h"
#include "base/async/task.h"
#include "i18n/message.h"
#include "i18n/translator.h"
#include "ui/stores/store.h"

namespace kovra::ui::stores {

inline constexpr std::int64_t kInviteSendCooldownSeconds = 300;
inline constexpr std::int64_t kInviteSendLimit = 5;
inline constexpr std::int64_t kReminderIntervalSeconds = 86400;

struct OpenInvite {
  std::string id;
  std::string email;
  std::string serviceType;
  std::string createdAt;
  std::string expiresAt;
  std::optional<std::string> sentAt;
  std::int64_t sendCount = 0;

  bool operator==(const OpenInvite&) const = default;
};

struct LinkInviteState {
  std::vector<OpenInvite> openInvites;
  bool isLoading = false;
  bool loadFailed = false;
  std::map<std::string, std::int64_t> cooldownUntil;  // epoch ms, by invite or relation id
  std::set<std::string> busy;
  std::map<std::string, std::string> links;  // by invite id
};

LinkInviteState initialLinkInviteState();

// What an invitation action hands to the screen. On failure `code` is set;
// `message` is a catalog key with its parameters either way.
struct InviteActionResult {
  bool ok = false;
  std::optional<backend::InviteErrorCode> code;
  i18n::Message message;
  std::optional<std::int64_t> cooldownUntil;
  // What the successful call returned, as far as it applies.
  std::string inviteId;
  std::string url;
  std::string expiresAt;
  std::string invitedAt;
  std::optional<backend::InviteDelivery> delivery;
};

// The open invites of a list answer; rows of the wrong shape are left out.
std::vector<OpenInvite> openInvitesOf(const nlohmann::json& rows);

struct LinkInviteStoreServices {
  backend::BackendClient& client;
  const backend::ConnectivitySource& connectivity;
  const i18n::Translator& translator;
};

class useLinkInviteStore : public Store<LinkInviteState> {
 public:
  explicit useLinkInviteStore(LinkInviteStoreServices services)
      : Store("[linkInviteStore]", services.translator), services_(services) {}

  async::Task<void> loadOpenInvites();
  async::Task<InviteActionResult> createInvite(std::string email);
  // A fresh link for an entry (an expired invite gets a new id from the server).
  async::Task<InviteActionResult> getLink(std::string id, std::string email);
  async::Task<InviteActionResult> updateInviteEmail(std::string id, std::string email);
  async::Task<InviteActionResult> deleteInvite(std::string id);
  async::Task<InviteActionResult> sendEmail(std::string id);
  async::Task<InviteActionResult> resendRelation(std::string relationId);

 private:
  void forgetRequests() override;
  // Marks `id` busy; false when it already was.
  bool claim(const std::string& id);
  void release(const StoreRequest& asked, const std::string& id);
  void touch(const std::string& id) { touchedAt_[id] = ++events_; }
  void removeEntry(const std::string& id);
  void putAtHead(OpenInvite invite);
  OpenInvite* entry(const std::string& id);

  LinkInviteStoreServices services_;
  std::uint64_t events_ = 0;
  std::uint64_t loads_ = 0;
  std::map<std::string, std::uint64_t> touchedAt_;
  std::map<std::string, std::uint64_t> removedAt_;
};

}  // namespace kovra::ui::stores
