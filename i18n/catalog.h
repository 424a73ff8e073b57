#pragma once

// One language's messages: a tree of named members whose leaves are texts, addressed by the
// dotted path from the root ("kovraDesktop.sync.failures.retry").

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kovra::i18n {

class Catalog {
 public:
  Catalog() = default;

  // Reads a catalog from its JSON text. Throws std::runtime_error when the text is not JSON or
  // its root is not an object. Members that are neither objects nor texts are skipped, and an
  // object without texts adds no key.
  static Catalog fromJson(std::string_view json);

  // The text at `key`; none when the key is missing or names an inner member.
  std::optional<std::string_view> find(std::string_view key) const;

  // Every key, sorted.
  std::vector<std::string> keys() const;
  std::size_t size() const { return texts_.size(); }

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };

  std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> texts_;
};

}  // namespace kovra::i18n
