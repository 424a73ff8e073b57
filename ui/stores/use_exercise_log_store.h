#pragma once

// The exercise-log store of one window: the logged exercises of the last
// client loaded, newest first, each with what was programmed and its per-set
// logs. Reads the mirror only. Loop thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async/task.h"
#include "i18n/translator.h"
#include "src/lib/db/database.h"
#include "ui/stores/store.h"

namespace kovra::ui::stores {

struct SetLogView {
  std::int64_t set_number = 0;
  std::int64_t actual_reps = 0;
  std::optional<std::string> actual_weight;

  bool operator==(const SetLogView&) const = default;
};

struct ExerciseLogView {
  std::string id;
  std::string client_id;
  std::optional<std::string> exercise_id;
  std::string logged_at;      // ISO 8601
  std::string exercise_name;  // the snapshot, else the exercise's name, else "Unknown"
  // The exercise's current targets while its row is in the mirror (deleted or not).
  std::optional<std::int64_t> sets_programmed;
  std::optional<std::string> reps_programmed;
  std::optional<std::string> weight_programmed;
  std::int64_t sets_completed = 0;
  std::string reps_completed;
  std::optional<std::string> weight_used;
  std::string difficulty_level;  // "easy", "medium" or "hard"
  std::optional<std::string> notes;
  std::vector<SetLogView> set_logs;  // by set number

  bool operator==(const ExerciseLogView&) const = default;
};

struct ExerciseLogState {
  std::vector<ExerciseLogView> exerciseLogs;
  bool isLoadingLogs = false;
  std::optional<std::string> error;
};

ExerciseLogState initialExerciseLogState();

struct ExerciseLogStoreServices {
  db::Database& database;
  const i18n::Translator& translator;
};

class useExerciseLogStore : public Store<ExerciseLogState> {
 public:
  explicit useExerciseLogStore(ExerciseLogStoreServices services)
      : Store("[exerciseLogStore]", services.translator), services_(services) {}

  // The client's logs in the mirror. On failure `error` holds the user
  // message, the earlier logs stay, and the failure is thrown on.
  async::Task<void> loadExerciseLogs(std::string clientId);

 private:
  ExerciseLogStoreServices services_;
};

// The client's log views, read in three statements.
async::Task<std::vector<ExerciseLogView>> readExerciseLogs(db::Database& database,
                                                           std::string clientId);

}  // namespace kovra::ui::stores
