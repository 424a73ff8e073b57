#pragma once

#include <stdexcept>

namespace kovra::native::updater {

// Any refusal of an update: a bad manifest, address, download or archive.
class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kovra::native::updater
