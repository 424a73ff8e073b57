#pragma once

// /rest/v1: table reads and writes, and procedure calls, each run as the
// caller so that grants and row-level security decide.

#include <string_view>

#include "local-backend/auth/caller_identity.h"
#include "local-backend/db/database.h"
#include "local-backend/http/http_types.h"

namespace kovra::localbackend {

class RestService {
 public:
  explicit RestService(Database& database) : database_(database) {}

  // `path` is what follows "/rest/v1/".
  HttpResponse handle(const HttpRequest& request, const CallerIdentity& caller,
                      std::string_view path);

 private:
  HttpResponse handleTable(const HttpRequest& request, const CallerIdentity& caller,
                           std::string_view table);
  HttpResponse handleRpc(const HttpRequest& request, const CallerIdentity& caller,
                         std::string_view function);

  Database& database_;
};

}  // namespace kovra::localbackend
