#pragma once

#include "backend/http/http_types.h"
#include "base/async/task.h"

namespace kovra::backend {

// Sends one HTTP request. Any answer, whatever its status, is returned;
// TransportError means there was none. Loop thread only.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual async::Task<HttpResponse> send(HttpRequest request) = 0;
};

}  // namespace kovra::backend
