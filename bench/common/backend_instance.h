#pragma once

// The local backend's test instance for a benchmark: started afresh (its data
// reset) when made and stopped when it goes, so that a benchmark that ends
// early does not leave it running.

#include <cstdlib>
#include <string>
#include <utility>

namespace kovra::bench {

class BackendInstance {
 public:
  // `server` is the local backend's program, `dataDirectory` the instance's folder.
  BackendInstance(std::string server, std::string dataDirectory)
      : server_(std::move(server)), dataDirectory_(std::move(dataDirectory)) {
    started_ = run("start --data-dir '" + dataDirectory_ + "' --port 0 --reset");
  }
  ~BackendInstance() {
    if (started_)
      run("stop --data-dir '" + dataDirectory_ + "'");
  }
  BackendInstance(const BackendInstance&) = delete;
  BackendInstance& operator=(const BackendInstance&) = delete;

  bool started() const { return started_; }

 private:
  bool run(const std::string& arguments) const {
    return std::system((server_ + " " + arguments + " > /dev/null").c_str()) == 0;
  }

  std::string server_;
  std::string dataDirectory_;
  bool started_ = false;
};

}  // namespace kovra::bench
