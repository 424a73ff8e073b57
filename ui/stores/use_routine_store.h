#pragma once

// The routine store of one window: the trainer's routines, the templates
// among them and the routine open in detail. It reads the mirror, writes
// local changes flagged pending with a background sync after each, and saves
// a whole edited structure through the backend.
//
// Every operation except saveRoutineStructure and assignRoutineToClients sets
// its loading flag and clears `error` at its start, and clears the flag at its
// end; a failure leaves the user message in `error` and is thrown on. The
// in-memory lists change only after the writes succeeded.
//
// Loop thread only. The services must outlive the store; work still running
// when the store is reset or destroyed stops touching its state.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/api/routine_structure.h"
#include "backend/backend_client.h"
#include "backend/connectivity/connectivity_source.h"
#include "base/async/task.h"
#include "i18n/translator.h"
#include "src/lib/db/database.h"
#include "ui/stores/background_sync.h"
#include "ui/stores/routine_views.h"
#include "ui/stores/store.h"

namespace kovra::ui::stores {

struct RoutineState {
  std::vector<RoutineView> routines;         // newest first
  std::vector<RoutineView> backlogRoutines;  // the templates, newest first
  std::optional<RoutineDetail> currentRoutine;
  bool isLoadingRoutines = false;
  bool isLoadingDetail = false;
  std::optional<std::string> error;
};

RoutineState initialRoutineState();

// Thrown by loadRoutineDetail and duplicateRoutine for a missing or deleted routine.
class RoutineNotFound : public std::runtime_error {
 public:
  RoutineNotFound() : std::runtime_error("Routine not found") {}
};

struct NewRoutine {
  std::string trainerId;
  std::optional<std::string> clientId;  // none: a template
  std::string name;
  std::optional<std::string> progressionType;
};

// Only the fields that hold a value are written; a held empty optional writes null.
struct RoutinePatch {
  std::optional<std::string> name;
  std::optional<bool> is_active;
  std::optional<std::optional<std::string>> client_id;
  std::optional<std::optional<std::string>> progression_type;
};

enum class AssignMode { Assign, Copy };

struct AssignOptions {
  std::string trainerId;
  AssignMode mode = AssignMode::Assign;
  // Whether activating for this client switches its other routines off.
  std::function<bool(const std::string& clientId)> replaceActive = [](const std::string&) {
    return true;
  };
};

struct AssignResult {
  std::string clientId;
  bool ok = false;
  std::optional<std::string> warning;  // the activation failed after a successful assignment
  std::optional<std::string> error;

  bool operator==(const AssignResult&) const = default;
};

struct StructureSave {
  std::string routineId;
  backend::StructurePatch patch;
  std::vector<backend::StructureDay> days;  // in builder order
};

struct RoutineStoreServices {
  db::Database& database;
  BackgroundSync syncAfterWrite;
  backend::BackendClient& client;
  const backend::ConnectivitySource& connectivity;
  const i18n::Translator& translator;
  std::function<std::string()> newId = {};  // empty: db::generateId
};

class useRoutineStore : public Store<RoutineState> {
 public:
  explicit useRoutineStore(RoutineStoreServices services);

  async::Task<void> loadRoutines(std::string trainerId);
  async::Task<void> loadBacklogRoutines(std::string trainerId);
  // Throws RoutineNotFound for a missing or deleted routine.
  async::Task<void> loadRoutineDetail(std::string routineId);
  // Returns the new routine's id.
  async::Task<std::string> createRoutine(NewRoutine routine);
  async::Task<void> updateRoutine(std::string routineId, RoutinePatch patch);
  // A routine the server has seen is kept as a pending deletion; one that
  // never left this device is removed with its days, exercises and sets.
  async::Task<void> deleteRoutine(std::string routineId);
  async::Task<void> activateRoutine(std::string routineId, std::string clientId,
                                    bool replaceActive = true);
  async::Task<void> assignRoutineToClient(std::string routineId, std::string clientId);
  // One result per distinct client, in the given order; never throws for a client's failure.
  async::Task<std::vector<AssignResult>> assignRoutineToClients(std::string routineId,
                                                                std::vector<std::string> clientIds,
                                                                AssignOptions options);
  // Copies the routine with every day, exercise and set; returns the copy's id.
  // A copy that fails half-way is removed again.
  async::Task<std::string> duplicateRoutine(std::string routineId, std::string trainerId,
                                            std::optional<std::string> clientId = std::nullopt);
  // Throws backend::StructureSaveError ("OFFLINE", "ROUTINE_NOT_SYNCED") or
  // backend::BackendError, changing nothing locally; on success rewrites the
  // local structure as synchronised and reloads the detail and the list.
  async::Task<void> saveRoutineStructure(StructureSave save);

 private:
  void requestBackgroundSync();
  // Queues a written routine for the next push and asks for a sync while the
  // store lives. True when the store may still take the write into its state.
  async::Task<bool> routineWritten(StoreRequest asked, std::string routineId);

  async::Task<void> doLoadRoutines(std::string trainerId, bool backlog);
  async::Task<void> doLoadDetail(std::string routineId);
  async::Task<std::string> doCreate(NewRoutine routine);
  async::Task<void> doUpdate(std::string routineId, RoutinePatch patch);
  async::Task<void> doDelete(std::string routineId);
  async::Task<void> doActivate(std::string routineId, std::string clientId, bool replaceActive);
  async::Task<void> doAssign(std::string routineId, std::string clientId);
  async::Task<std::string> doDuplicate(std::string routineId, std::string trainerId,
                                       std::optional<std::string> clientId);

  RoutineStoreServices services_;
};

}  // namespace kovra::ui::stores
