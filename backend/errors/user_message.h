#pragma once

// The user-message filter: turns any failure into a sentence fit to show in a toast, banner or
// inline error.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "backend/errors/thrown_value.h"
#include "i18n/translator.h"

namespace kovra::backend {

// Longest message shown as it is, in characters.
inline constexpr std::size_t kMaxShownMessageLength = 160;

// The local query layer names itself in its own error messages; such messages are technical.
inline constexpr std::string_view kLocalQueryLayerName = "kovra-db";

// Whether `message` reads as something technical rather than a sentence for people: SQL verbs as
// whole words, script runtime errors, network layer errors, the database and backend layers'
// names, constraint and row-level security refusals. Letter case is ignored.
bool looksTechnical(std::string_view message);

// Writes the failure to the log as "[errors] original error: ...", then returns its message
// (an error's message or a thrown text, in whatever language it came) when that is not empty,
// at most 160 characters and not technical; otherwise the generic text in the current language.
std::string userMessage(const ThrownValue& failure, const i18n::Translator& translator);
std::string userMessage(const std::exception_ptr& failure, const i18n::Translator& translator);

}  // namespace kovra::backend
