#pragma once

// A transaction that runs as one of the platform's roles with the caller's
// verified claims, the way the hosted REST layer runs each request: grants and
// row-level security then decide what the statements may see and change.
// Rolls back unless committed.

#include <string>
#include <string_view>
#include <vector>

#include "local-backend/db/pg_connection.h"

namespace kovra::localbackend {

enum class DbRole { Anon, Authenticated, ServiceRole, AuthAdmin };

// The role named in a token's "role" claim; Anon for anything unknown.
DbRole roleFromClaim(std::string_view claim);

class RoleTransaction {
 public:
  // `claimsJson` is the verified claims object, serialised.
  RoleTransaction(PgConnection& connection, DbRole role, const std::string& claimsJson);
  ~RoleTransaction();
  RoleTransaction(const RoleTransaction&) = delete;
  RoleTransaction& operator=(const RoleTransaction&) = delete;

  PgResult exec(std::string_view sql, const std::vector<SqlParam>& params = {});
  void commit();

 private:
  PgConnection& connection_;
  bool open_ = false;
};

}  // namespace kovra::localbackend
