#pragma once

// A compiled regular expression (PCRE, through GLib) that rewrites each of its matches in a text.
// Matching works on bytes, so text that is not valid UTF-8 is still searched. Thread-safe once
// constructed.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::backend {

class TextPattern {
 public:
  // The whole match, then each capture group; a group that took no part is empty.
  using Groups = std::vector<std::string_view>;
  using Rewrite = std::function<std::string(const Groups& groups)>;

  // Throws std::invalid_argument when `pattern` does not compile.
  TextPattern(std::string_view pattern, bool ignoreCase);
  ~TextPattern();
  TextPattern(const TextPattern&) = delete;
  TextPattern& operator=(const TextPattern&) = delete;

  // `text` with every match replaced by what `rewrite` makes of it; none when matching failed
  // (the engine's limits were reached), so that callers can refuse to pass the text on.
  std::optional<std::string> replaceAll(std::string_view text, const Rewrite& rewrite) const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace kovra::backend
