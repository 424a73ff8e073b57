/*
 * Runs statements inside a transaction that carries a database role and the caller's claims. The
 * constructor begins it and sets both, exec forwards to the connection, and either commit or the
 * destructor ends it. PostgreSQL does not nest BEGIN, so use one at a time per connection.
 */
#include "local-backend/db/role_transaction.h"

#include "base/log/log.h"

namespace kovra::localbackend {
namespace {

const char* roleName(DbRole role) {
  switch (role) {
    case DbRole::Anon:
      return "anon";
    case DbRole::Authenticated:
      return "authenticated";
    case DbRole::ServiceRole:
      return "service_role";
    case DbRole::AuthAdmin:
      return "kovra_auth_admin";
  }
  return "anon";
}

}  // namespace

// No claim yields AuthAdmin; only code can choose that role.
DbRole roleFromClaim(std::string_view claim) {
  if (claim == "authenticated")
    return DbRole::Authenticated;
  if (claim == "service_role")
    return DbRole::ServiceRole;
  return DbRole::Anon;
}

RoleTransaction::RoleTransaction(PgConnection& connection, DbRole role,
                                 const std::string& claimsJson)
    : connection_(connection) {
  connection_.exec("BEGIN");
  open_ = true;
  // The true argument limits both settings to this transaction, so the next user of the shared
  // connection does not inherit them.
  connection_.exec(
      "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
      {std::string(roleName(role)), claimsJson});
}

RoleTransaction::~RoleTransaction() {
  if (!open_)
    return;
  // A destructor must not let an exception escape, or the program would terminate, so a failed
  // rollback is only logged.
  try {
    connection_.exec("ROLLBACK");
  } catch (const DbError& error) {
    log::warn(std::string("[local-backend] rollback failed: ") + error.what());
  }
}

PgResult RoleTransaction::exec(std::string_view sql, const std::vector<SqlParam>& params) {
  return connection_.exec(sql, params);
}

void RoleTransaction::commit() {
  // Cleared first, so a failing COMMIT throws without the destructor sending a ROLLBACK as well.
  open_ = false;
  connection_.exec("COMMIT");
}

}  // namespace kovra::localbackend
