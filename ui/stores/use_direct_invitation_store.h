#pragma once

// Direct invitations of people who already have an account: inviting,
// cancelling a pending one, and the pending ones of the mirror. Inviting and
// cancelling talk to the backend and need a connection; the mirror follows
// the server's answer. Loop thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/api/invites_api.h"
#include "base/async/task.h"
#include "i18n/translator.h"
#include "src/lib/db/database.h"
#include "ui/stores/store.h"

namespace kovra::ui::stores {

struct PendingInvitationView {
  std::string id;  // the relation
  std::string professional_id;
  std::string client_id;
  std::string status;
  std::string invited_at;
  std::optional<std::string> client_email;
  std::optional<std::string> client_name;

  bool operator==(const PendingInvitationView&) const = default;
};

struct DirectInvitationState {
  std::vector<PendingInvitationView> pendingInvitations;
  bool isLoading = false;
  std::optional<std::string> error;
};

DirectInvitationState initialDirectInvitationState();

enum class CancelInvitationOutcome { Cancelled, NotPending };

struct DirectInvitationStoreServices {
  db::Database& database;
  backend::BackendClient& client;
  const i18n::Translator& translator;
};

class useDirectInvitationStore : public Store<DirectInvitationState> {
 public:
  explicit useDirectInvitationStore(DirectInvitationStoreServices services)
      : Store("[directInvitationStore]", services.translator), services_(services) {}

  // Invites the account with that address as it is given. A refusal is thrown
  // as backend::BackendError (its message names CLIENT_NOT_FOUND or
  // CLIENT_ALREADY_INVITED); `error` holds the user message of any failure.
  async::Task<backend::InvitedClient> inviteClient(std::string trainerId, std::string email);
  // NotPending when the server had nothing pending to delete (accepted meanwhile).
  async::Task<CancelInvitationOutcome> cancelInvitation(std::string relationId,
                                                        std::string trainerId);
  async::Task<void> loadPendingInvitations(std::string trainerId);
  // Writes the time the server gave a reminder into the mirrored relation,
  // as the server's own value (not a change to push). Throws.
  async::Task<void> recordReminder(std::string relationId, std::string invitedAt);

  // The mirror these relations live in, for reads that go with them.
  db::Database& database() const { return services_.database; }

 private:
  async::Task<backend::InvitedClient> doInvite(std::string trainerId, std::string email);
  async::Task<CancelInvitationOutcome> doCancel(std::string relationId, std::string trainerId);

  DirectInvitationStoreServices services_;
};

// The trainer's pending training relations in the mirror, newest invitation first.
async::Task<std::vector<PendingInvitationView>> readPendingInvitations(db::Database& database,
                                                                       std::string trainerId);

// Mirrors a relation the server just created (or re-created) as pending, with
// a bare profile of the client unless the mirror has one.
async::Task<void> mirrorInvitedClient(db::Database& database, std::string trainerId,
                                      backend::InvitedClient invited);

}  // namespace kovra::ui::stores
