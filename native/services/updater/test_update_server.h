#pragma once

// A small static HTTP server on 127.0.0.1 for updater tests: it answers
// registered paths with fixed responses, on the default main context.

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kovra::native::updater::testing {

struct CannedResponse {
  int status = 200;
  std::string body = {};
  std::string contentType = "application/octet-stream";
  // Sent without a length, in chunks.
  bool chunked = false;
  std::string location = {};
};

// One build a feed offers: its manifest entry and the archive it names.
struct OfferedBuild {
  std::string version;
  std::string notes = {};
  std::optional<std::string> date = {};  // the manifest's pub_date
  std::string platform;                  // the manifest's platform key
  std::string archive;                   // the bytes served
  std::string signature;                 // the manifest's value: base64 of a signature file
  bool chunked = false;                  // the archive sent without a length
};

class TestUpdateServer {
 public:
  TestUpdateServer();
  ~TestUpdateServer();
  TestUpdateServer(const TestUpdateServer&) = delete;
  TestUpdateServer& operator=(const TestUpdateServer&) = delete;

  // "http://127.0.0.1:<port><path>"
  std::string url(const std::string& path) const;
  void serve(const std::string& path, CannedResponse response);
  void redirect(const std::string& path, const std::string& to, int status = 302);
  int requests(const std::string& path) const;
  // Serves a manifest at `manifestPath` offering `build`, and its archive at `archivePath`.
  void offerBuild(const std::string& manifestPath, const std::string& archivePath,
                  const OfferedBuild& build);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace kovra::native::updater::testing
