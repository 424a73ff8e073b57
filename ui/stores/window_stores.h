/*
 * Builds one window's stores from a shared bundle of services and resets them together, so callers
 * hold a single object instead of wiring each store separately.
 */
#pragma once

// The stores of one window, built from its services. reset() returns every
// one of them to its initial state; the session calls it at sign-out.

#include <functional>

#include "ui/stores/use_client_store.h"
#include "ui/stores/use_direct_invitation_store.h"
#include "ui/stores/use_exercise_log_store.h"
#include "ui/stores/use_link_invite_store.h"
#include "ui/stores/use_routine_store.h"

namespace kovra::ui::stores {

// The reference members are not owned: what they refer to must outlive the stores. The sync
// callback is held by value and handed on.
struct WindowStoreServices {
  db::Database& database;
  BackgroundSync syncAfterWrite;
  backend::BackendClient& client;
  const backend::ConnectivitySource& connectivity;
  const i18n::Translator& translator;
};

class WindowStores {
 public:
  // The callback is moved into the routine store alone; no later initialiser reads it.
  explicit WindowStores(WindowStoreServices services)
      : routines(RoutineStoreServices{services.database, std::move(services.syncAfterWrite),
                                      services.client, services.connectivity, services.translator}),
        clients(ClientStoreServices{services.database, services.translator}),
        exerciseLogs(ExerciseLogStoreServices{services.database, services.translator}),
        invitations(
            DirectInvitationStoreServices{services.database, services.client, services.translator}),
        linkInvites(
            LinkInviteStoreServices{services.client, services.connectivity, services.translator}) {}
  // A copy would give one window two diverging sets of state.
  WindowStores(const WindowStores&) = delete;
  WindowStores& operator=(const WindowStores&) = delete;

  // A store added below must be added here too, or its data would survive into the next session.
  void reset() {
    routines.reset();
    clients.reset();
    exerciseLogs.reset();
    invitations.reset();
    linkInvites.reset();
  }

  useRoutineStore routines;
  useClientStore clients;
  useExerciseLogStore exerciseLogs;
  useDirectInvitationStore invitations;
  useLinkInviteStore linkInvites;
};

}  // namespace kovra::ui::stores
