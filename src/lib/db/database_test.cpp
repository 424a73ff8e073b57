/*
 * Checks how a Database handle treats its single open and how failures reach callers. The handle
 * opens on first use and keeps the outcome, good or bad, while sql_.loads counts the attempts. The
 * last test runs the store and bookkeeping functions over an unreadable file and sorts them by
 * contract: display reads log and return empty or null, state-recording writes log and return, and
 * the rest throw.
 */
#include "src/lib/db/database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "src/lib/db/discard_pending_change.h"
#include "src/lib/db/inbox_store.h"
#include "src/lib/db/mirror_test_fixture.h"
#include "src/lib/db/query_error.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "src/lib/db/wipe_local_mirror.h"

namespace kovra::db {
namespace {

class DatabaseTest : public MirrorTest {
 protected:
  // Must run before the first use of db_, because the handle keeps whatever its first open gave.
  // The directory is created first since ofstream does not create one.
  void corruptTheFile() {
    std::filesystem::create_directories(service_.directory());
    std::ofstream(service_.directory() / "vantelo.db") << std::string(4096, 'x');
  }
};

TEST_F(DatabaseTest, EveryCallerSharesTheFirstOpen) {
  run(db_.getDatabase());
  run(db_.getDatabase());
  // A query goes through the same open as getDatabase(), so it adds no load.
  run(db_.select("SELECT 1"));
  EXPECT_EQ(sql_.loads, 1);
}

TEST_F(DatabaseTest, AFailedOpenIsKeptAndNeverRetried) {
  corruptTheFile();
  std::string first;
  try {
    run(db_.getDatabase());
  } catch (const std::exception& e) {
    first = e.what();
  }
  // Had the open succeeded, first would be empty and the test would stop here instead of comparing
  // empty messages below.
  ASSERT_NE(first.find("file is not a database"), std::string::npos) << first;
  // Even once the file is repaired, this handle keeps its failure.
  std::filesystem::remove(service_.directory() / "vantelo.db");
  try {
    run(db_.select("SELECT 1"));
    FAIL() << "a failed open must stay failed";
  } catch (const std::exception& e) {
    // With the bad file gone a new open could succeed, so the identical message shows that the
    // stored failure was reported again.
    EXPECT_EQ(first, e.what());
  }
  EXPECT_EQ(sql_.loads, 1);
}

TEST_F(DatabaseTest, AFailedStatementNamesTheQueryButNotItsValues) {
  try {
    // Leaves out email, a NOT NULL column, so the insert fails while the address is bound as the
    // id.
    run(db_.execute("INSERT INTO profiles (id, role, created_at) VALUES (?, 'trainer', 1)",
                    std::string("ana@example.com")));
    FAIL() << "expected a constraint failure";
  } catch (const QueryError& e) {
    const std::string message = e.what();
    // The message carries the SQL with its placeholders and SQLite's own reason, which names the
    // column but not the bound value.
    EXPECT_TRUE(message.starts_with("Failed query: INSERT INTO profiles")) << message;
    EXPECT_NE(message.find("NOT NULL constraint failed: profiles.email"), std::string::npos);
    EXPECT_EQ(message.find("ana@example.com"), std::string::npos);
  }
}

TEST_F(DatabaseTest, WithAFailedOpenEachOperationReportsAccordingToItsKind) {
  corruptTheFile();
  // Displays get empty or null results with a log line.
  EXPECT_TRUE(run(getPendingSync(db_, "routines")).empty());
  // Null keeps "could not be counted" apart from a real count of 0.
  EXPECT_EQ(run(countPendingSync(db_)), std::nullopt);
  EXPECT_TRUE(run(getDeadLetteredRows(db_)).empty());
  EXPECT_TRUE(run(listInboxNotifications(db_, "u1")).empty());
  EXPECT_EQ(run(getBackfillCursor(db_, "u1")), std::nullopt);
  for (const char* line :
       {"[db] getPendingSync(routines) failed:", "[db] countPendingSync failed:",
        "[db] getDeadLetteredRows failed:", "[db] listInboxNotifications failed:",
        "[db] getBackfillCursor failed:"}) {
    EXPECT_TRUE(logged(line)) << line;
  }
  // Writes that only record state log and carry on.
  EXPECT_NO_THROW(run(markPendingSync(db_, "routines", "r")));
  EXPECT_NO_THROW(run(clearPendingSync(db_, "routines", "r")));
  EXPECT_NO_THROW(run(hardDeleteRow(db_, "routines", "r")));
  EXPECT_NO_THROW(run(clearAllDeadLetters(db_)));
  EXPECT_NO_THROW(run(clearNotificationInbox(db_)));
  EXPECT_NO_THROW(run(wipeLocalMirror(db_)));
  EXPECT_FALSE(bootstrap());
  // Operations the caller must act on throw.
  using Operation = std::function<void()>;
  // The lambdas delay each call until EXPECT_THROW runs it. They capture by reference, which holds
  // because they are used only inside this test.
  const std::vector<std::pair<const char*, Operation>> throwing = {
      {"markRowAttempt", [&] { run(markRowAttempt(db_, "routines", "r")); }},
      {"deadLetterRow", [&] { run(deadLetterRow(db_, "routines", "r", "e")); }},
      {"retryDeadLetteredRows",
       [&] {
         run(retryDeadLetteredRows(db_, {{"routines", "r"}}));
       }},
      {"discardPendingChange", [&] { run(discardPendingChange(db_, "routines", "r")); }},
      {"insertInboxNotification",
       [&] {
         run(insertInboxNotification(db_, {"n", "u", "t", nlohmann::json::object(), {}}));
       }},
      {"advanceBackfillCursor", [&] { run(advanceBackfillCursor(db_, "u", TimeMs{})); }},
      {"markInboxNotificationRead",
       [&] { run(markInboxNotificationRead(db_, "u", "n", TimeMs{})); }},
  };
  for (const auto& [name, operation] : throwing) {
    // Any std::exception will do; the name tells which operation failed to throw.
    EXPECT_THROW(operation(), std::exception) << name;
  }
}

}  // namespace
}  // namespace kovra::db
