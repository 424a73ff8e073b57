/*
 * Fetches an address with libsoup as a coroutine, and separately counts body bytes against limits.
 * get checks and follows redirects itself, reports the status and announced length through one
 * handler, then streams the body through another. It does not use BodyBudget: a caller that wants
 * the limits passes chunk sizes to add and calls finish after the last one.
 */
#include "native/services/updater/update_fetch.h"

#include <libsoup/soup.h>

#include <vector>

#include "base/async/gio_awaiter.h"
#include "base/glib/glib_ptr.h"
#include "native/identity.h"
#include "native/services/updater/update_error.h"

namespace kovra::native::updater {

// Counts first, then tests: with 10 bytes announced, chunks of 6 and 5 make 11 and throw. The
// ceiling holds whether or not a length was announced.
void BodyBudget::add(std::uint64_t bytes) {
  received_ += bytes;
  if (announced_ && received_ > *announced_)
    throw UpdateError("the download is larger than announced");
  if (received_ > ceiling_)
    throw UpdateError("the download is larger than an update may be");
}

void BodyBudget::finish() const {
  // Without an announced length there is nothing to compare, and the call returns quietly.
  if (announced_ && received_ != *announced_)
    throw UpdateError("the download ended early");
}

struct UpdateFetcher::Session {
  glib::GObjectPtr<SoupSession> session;
};

UpdateFetcher::UpdateFetcher(FetchOptions options)
    : options_(std::move(options)), session_(std::make_unique<Session>()) {
  session_->session = glib::GObjectPtr<SoupSession>::adopt(soup_session_new());
  soup_session_set_idle_timeout(session_->session.get(), options_.idleTimeoutSeconds);
  // This limits how long a connection may stall, not how long a whole download may take.
  soup_session_set_timeout(session_->session.get(), options_.idleTimeoutSeconds);
  const std::string agent = std::string(kPackageName) + "/" + std::string(version());
  soup_session_set_user_agent(session_->session.get(), agent.c_str());
}

UpdateFetcher::~UpdateFetcher() = default;

// The strings are taken by value because the coroutine outlives the call expression, and url is
// overwritten on each redirect.
async::Task<void> UpdateFetcher::get(std::string url, std::string accept, FetchHandlers handlers) {
  SoupSession* session = session_->session.get();
  for (int hop = 0;; ++hop) {
    // Inside the loop, so an allowed address cannot lead to a forbidden one through a redirect.
    requireAllowedAddress(url, options_.policy);
    auto message =
        glib::GObjectPtr<SoupMessage>::adopt(soup_message_new(SOUP_METHOD_GET, url.c_str()));
    if (!message)
      throw UpdateError("not an update address: " + url);
    // libsoup would otherwise follow redirects by itself, past the address check above.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    soup_message_headers_replace(soup_message_get_request_headers(message.get()), "Accept",
                                 accept.c_str());

    SoupMessage* raw = message.get();
    auto start = [session, raw](GCancellable* cancellable, GAsyncReadyCallback done,
                                gpointer data) {
      soup_session_send_async(session, raw, G_PRIORITY_DEFAULT, cancellable, done, data);
    };
    auto sent = co_await async::GAsyncAwaiter(start);
    glib::ErrorOut error;
    auto stream = glib::GObjectPtr<GInputStream>::adopt(
        soup_session_send_finish(session, sent.get(), error.out()));
    if (error)
      throw UpdateError("the update server could not be reached: " + error.message());

    const int status = static_cast<int>(soup_message_get_status(raw));
    SoupMessageHeaders* headers = soup_message_get_response_headers(raw);
    if (SOUP_STATUS_IS_REDIRECTION(status)) {
      const char* location = soup_message_headers_get_one(headers, "Location");
      if (!location)
        throw UpdateError("the update server redirected nowhere");
      // hop counts the redirects already followed: with a maximum of 2, the third redirect throws.
      if (hop >= options_.maxRedirects)
        throw UpdateError("the update server redirected too many times");
      glib::ErrorOut resolveError;
      glib::GCharPtr next(
          g_uri_resolve_relative(url.c_str(), location, G_URI_FLAGS_NONE, resolveError.out()));
      if (!next)
        throw UpdateError("the update server redirected to a bad address");
      url = next.get();
      continue;
    }

    // Stays empty for a chunked body, whose size is not known in advance.
    std::optional<std::uint64_t> length;
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    // A false return ends the fetch without an error and without reading the body.
    if (!handlers.response(status, length))
      co_return;

    std::vector<char> buffer(1 << 16);
    GInputStream* input = stream.get();
    while (true) {
      char* into = buffer.data();
      const gsize size = buffer.size();
      auto read = [input, into, size](GCancellable* cancellable, GAsyncReadyCallback done,
                                      gpointer data) {
        g_input_stream_read_async(input, into, size, G_PRIORITY_DEFAULT, cancellable, done, data);
      };
      auto result = co_await async::GAsyncAwaiter(read);
      glib::ErrorOut readError;
      const gssize got = g_input_stream_read_finish(input, result.get(), readError.out());
      if (readError)
        throw UpdateError("the download broke off: " + readError.message());
      // Zero bytes mean the end of the stream. Failures have already thrown, so got is positive
      // below.
      if (got == 0)
        co_return;
      // The buffer is reused by the next read, so a handler must copy whatever it keeps.
      handlers.chunk(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
  }
}

}  // namespace kovra::native::updater
