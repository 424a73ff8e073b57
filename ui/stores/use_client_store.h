#pragma once

// The client store of one window: the trainer's training relationships with
// the clients' profiles, read from the mirror. A failed load keeps the list of
// the last good one beside the error. Loop thread only.

#include <optional>
#include <string>
#include <vector>

#include "base/async/task.h"
#include "i18n/translator.h"
#include "src/lib/db/database.h"
#include "ui/stores/store.h"

namespace kovra::ui::stores {

struct ClientProfileView {
  std::string id;
  std::string email;
  std::optional<std::string> full_name;
  std::string role;

  bool operator==(const ClientProfileView&) const = default;
};

struct ClientRelationView {
  std::string id;
  std::string professional_id;
  std::string client_id;
  std::optional<std::string> gym_id;
  std::string service_type;  // always "training" here
  std::string status;        // "pending", "active" or "inactive"
  bool share_cross_data = true;
  std::string invited_at;
  std::optional<std::string> accepted_at;
  std::optional<ClientProfileView> profile;  // none while the profile is not in the mirror

  bool operator==(const ClientRelationView&) const = default;
};

struct ClientState {
  std::vector<ClientRelationView> clients;
  bool isLoadingClients = false;
  std::optional<std::string> error;
};

ClientState initialClientState();

struct ClientStoreServices {
  db::Database& database;
  const i18n::Translator& translator;
};

class useClientStore : public Store<ClientState> {
 public:
  explicit useClientStore(ClientStoreServices services)
      : Store("[clientStore]", services.translator), services_(services) {}

  // The trainer's pending, active and inactive training relationships in the
  // mirror with their clients' profiles. On failure `error` holds the user
  // message, the earlier list stays, and the failure is thrown on.
  async::Task<void> loadClients(std::string trainerId);

 private:
  ClientStoreServices services_;
};

// The views of the trainer's relationships, read in two statements.
async::Task<std::vector<ClientRelationView>> readClientRelations(db::Database& database,
                                                                 std::string trainerId);

}  // namespace kovra::ui::stores
