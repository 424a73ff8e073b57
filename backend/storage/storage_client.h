#pragma once

// The Storage endpoints (/storage/v1) for one project.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/backend_result.h"
#include "backend/http/authorized_requests.h"
#include "backend/settings/backend_settings.h"

namespace kovra::backend {

class StorageClient {
 public:
  StorageClient(HttpTransport& http, BackendSettings settings, BearerSource bearer);

  // Uploads (overwriting when `upsert`) with the file's MIME type.
  async::Task<Result<nlohmann::json>> upload(std::string bucket, std::string path,
                                             std::string bytes, std::string contentType,
                                             bool upsert);
  // Deletes several objects in one call.
  async::Task<Result<nlohmann::json>> remove(std::string bucket, std::vector<std::string> paths);
  // The public address of an object of a public bucket.
  std::string publicUrl(const std::string& bucket, const std::string& path) const;

 private:
  AuthorizedRequests requests_;
};

// Each segment of an object path percent-encoded, slashes kept.
std::string encodeObjectPath(const std::string& path);

}  // namespace kovra::backend
