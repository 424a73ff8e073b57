#pragma once

// The profile picture in the `avatars` bucket: one object per profile at
// "<profile id>/avatar.<ext>", replaced on upload and addressed with a
// "?v=<milliseconds>" suffix so that a replaced picture is fetched anew.
// Writing the address to the profile's avatar_url is the caller's step.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend_client.h"

namespace kovra::backend {

inline constexpr const char* kAvatarBucket = "avatars";

// "png" for image/png, "webp" for image/webp, "jpg" for anything else.
std::string avatarExtension(const std::string& mimeType);
std::string avatarObjectPath(const std::string& profileId, const std::string& mimeType);
// Every path a profile's picture may have, one per extension.
std::vector<std::string> avatarObjectPaths(const std::string& profileId);

// Whether `address` is a picture of the avatars bucket of this backend. A
// profile may hold any address; one elsewhere would make every window that
// shows it fetch from a stranger (a tracking pixel), so it shows initials.
bool isStoredAvatarAddress(const StorageClient& storage, std::string_view address);

// Uploads the picture over any earlier one with its MIME type as content
// type; answers the address to store: the public URL with "?v=<nowMs>".
async::Task<Result<std::string>> uploadAvatar(BackendClient& client, std::string profileId,
                                              std::string bytes, std::string mimeType,
                                              std::int64_t nowMs);
// Deletes all three possible objects in one call.
async::Task<Status> removeAvatar(BackendClient& client, std::string profileId);

}  // namespace kovra::backend
