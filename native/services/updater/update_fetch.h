#pragma once

// GET requests of the updater over libsoup, read as a stream of chunks.
// Redirects are followed by hand so that every hop passes the address policy
// and a loop ends with an error.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/async/task.h"
#include "native/services/updater/update_address.h"

namespace kovra::native::updater {

struct FetchOptions {
  AddressPolicy policy = {};
  int maxRedirects = 5;
  unsigned idleTimeoutSeconds = 60;
};

// Counts a body's bytes against what the server announced and a ceiling of
// our own; add() throws UpdateError once either is passed.
class BodyBudget {
 public:
  BodyBudget(std::optional<std::uint64_t> announced, std::uint64_t ceiling)
      : announced_(announced), ceiling_(ceiling) {}
  void add(std::uint64_t bytes);
  // Throws when an announced length was not reached.
  void finish() const;
  std::uint64_t received() const { return received_; }

 private:
  std::optional<std::uint64_t> announced_;
  std::uint64_t ceiling_;
  std::uint64_t received_ = 0;
};

struct FetchHandlers {
  // Once, with the final status and the announced length (if any). Returning
  // false skips the body.
  std::function<bool(int status, std::optional<std::uint64_t> length)> response;
  std::function<void(std::string_view chunk)> chunk;
};

class UpdateFetcher {
 public:
  explicit UpdateFetcher(FetchOptions options);
  ~UpdateFetcher();
  UpdateFetcher(const UpdateFetcher&) = delete;
  UpdateFetcher& operator=(const UpdateFetcher&) = delete;

  // Loop thread only. Throws UpdateError on a refused address, a redirect
  // loop, or a transport failure; any exception of a handler ends the fetch.
  async::Task<void> get(std::string url, std::string accept, FetchHandlers handlers);

 private:
  struct Session;
  FetchOptions options_;
  std::unique_ptr<Session> session_;
};

}  // namespace kovra::native::updater
