/*
 * Runs a libsoup server on a loopback port and answers requests from a table keyed by path. serve,
 * redirect and offerBuild fill the table in State, and the handler reads it and counts requests
 * there for a test to query. Requests are handled from the main context, so a test must keep that
 * running while it waits for an answer.
 */
#include "native/services/updater/test_update_server.h"

#include <libsoup/soup.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/glib/glib_ptr.h"

namespace kovra::native::updater::testing {

// Public in the class so that the free function answer can name it, yet defined here so that the
// header needs no libsoup.
struct TestUpdateServer::State {
  glib::GObjectPtr<SoupServer> server;
  std::string origin;
  std::map<std::string, CannedResponse> responses;
  std::map<std::string, int> counts;
};

namespace {

void answer(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  auto& state = *static_cast<TestUpdateServer::State*>(data);
  // Counted before the lookup, so requests for unregistered paths, answered with 404, are counted
  // too.
  ++state.counts[path];
  const auto found = state.responses.find(path);
  if (found == state.responses.end()) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  const CannedResponse& response = found->second;
  soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  if (!response.location.empty())
    soup_message_headers_replace(headers, "Location", response.location.c_str());
  if (response.chunked) {
    // Chunked encoding sends no Content-Length, which lets tests exercise downloads of unannounced
    // size.
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_replace(headers, "Content-Type", response.contentType.c_str());
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    // A body of 2500 bytes goes out in pieces of 1000, 1000 and 500.
    for (std::size_t at = 0; at < response.body.size(); at += 1000) {
      const std::string piece = response.body.substr(at, 1000);
      soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
    }
    soup_message_body_complete(body);
    return;
  }
  // A 204 response carries no body, so none is set for it.
  if (response.status != 204)
    soup_server_message_set_response(message, response.contentType.c_str(), SOUP_MEMORY_COPY,
                                     response.body.data(), response.body.size());
}

}  // namespace

TestUpdateServer::TestUpdateServer() : state_(std::make_unique<State>()) {
  state_->server = glib::GObjectPtr<SoupServer>::adopt(soup_server_new(nullptr, nullptr));
  // Port 0 lets the system choose a free port, so servers in parallel tests do not collide. The
  // chosen port is read back from the listening address below.
  if (!soup_server_listen_local(state_->server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr))
    throw std::runtime_error("the test update server cannot listen");
  GSList* uris = soup_server_get_uris(state_->server.get());
  if (!uris)
    throw std::runtime_error("the test update server has no address");
  auto* uri = static_cast<GUri*>(uris->data);
  state_->origin = "http://127.0.0.1:" + std::to_string(g_uri_get_port(uri));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  // A null path makes this the handler for every path. It receives a bare pointer to State, which
  // stays at one address because it lives on the heap.
  soup_server_add_handler(state_->server.get(), nullptr, answer, state_.get(), nullptr);
}

TestUpdateServer::~TestUpdateServer() {
  // Stops the server while State still exists, since the handler uses it.
  soup_server_disconnect(state_->server.get());
}

std::string TestUpdateServer::url(const std::string& path) const {
  return state_->origin + path;
}

void TestUpdateServer::serve(const std::string& path, CannedResponse response) {
  // Replaces an earlier answer for the path but leaves its count, so a test can change the
  // response between requests.
  state_->responses[path] = std::move(response);
}

void TestUpdateServer::redirect(const std::string& path, const std::string& to, int status) {
  state_->responses[path] = CannedResponse{.status = status, .location = to};
}

int TestUpdateServer::requests(const std::string& path) const {
  const auto found = state_->counts.find(path);
  // A path that was never requested counts as 0.
  return found == state_->counts.end() ? 0 : found->second;
}

void TestUpdateServer::offerBuild(const std::string& manifestPath, const std::string& archivePath,
                                  const OfferedBuild& build) {
  // The doubled braces around the platform make an object with one key; a single pair would become
  // an array of two.
  nlohmann::json manifest = {
      {"version", build.version},
      {"notes", build.notes},
      {"platforms",
       {{build.platform, {{"url", url(archivePath)}, {"signature", build.signature}}}}}};
  if (build.date)
    manifest["pub_date"] = *build.date;
  serve(manifestPath, {.body = manifest.dump(), .contentType = "application/json"});
  serve(archivePath, {.body = build.archive, .chunked = build.chunked});
}

}  // namespace kovra::native::updater::testing
