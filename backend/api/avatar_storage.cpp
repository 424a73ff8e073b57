/*
 * Builds avatar object paths from a profile id and a MIME type, and uses them to upload or delete
 * through the client's storage. The functions have to agree on extensions: one that
 * avatarExtension can return must also be listed in avatarObjectPaths, or removeAvatar would leave
 * that object behind.
 */
#include "backend/api/avatar_storage.h"

namespace kovra::backend {

std::string avatarExtension(const std::string& mimeType) {
  if (mimeType == "image/png")
    return "png";
  if (mimeType == "image/webp")
    return "webp";
  return "jpg";
}

std::string avatarObjectPath(const std::string& profileId, const std::string& mimeType) {
  return profileId + "/avatar." + avatarExtension(mimeType);
}

std::vector<std::string> avatarObjectPaths(const std::string& profileId) {
  return {profileId + "/avatar.png", profileId + "/avatar.jpg", profileId + "/avatar.webp"};
}

async::Task<Result<std::string>> uploadAvatar(BackendClient& client, std::string profileId,
                                              std::string bytes, std::string mimeType,
                                              std::int64_t nowMs) {
  // Kept in a variable because mimeType is moved away in the upload, while the same path is needed
  // again for the public URL.
  const std::string path = avatarObjectPath(profileId, mimeType);
  const auto answer = co_await client.storage().upload(kAvatarBucket, path, std::move(bytes),
                                                       std::move(mimeType), true);
  if (!answer.ok())
    co_return Result<std::string>::failure(*answer.error);
  co_return Result<std::string>::success(client.storage().publicUrl(kAvatarBucket, path) +
                                         "?v=" + std::to_string(nowMs));
}

bool isStoredAvatarAddress(const StorageClient& storage, std::string_view address) {
  const std::string bucket = storage.publicUrl(kAvatarBucket, "");
  // The bucket URL alone is refused, as is "..", since "<bucket>/../x" matches the prefix yet
  // resolves outside it.
  return address.size() > bucket.size() && address.starts_with(bucket) &&
         address.find("..") == std::string_view::npos;
}

async::Task<Status> removeAvatar(BackendClient& client, std::string profileId) {
  const auto answer = co_await client.storage().remove(kAvatarBucket, avatarObjectPaths(profileId));
  if (!answer.ok())
    co_return answer.error;
  co_return std::nullopt;
}

}  // namespace kovra::backend
