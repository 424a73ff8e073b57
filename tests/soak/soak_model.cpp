/*
 * Keeps what the soak expects of each row it made and compares that with what the server and the
 * mirror hold. Rows enter through add, pick chooses one by level and fate, and settleSubtree and
 * discard change fates down the tree; check then judges each row by its fate. entities_ and order_
 * must stay in step, because loops over order_ look ids up with at(), which throws if an entry is
 * gone.
 */
#include "tests/soak/soak_model.h"

namespace kovra::soak {

const char* tableOf(Level level) {
  switch (level) {
    case Level::Routine:
      return "routines";
    case Level::Day:
      return "routine_days";
    case Level::Exercise:
      return "exercises";
    case Level::Set:
      return "exercise_sets";
  }
  return "";
}

const char* columnOf(Level level) {
  switch (level) {
    case Level::Routine:
    case Level::Exercise:
      return "name";
    case Level::Day:
      return "day_name";
    case Level::Set:
      return "reps";
  }
  return "";
}

const char* parentColumnOf(Level level) {
  switch (level) {
    case Level::Routine:
      return "trainer_id";
    case Level::Day:
      return "routine_id";
    case Level::Exercise:
      return "routine_day_id";
    case Level::Set:
      return "exercise_id";
  }
  return "";
}

// The id is copied before the entity is moved. For an id already known the first entity stays and
// order_ gets no second entry.
void SoakModel::add(Entity entity) {
  const std::string id = entity.id;
  if (entities_.emplace(id, std::move(entity)).second)
    order_.push_back(id);
}

Entity* SoakModel::find(const std::string& id) {
  const auto found = entities_.find(id);
  return found == entities_.end() ? nullptr : &found->second;
}

// Goes through order_, so the same history gives the same candidates in the same order. Returns
// null without drawing a number if nothing fits; that check also keeps size() - 1 from wrapping
// around at 0.
Entity* SoakModel::pick(std::mt19937_64& random, Level level, Fate fate) {
  std::vector<Entity*> candidates;
  for (const auto& id : order_) {
    Entity& entity = entities_.at(id);
    if (entity.level == level && entity.fate == fate)
      candidates.push_back(&entity);
  }
  if (candidates.empty())
    return nullptr;
  std::uniform_int_distribution<std::size_t> index(0, candidates.size() - 1);
  return candidates[index(random)];
}

std::vector<const Entity*> SoakModel::childrenOf(const std::string& id) const {
  std::vector<const Entity*> children;
  for (const auto& idInOrder : order_) {
    const Entity& entity = entities_.at(idInOrder);
    if (entity.parent == id && entity.level != Level::Routine)
      children.push_back(&entity);
  }
  return children;
}

// Gives the fate to the row and to what hangs below it; followsParent marks rows that went along.
// Say an exercise was deleted on its own and then its routine is deleted: the day gets
// followsParent true, the routine and the exercise false, and a later discard of the routine
// leaves the exercise deleted.
void SoakModel::settleSubtree(const std::string& id, Fate fate) {
  std::vector<std::string> todo{id};
  while (!todo.empty()) {
    const std::string next = todo.back();
    todo.pop_back();
    if (Entity* entity = find(next)) {
      // A row deleted on its own keeps its own deletion.
      const bool deletedOnItsOwn = entity->fate == Fate::Deleted && !entity->followsParent;
      entity->followsParent = next != id && !(fate == Fate::Deleted && deletedOnItsOwn);
      entity->fate = fate;
      for (const Entity* child : childrenOf(next))
        todo.push_back(child->id);
    }
  }
}

// Does nothing for an unknown id or for a row that was deleted along with its parent. With
// neverSynced the whole subtree is discarded. Otherwise only this row is, plus, if it had been
// deleted, the rows that went with it.
void SoakModel::discard(const std::string& id, bool neverSynced) {
  Entity* entity = find(id);
  if (!entity || (entity->fate == Fate::Deleted && entity->followsParent))
    return;
  if (neverSynced) {
    settleSubtree(id, Fate::Discarded);
    return;
  }
  // Read before the fate is overwritten, since it decides whether rows below have to be released
  // too.
  const bool wasDeleted = entity->fate == Fate::Deleted;
  entity->fate = Fate::Discarded;
  entity->followsParent = false;
  if (!wasDeleted)
    return;
  std::vector<std::string> todo{id};
  while (!todo.empty()) {
    const std::string next = todo.back();
    todo.pop_back();
    for (const Entity* child : childrenOf(next)) {
      Entity* restored = find(child->id);
      // Only released rows go on the stack, so the walk stops at a row deleted on its own, and
      // what lies below that stays deleted.
      if (restored->fate == Fate::Deleted && restored->followsParent) {
        restored->fate = Fate::Discarded;
        restored->followsParent = false;
        todo.push_back(restored->id);
      }
    }
  }
}

std::size_t SoakModel::count(Level level, Fate fate) const {
  std::size_t n = 0;
  for (const auto& [id, entity] : entities_)
    n += entity.level == level && entity.fate == fate ? 1 : 0;
  return n;
}

namespace {

std::string describe(const Entity& entity) {
  return std::string(tableOf(entity.level)) + " " + entity.id + " '" + entity.value + "'";
}

const SeenRow* rowOf(const std::map<Level, SeenTable>& side, const Entity& entity) {
  const auto table = side.find(entity.level);
  if (table == side.end())
    return nullptr;
  const auto row = table->second.find(entity.id);
  return row == table->second.end() ? nullptr : &row->second;
}

}  // namespace

// Goes from the model to both sides, then from each side back to the model to find unknown rows.
// refusalsAccounted, keptAfterRefusal, orphans and keptAfterDiscard count accepted outcomes and
// add no line to problems.
CheckResult SoakModel::check(const Seen& seen) const {
  CheckResult result;
  const auto problem = [&result](std::int64_t& counter, const std::string& line) {
    ++counter;
    result.problems.push_back(line);
  };
  // Needed beside followsParent: a row deleted on its own keeps that flag false even when its
  // routine is deleted later. The walk ends at the routine or at an unknown parent.
  const auto deletedAbove = [this](const Entity& entity) {
    for (auto parent = entities_.find(entity.parent);
         parent != entities_.end() && entity.level != Level::Routine;
         parent = entities_.find(parent->second.parent)) {
      if (parent->second.fate == Fate::Deleted)
        return true;
      if (parent->second.level == Level::Routine)
        break;
    }
    return false;
  };

  // How many live rows of each level hold each value, and which rows they are:
  // the server may hold a value no more often among them.
  std::map<Level, std::map<std::string, int>> expectedValues;
  std::set<std::string> counted;

  for (const auto& id : order_) {
    const Entity& e = entities_.at(id);
    const std::pair<std::string, std::string> key{tableOf(e.level), e.id};
    const SeenRow* server = rowOf(seen.server, e);
    const SeenRow* mirror = rowOf(seen.mirror, e);
    // A row below a deleted one went with it on the server; the mirror may
    // keep it, out of sight, as it keeps what a deleted row had below it.
    const bool inherited = e.fate == Fate::Deleted && (e.followsParent || deletedAbove(e));

    switch (e.fate) {
      case Fate::Live:
        if (seen.deadLetters.contains(key)) {
          ++result.refusalsAccounted;  // refused often enough by injected faults
          break;
        }
        if (e.refusedSinceChange && mirror && mirror->pending) {
          // Refused and not sent since: kept as typed, and listed.
          ++result.keptAfterRefusal;
          if (mirror->value != e.value)
            problem(result.lost, "a refused change was not kept as typed: " + describe(e));
          else if (!seen.failures.contains(key))
            problem(result.unaccountedRefusals, "a refused change nowhere listed: " + describe(e));
          break;
        }
        ++expectedValues[e.level][e.value];
        counted.insert(e.id);
        // The mirror is looked at only if the server is right, so a row gives one line at most
        // here. A mirror row still pending counts as lost even if its value is right.
        if (!server || server->value != e.value || server->parent != e.parent) {
          problem(result.lost, "lost on the server: " + describe(e) +
                                   (server ? " (server has '" + server->value + "')" : ""));
        } else if (!mirror || mirror->value != e.value || mirror->pending || mirror->tombstoned) {
          problem(result.lost, "lost in the mirror: " + describe(e) +
                                   (mirror ? " (mirror has '" + mirror->value + "'" +
                                                 (mirror->pending ? ", pending" : "") + ")"
                                           : ""));
        }
        break;
      case Fate::Deleted:
        if (server)
          problem(result.resurrected, "back on the server: " + describe(e));
        // The order matters: a row that went with its parent may remain in the mirror with or
        // without a tombstone. For others, no tombstone means the row came back, and a tombstone
        // means the delete is still waiting.
        if (mirror && inherited) {
          ++result.orphans;
        } else if (mirror && !mirror->tombstoned) {
          problem(result.resurrected, "back in the mirror: " + describe(e));
        } else if (mirror) {
          problem(result.lost, "delete never carried out: " + describe(e));
        }
        break;
      case Fate::Refused:
        if (server)
          problem(result.mismatched, "a refused row is on the server: " + describe(e));
        if (seen.failures.contains(key) || seen.deadLetters.contains(key)) {
          ++result.refusalsAccounted;
        } else {
          problem(result.unaccountedRefusals, "refused but not listed: " + describe(e));
        }
        break;
      case Fate::Discarded:
        if (!server && !mirror)
          break;
        // The case above has ruled out that both are missing, so without a server row there is a
        // mirror row to read.
        if (!server && !mirror->pending && !mirror->tombstoned) {
          ++result.keptAfterDiscard;
          break;
        }
        if (!server || !mirror || server->value != mirror->value || mirror->pending) {
          problem(result.mismatched, "mirror and server disagree after a discard: " + describe(e));
        }
        break;
    }
  }

  for (const auto& [level, rows] : seen.server) {
    std::map<std::string, int> values;
    for (const auto& [id, row] : rows) {
      if (counted.contains(id))
        ++values[row.value];
      if (!entities_.contains(id))
        problem(result.duplicated, std::string("a row nobody made on the server: ") +
                                       tableOf(level) + " " + id + " '" + row.value + "'");
    }
    const auto expected = expectedValues.find(level);
    if (expected == expectedValues.end())
      continue;
    // values holds only rows from counted. Say r1 should be 'A' and r2 'B' but the server has 'A'
    // for both: 2 found against 1 wanted is reported here, besides r2 as lost.
    for (const auto& [value, wanted] : expected->second) {
      const auto found = values.find(value);
      if (found != values.end() && found->second > wanted) {
        problem(result.duplicated, std::string("'") + value + "' is on the server " +
                                       std::to_string(found->second) + " times in " +
                                       tableOf(level));
      }
    }
  }
  for (const auto& [level, rows] : seen.mirror) {
    for (const auto& [id, row] : rows) {
      if (!entities_.contains(id))
        problem(result.mismatched, std::string("a row nobody made in the mirror: ") +
                                       tableOf(level) + " " + id + " '" + row.value + "'");
    }
  }
  return result;
}

}  // namespace kovra::soak
