/*
 * Compiles a pattern into a GLib regex and lets a C++ function rewrite its matches. replaceAll
 * hands GLib a pointer to a RewriteCall on its own stack; GLib passes that back to rewriteMatch
 * for each match, which calls the function and appends its result. A failure inside the function
 * returns through the flag in that struct.
 */
#include "backend/error_reporting/text_pattern.h"

#include <glib.h>

#include <stdexcept>

#include "base/glib/glib_ptr.h"

namespace kovra::backend {

namespace {

struct RewriteCall {
  const TextPattern::Rewrite* rewrite;
  bool failed = false;
};

gboolean rewriteMatch(const GMatchInfo* match, GString* result, gpointer data) {
  auto* call = static_cast<RewriteCall*>(data);
  // The groups are views into this text, which replaceAll owns, so a rewrite must copy whatever it
  // keeps beyond the call.
  const gchar* subject = g_match_info_get_string(match);
  TextPattern::Groups groups;
  const gint count = g_match_info_get_match_count(match);
  for (gint group = 0; group < count; ++group) {
    gint start = -1;
    gint end = -1;
    // A group that took no part has start -1; the empty view pushed for it keeps later groups at
    // their own index.
    if (g_match_info_fetch_pos(match, group, &start, &end) && start >= 0) {
      groups.emplace_back(subject + start, static_cast<std::size_t>(end - start));
    } else {
      groups.emplace_back();
    }
  }
  try {
    const std::string replacement = (*call->rewrite)(groups);
    g_string_append_len(result, replacement.data(), static_cast<gssize>(replacement.size()));
    // FALSE tells GLib to go on to the next match, TRUE to stop.
    return FALSE;
  } catch (...) {
    // Nothing may unwind through GLib; the caller learns of it from the flag.
    call->failed = true;
    return TRUE;
  }
}

}  // namespace

struct TextPattern::Compiled {
  glib::GRegexPtr regex;
};

TextPattern::TextPattern(std::string_view pattern, bool ignoreCase)
    : compiled_(std::make_unique<Compiled>()) {
  const std::string source(pattern);
  auto flags = static_cast<GRegexCompileFlags>(G_REGEX_RAW | G_REGEX_OPTIMIZE |
                                               (ignoreCase ? G_REGEX_CASELESS : 0));
  glib::ErrorOut error;
  compiled_->regex.reset(g_regex_new(source.c_str(), flags, GRegexMatchFlags(0), error.out()));
  if (!compiled_->regex)
    throw std::invalid_argument("pattern does not compile: " + (error ? error.message() : source));
}

TextPattern::~TextPattern() = default;

std::optional<std::string> TextPattern::replaceAll(std::string_view text,
                                                   const Rewrite& rewrite) const {
  RewriteCall call{&rewrite};
  const std::string subject(text);
  glib::ErrorOut error;
  glib::GCharPtr result(g_regex_replace_eval(
      compiled_->regex.get(), subject.c_str(), static_cast<gssize>(subject.size()), 0,
      GRegexMatchFlags(0), rewriteMatch, &call, error.out()));
  // The flag needs its own test: when the callback stops early, GLib still returns a string and
  // sets no error.
  if (!result || error || call.failed)
    return std::nullopt;
  // The result comes back without its length: a NUL byte in the text ends it there.
  return std::string(result.get());
}

}  // namespace kovra::backend
