/*
 * Carries out HTTP requests with libsoup, turning its callback-style calls into a coroutine. One
 * session, made in the constructor, serves every send and can be lent out. A send builds a
 * message, waits for the whole body, and copies status, headers and body into an HttpResponse; a
 * GLib error at the end becomes a TransportError, whereas an HTTP error status does not.
 */
#include "backend/http/soup_transport.h"

#include <libsoup/soup.h>

#include "base/async/gio_awaiter.h"
#include "base/glib/glib_ptr.h"

namespace kovra::backend {

struct SoupTransport::Session {
  glib::GObjectPtr<SoupSession> session;
};

SoupTransport::SoupTransport(std::chrono::seconds timeout) : session_(std::make_unique<Session>()) {
  session_->session = glib::GObjectPtr<SoupSession>::adopt(soup_session_new());
  soup_session_set_timeout(session_->session.get(), static_cast<guint>(timeout.count()));
  soup_session_set_user_agent(session_->session.get(), "tervala-kovra-desktop/0.1.3");
}

SoupTransport::~SoupTransport() = default;

// The pointer is borrowed: no reference is added, so by itself it is good only while this
// transport lives.
void* SoupTransport::session() const {
  return session_->session.get();
}

async::Task<HttpResponse> SoupTransport::send(HttpRequest request) {
  auto message = glib::GObjectPtr<SoupMessage>::adopt(
      soup_message_new(request.method.c_str(), request.url.c_str()));
  // libsoup gives null for an address it cannot parse.
  if (!message)
    throw TransportError("invalid request address");

  std::string contentType;
  SoupMessageHeaders* requestHeaders = soup_message_get_request_headers(message.get());
  for (const auto& [name, value] : request.headers) {
    // Held back because the body call below sets this header itself; without a body it is dropped.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      contentType = value;
      continue;
    }
    soup_message_headers_append(requestHeaders, name.c_str(), value.c_str());
  }
  if (request.body) {
    glib::GBytesPtr body(g_bytes_new(request.body->data(), request.body->size()));
    soup_message_set_request_body_from_bytes(
        message.get(), contentType.empty() ? "application/json" : contentType.c_str(), body.get());
  }

  SoupSession* session = session_->session.get();
  // The coroutine's `message` holds its reference through the wait, so the raw pointer stays
  // valid.
  SoupMessage* raw = message.get();
  auto start = [session, raw](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
    soup_session_send_and_read_async(session, raw, G_PRIORITY_DEFAULT, cancellable, done, data);
  };
  auto result = co_await async::GAsyncAwaiter(start);

  glib::ErrorOut error;
  glib::GBytesPtr body(soup_session_send_and_read_finish(session, result.get(), error.out()));
  if (error)
    throw TransportError("fetch failed: " + error.message());

  HttpResponse response;
  response.status = static_cast<int>(soup_message_get_status(raw));
  SoupMessageHeadersIter iterator;
  soup_message_headers_iter_init(&iterator, soup_message_get_response_headers(raw));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iterator, &name, &value)) {
    // Repeated names, such as several Set-Cookie headers, stay separate entries.
    response.headers.emplace_back(name, value);
  }
  if (body) {
    gsize size = 0;
    // An empty body may give a null pointer; the explicit size keeps NUL bytes in the text.
    const auto* data = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
    response.body.assign(data ? data : "", size);
  }
  co_return response;
}

}  // namespace kovra::backend
