/*
 * Runs the update as two coroutines over one fetcher. check() collects the manifest in memory and
 * leaves the verdict to readManifest. downloadAndInstall() tests the key, signature and release
 * comment first, streams the archive through a BodyBudget into a temporary file, then verifies and
 * installs it in offloaded work. The offer passed in links the two; the only state kept between
 * calls is the installing_ flag, which admits one installation at a time.
 */
#include "native/services/updater/updater.h"

#include <stdlib.h>
#include <unistd.h>

#include "base/async/offload.h"
#include "native/services/updater/minisign.h"
#include "native/services/updater/release_comment.h"
#include "native/services/updater/update_error.h"

namespace kovra::native::updater {
namespace {

// A downloaded archive in the temporary folder, removed with its owner.
class DownloadFile {
 public:
  DownloadFile() {
    path_ = (std::filesystem::temp_directory_path() / "kovra-update-XXXXXX.tar.gz").string();
    // mkstemps replaces the XXXXXX in path_ itself, so path_ then names the real file. The 7 is
    // the length of the suffix ".tar.gz", which must stay behind the X's.
    fd_ = ::mkstemps(path_.data(), 7);
    if (fd_ < 0)
      throw UpdateError("no room for the download");
  }
  // A copy would close the same descriptor and unlink the same path a second time.
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;
  ~DownloadFile() {
    if (fd_ >= 0)
      ::close(fd_);
    ::unlink(path_.c_str());
  }

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      // write may take fewer bytes than asked, so the loop drops what was taken and goes on with
      // the rest.
      const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
      if (wrote <= 0)
        throw UpdateError("the download could not be saved");
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
  }
  void close() {
    // The descriptor is set to -1 before the result is known, so the destructor does not close it
    // again even when this throws. The result matters because close can report a write that failed
    // late.
    if (::close(std::exchange(fd_, -1)) != 0)
      throw UpdateError("the download could not be saved");
  }
  std::filesystem::path path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

// options_ is declared before fetcher_ and so is initialised first. The fetcher has to read the
// member, as the parameter has been moved from by then.
Updater::Updater(UpdaterOptions options) : options_(std::move(options)), fetcher_(options_.fetch) {}

async::Task<std::optional<UpdateOffer>> Updater::check() {
  if (!configured())
    co_return std::nullopt;
  int status = 0;
  std::string body;
  // The same ceiling as in readManifest, applied while chunks arrive, so that an oversized body
  // ends the fetch instead of filling memory first.
  BodyBudget budget(std::nullopt, options_.manifestLimits.manifestBytes);
  FetchHandlers handlers{
      .response =
          [&](int answered, std::optional<std::uint64_t>) {
            status = answered;
            // For a 204 or a failure the body is skipped; readManifest decides those from the
            // status alone.
            return answered >= 200 && answered < 300 && answered != 204;
          },
      .chunk =
          [&](std::string_view chunk) {
            budget.add(chunk.size());
            body.append(chunk);
          },
  };
  std::string endpoint = options_.endpoint;
  std::string accept = "application/json";
  co_await fetcher_.get(std::move(endpoint), std::move(accept), std::move(handlers));
  co_return readManifest(status, body, options_.currentVersion, options_.platform,
                         options_.fetch.policy, options_.manifestLimits);
}

async::Task<void> Updater::downloadAndInstall(UpdateOffer offer,
                                              std::function<void(const DownloadEvent&)> onEvent) {
  if (options_.publicKey.empty())
    throw UpdateError("no update signing key is configured");
  if (installing_)
    throw UpdateError("an update is already being installed");
  // There is no co_await between the test and this line, so on the loop thread two calls cannot
  // both pass. Done clears the flag on every way out, exceptions included. A refused second call
  // throws before its own Done exists and so leaves the first call's flag set.
  installing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{installing_};
  // Both are read before any byte is fetched: a bad key or signature needs no download.
  const MinisignPublicKey key = parsePublicKeySetting(options_.publicKey);
  const MinisignSignature signature = parseSignature(offer.signature);
  // Verified with the archive below, the comment binds the offered version.
  checkReleaseComment(signature.trustedComment, offer.version, options_.platform);

  // Shared because the closure for the offloaded work holds the file too; it is unlinked when the
  // last owner goes.
  auto file = std::make_shared<DownloadFile>();
  // Empty until the response handler knows the announced length. The chunk handler and finish()
  // below dereference it, so they depend on that handler having run first.
  std::optional<BodyBudget> budget;
  FetchHandlers handlers{
      .response =
          [&](int status, std::optional<std::uint64_t> length) {
            if (status < 200 || status >= 300)
              throw UpdateError("the update archive answered " + std::to_string(status));
            budget.emplace(length, options_.maxArchiveBytes);
            onEvent(DownloadEvent{.kind = DownloadEvent::Kind::Started, .contentLength = length});
            return true;
          },
      .chunk =
          [&](std::string_view chunk) {
            budget->add(chunk.size());
            file->write(chunk);
            onEvent(
                DownloadEvent{.kind = DownloadEvent::Kind::Progress, .chunkLength = chunk.size()});
          },
  };
  std::string url = offer.url;
  std::string accept = "application/octet-stream";
  co_await fetcher_.get(std::move(url), std::move(accept), std::move(handlers));
  // Both steps can throw, so they come before the Finished event. Finished thus means the archive
  // is complete on disk, not that it is verified or installed.
  budget->finish();
  file->close();
  onEvent(DownloadEvent{.kind = DownloadEvent::Kind::Finished});

  const InstallTarget target = options_.target;
  const UnpackLimits limits = options_.unpackLimits;
  // Everything is captured by value, so the offloaded work touches neither this object nor the
  // caller's offer.
  auto verifyAndInstall = [file, key, signature, target, limits, version = offer.version] {
    // Must stay ahead of installBuild: a throw here is what keeps an archive that fails
    // verification from being unpacked.
    verifySignature(key, signature, prehashFile(file->path()));
    installBuild(file->path(), target, version, limits);
  };
  co_await async::offload(verifyAndInstall);
}

}  // namespace kovra::native::updater
