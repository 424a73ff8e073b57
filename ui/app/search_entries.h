#pragma once

// The search palette's entries: built fresh from what the client and routine
// stores hold, filtered by the query, in the groups Clients, Routines, Actions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/translator.h"
#include "ui/components/icon.h"
#include "ui/stores/routine_views.h"
#include "ui/stores/use_client_store.h"

namespace kovra::ui {

enum class SearchCategory { Clients, Routines, Actions };

struct SearchEntry {
  std::string id;
  std::string label;
  std::optional<std::string> description;
  SearchCategory category;
  components::Icon icon;
  std::string path;  // running the entry goes there
};

// Every client relation (any status), every routine, then the four fixed actions.
std::vector<SearchEntry> buildSearchEntries(const std::vector<stores::ClientRelationView>& clients,
                                            const std::vector<stores::RoutineView>& routines,
                                            const i18n::Translator& texts);

// The entries the query lets through, clients first, then routines, then
// actions, each group in store order. A query of blanks lets everything through;
// otherwise the query, as typed, must occur in the lower-cased label or description.
std::vector<const SearchEntry*> filterSearchEntries(const std::vector<SearchEntry>& entries,
                                                    std::string_view query);

// `text` in lower case, as the palette compares it (Unicode-aware).
std::string lowerCased(std::string_view text);

}  // namespace kovra::ui
