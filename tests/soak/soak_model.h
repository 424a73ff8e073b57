#pragma once

// What the soak's edits should have left behind: every routine, day, exercise
// and set it made or changed, with the value its last change gave the edited
// column, and what became of it. The check compares that with the rows of the
// server and of the mirror and counts what went wrong.

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kovra::soak {

enum class Level { Routine, Day, Exercise, Set };

enum class Fate {
  Live,       // the last change must stand on the server and in the mirror
  Deleted,    // deleted here or on the server: gone from both
  Refused,    // the server refuses the row: in the failure list or the dead letters
  Discarded,  // a local change was abandoned: mirror and server agree, whatever they hold
};

struct Entity {
  Level level = Level::Routine;
  std::string id;
  std::string parent;  // empty for a routine
  std::string value;   // of the edited column
  Fate fate = Fate::Live;
  bool changedHere = true;     // false when the server made the last change
  bool followsParent = false;  // its fate came with its parent's
  bool noCopy = false;         // holds a refused row: a copy would be refused too
  // The server refused its last change; the pull then brings the server's
  // values back, so the mirror and the server need only agree.
  bool refusedSinceChange = false;
};

// The table and edited column of each level.
const char* tableOf(Level level);
const char* columnOf(Level level);
const char* parentColumnOf(Level level);

// One row as the check reads it from either side.
struct SeenRow {
  std::string parent;
  std::string value;
  bool pending = false;
  bool tombstoned = false;
};
using SeenTable = std::map<std::string, SeenRow>;  // by id

struct Seen {
  std::map<Level, SeenTable> server;
  std::map<Level, SeenTable> mirror;
  // (table, id) of the failure list and of the rows set aside as dead letters
  std::set<std::pair<std::string, std::string>> failures;
  std::set<std::pair<std::string, std::string>> deadLetters;
};

struct CheckResult {
  std::int64_t lost = 0;
  std::int64_t duplicated = 0;
  std::int64_t resurrected = 0;
  std::int64_t unaccountedRefusals = 0;
  std::int64_t mismatched = 0;  // discarded changes whose mirror and server disagree
  std::int64_t orphans = 0;     // rows of deleted parents that the mirror still holds
  std::int64_t refusalsAccounted = 0;
  std::int64_t keptAfterRefusal = 0;  // refused changes kept as typed, not sent since
  // Discarded deletions whose delete had reached the server unseen (its answer
  // lost): the mirror keeps the row, as a pull removes no routine rows.
  std::int64_t keptAfterDiscard = 0;
  std::vector<std::string> problems;  // one line each, for the test's output

  bool clean() const {
    return lost == 0 && duplicated == 0 && resurrected == 0 && unaccountedRefusals == 0 &&
           mismatched == 0;
  }
};

class SoakModel {
 public:
  void add(Entity entity);
  Entity* find(const std::string& id);
  // A random entity of `level` with `fate`, if any.
  Entity* pick(std::mt19937_64& random, Level level, Fate fate = Fate::Live);
  std::vector<const Entity*> childrenOf(const std::string& id) const;
  // `fate` for the entity and everything below it (which follows it).
  void settleSubtree(const std::string& id, Fate fate);
  // A local change abandoned: a row that never reached the server goes with
  // everything below it; any other row only loses its change (a deletion
  // undone brings back what went with it). A row left below a deleted parent
  // stays deleted.
  void discard(const std::string& id, bool neverSynced);
  std::size_t count(Level level, Fate fate) const;
  std::size_t size() const { return entities_.size(); }
  // A value no other change used.
  std::string freshValue(const std::string& prefix) { return prefix + std::to_string(++counter_); }

  CheckResult check(const Seen& seen) const;

 private:
  std::map<std::string, Entity> entities_;  // by id
  std::vector<std::string> order_;          // in the order they were added
  std::int64_t counter_ = 0;
};

}  // namespace kovra::soak
