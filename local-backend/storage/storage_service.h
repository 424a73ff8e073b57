#pragma once

// /storage/v1 for public buckets such as "avatars": upload (optionally
// replacing), public read, and removal of several objects at once. Object rows
// live in PostgreSQL under row-level security; their bytes are files named
// after the row's id in the data directory.

#include <filesystem>
#include <string_view>

#include "local-backend/auth/caller_identity.h"
#include "local-backend/db/database.h"
#include "local-backend/http/http_types.h"

namespace kovra::localbackend {

class StorageService {
 public:
  StorageService(Database& database, std::filesystem::path objectDirectory);

  // `path` is what follows "/storage/v1/".
  HttpResponse handle(const HttpRequest& request, const CallerIdentity& caller,
                      std::string_view path);

 private:
  HttpResponse upload(const HttpRequest& request, const CallerIdentity& caller,
                      const std::string& bucket, const std::string& name);
  HttpResponse read(const CallerIdentity& caller, const std::string& bucket,
                    const std::string& name, bool headOnly);
  HttpResponse removeMany(const HttpRequest& request, const CallerIdentity& caller,
                          const std::string& bucket);
  HttpResponse removeOne(const CallerIdentity& caller, const std::string& bucket,
                         const std::string& name);
  void deleteFiles(const PgResult& removedRows, int idColumn);

  Database& database_;
  std::filesystem::path objectDirectory_;
};

// Whether `name` is a usable object path: segments separated by "/", none
// empty, "." or "..", no control characters or backslashes, at most 1024 bytes.
bool isValidObjectName(std::string_view name);

// {"statusCode", "error", "message"} as the hosted storage service answers errors.
HttpResponse storageError(int status, std::string error, std::string message);

}  // namespace kovra::localbackend
