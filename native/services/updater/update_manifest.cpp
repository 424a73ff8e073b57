/*
 * Turns one HTTP answer of the update endpoint into an offer, no offer, or an UpdateError.
 * readManifest judges in a fixed order: status, size, JSON shape, version, and only for a newer
 * version the notes, the archive entry and its address. A manifest that is not newer therefore
 * gives no offer even when it holds nothing for this platform. The helpers keep no state;
 * archiveEntry returns a pointer into the parsed manifest, so it is valid only while that object
 * lives.
 */
#include "native/services/updater/update_manifest.h"

#include <sys/utsname.h>

#include "native/services/updater/semantic_version.h"
#include "native/services/updater/update_error.h"

namespace kovra::native::updater {
namespace {

using Json = nlohmann::json;

// An absent field and a null one both read as nullopt, while any other non-string throws. An empty
// string counts as present, which is why readManifest tests the address and signature for
// emptiness itself.
std::optional<std::string> optionalText(const Json& manifest, const char* field) {
  const auto found = manifest.find(field);
  if (found == manifest.end() || found->is_null())
    return std::nullopt;
  if (!found->is_string())
    throw UpdateError(std::string("the update manifest's \"") + field + "\" is not text");
  return found->get<std::string>();
}

// The archive entry for `platform`, else the one for every platform.
const Json* archiveEntry(const Json& manifest, std::string_view platform) {
  if (const auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object())
      throw UpdateError("the update manifest's \"platforms\" is not an object");
    // A miss here is no error yet: the lookup falls through to the top-level pair below, so a
    // manifest may hold both forms.
    if (const auto entry = platforms->find(std::string(platform)); entry != platforms->end())
      return &*entry;
  }
  // One of the two fields is enough to choose the manifest itself; readManifest then refuses it if
  // the other is missing.
  if (manifest.contains("url") || manifest.contains("signature"))
    return &manifest;
  return nullptr;
}

}  // namespace

std::string platformKey() {
  std::string machine = "unknown";
  utsname name{};
  // When uname fails the machine stays "unknown", so the key becomes for example "linux-unknown"
  // and still has both parts.
  if (uname(&name) == 0)
    machine = name.machine;
  if (machine == "arm64")
    machine = "aarch64";
#if defined(__APPLE__)
  return "darwin-" + machine;
#else
  return "linux-" + machine;
#endif
}

std::optional<UpdateOffer> readManifest(int status, std::string_view body,
                                        std::string_view currentVersion, std::string_view platform,
                                        const AddressPolicy& policy, const ManifestLimits& limits) {
  if (status == 204)
    return std::nullopt;
  if (status < 200 || status >= 300)
    throw UpdateError("the update endpoint answered " + std::to_string(status));
  if (body.size() > limits.manifestBytes)
    throw UpdateError("the update manifest is too large");

  // The false turns parse exceptions off: malformed text gives a discarded value, which the next
  // test turns into an UpdateError.
  const Json manifest = Json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object())
    throw UpdateError("the update manifest is not a JSON object");

  const auto versionText = optionalText(manifest, "version");
  if (!versionText)
    throw UpdateError("the update manifest has no version");
  const auto offered = SemanticVersion::parse(*versionText);
  if (!offered)
    throw UpdateError("the update manifest's version is not a semantic version");
  const auto running = SemanticVersion::parse(currentVersion);
  if (!running)
    throw UpdateError("the running version is not a semantic version");
  // Zero is the same version. "0.1.3-rc.9" offered to "0.1.3" compares below it, since a
  // pre-release sorts before its release.
  if (compareVersions(*offered, *running) <= 0)
    return std::nullopt;

  UpdateOffer offer;
  offer.currentVersion = std::string(currentVersion);
  offer.version = *versionText;
  offer.date = optionalText(manifest, "pub_date");
  offer.body = optionalText(manifest, "notes");
  if (offer.body && offer.body->size() > limits.notesBytes)
    throw UpdateError("the update manifest's notes are too long");

  const Json* entry = archiveEntry(manifest, platform);
  // A platform's entry can be any JSON type, so it must be proved an object before optionalText
  // looks up fields in it.
  if (!entry || !entry->is_object())
    throw UpdateError("the update manifest has no archive for " + std::string(platform));
  const auto url = optionalText(*entry, "url");
  const auto signature = optionalText(*entry, "signature");
  if (!url || !signature || url->empty() || signature->empty())
    throw UpdateError("the update manifest's archive for " + std::string(platform) +
                      " lacks its address or signature");
  requireAllowedAddress(*url, policy);
  offer.url = *url;
  offer.signature = *signature;
  offer.rawJson = manifest;
  return offer;
}

}  // namespace kovra::native::updater
