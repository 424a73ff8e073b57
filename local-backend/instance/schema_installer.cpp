/*
 * Brings the "kovra" database to the state the embedded SQL files describe. installSchema compares
 * a fingerprint of those files with the one stored in kovra_local.settings and, on a mismatch or a
 * reset, drops the database and builds it again. After that it sets the authenticator role's
 * password and the invite address, rebuilt or not. The work is done as the superuser over the
 * loopback port, so the server must already be running.
 */
#include "local-backend/instance/schema_installer.h"

#include <array>
#include <stdexcept>

#include "kovra_local_backend_files.h"
#include "local-backend/auth/password_hash.h"
#include "local-backend/common/random_token.h"
#include "local-backend/db/pg_connection.h"

namespace kovra::localbackend {
namespace {

// The files run in this order and are digested in this order, so adding, renaming or moving an
// entry also causes a rebuild on the next start.
constexpr std::array<const char*, 12> kSchemaFiles = {
    "00_roles.sql",           "01_auth.sql",
    "02_tables.sql",          "03_policies.sql",
    "04_procedures.sql",      "05_notifications.sql",
    "06_storage.sql",         "07_accounts.sql",
    "08_invite_email.sql",    "09_invitation_clock.sql",
    "10_identity_guards.sql", "seed.sql"};

std::string_view schemaFile(const char* name) {
  const auto bytes = embedded::findEmbeddedFile(name);
  if (!bytes)
    throw std::logic_error(std::string("schema file missing from the build: ") + name);
  return *bytes;
}

PgConnection connectAsSuperuser(int port, const Secrets& secrets, const char* database) {
  return PgConnection::open({{"host", "127.0.0.1"},
                             {"port", std::to_string(port)},
                             {"dbname", database},
                             {"user", "postgres"},
                             {"password", secrets.superuserPassword},
                             {"connect_timeout", "10"},
                             {"application_name", "kovra-local-backend-setup"}});
}

// A DbError counts as "not current": on the first start the kovra database does not exist yet, and
// the failed connection leads to a rebuild.
bool isCurrent(int port, const Secrets& secrets) {
  try {
    PgConnection kovra = connectAsSuperuser(port, secrets, "kovra");
    auto stored =
        kovra.exec("SELECT value FROM kovra_local.settings WHERE key = 'schema_fingerprint'");
    return stored.rowCount() == 1 && stored.value(0, 0) == schemaFingerprint();
  } catch (const DbError&) {
    return false;
  }
}

void rebuild(int port, const Secrets& secrets) {
  {
    // PostgreSQL cannot drop the database a session is connected to, so this goes through
    // "postgres". FORCE ends sessions that still use kovra.
    PgConnection admin = connectAsSuperuser(port, secrets, "postgres");
    admin.exec("DROP DATABASE IF EXISTS kovra WITH (FORCE)");
    admin.exec("CREATE DATABASE kovra");
  }
  PgConnection kovra = connectAsSuperuser(port, secrets, "kovra");
  // The files, the fingerprint and the seed share one transaction. An exception on the way skips
  // COMMIT, so the next start finds no fingerprint and rebuilds.
  kovra.exec("BEGIN");
  for (const char* name : kSchemaFiles) {
    try {
      kovra.execScript(schemaFile(name));
    } catch (const DbError& error) {
      throw std::runtime_error(std::string("schema file ") + name + " failed: " + error.what());
    }
  }
  // The database is brand new, so the settings table and the seed function exist only once the
  // files have run.
  kovra.exec("INSERT INTO kovra_local.settings (key, value) VALUES ('schema_fingerprint', $1)",
             {schemaFingerprint()});
  kovra.exec("SELECT kovra_local.seed($1)", {hashPassword(secrets.demoPassword)});
  kovra.exec("COMMIT");
}

}  // namespace

std::string schemaFingerprint() {
  std::string all;
  for (const char* name : kSchemaFiles) {
    all += name;
    // The NUL byte separates name and content; without it "a" + "bc" and "ab" + "c" would digest
    // alike.
    all += '\0';
    all += schemaFile(name);
  }
  return sha256Hex(all);
}

SchemaInstall installSchema(int databasePort, const Secrets& secrets, bool reset,
                            const std::string& publicUrl) {
  SchemaInstall install;
  if (reset || !isCurrent(databasePort, secrets)) {
    rebuild(databasePort, secrets);
    install.rebuilt = true;
  }
  PgConnection kovra = connectAsSuperuser(databasePort, secrets, "kovra");
  // ALTER ROLE takes no parameters; format()'s %L quotes the password safely.
  const std::string alter(
      kovra
          .exec("SELECT format('ALTER ROLE authenticator WITH LOGIN PASSWORD %L', $1::text)",
                {secrets.databasePassword})
          .value(0, 0));
  // Roles belong to the whole cluster, so one made earlier outlives DROP DATABASE with its old
  // password. Setting it on each call keeps it in step with the secrets.
  kovra.exec(alter);
  // The row may be there from an earlier start, hence the upsert. "/invite/" is appended as is, so
  // publicUrl should come without a trailing slash.
  kovra.exec(
      "INSERT INTO kovra_local.settings (key, value) VALUES ('invite_base_url', $1) "
      "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
      {publicUrl + "/invite/"});
  return install;
}

}  // namespace kovra::localbackend
