/*
 * Builds the palette's list and narrows it by what was typed. buildSearchEntries copies the store
 * views into entries that carry their own label, icon and path. filterSearchEntries returns
 * pointers into that list, so the list must outlive the result and stay unchanged while it is
 * used. Both sides of a match go through lowerCased.
 */
#include "ui/app/search_entries.h"

#include <glib.h>

#include <memory>

namespace kovra::ui {

namespace {

// Looks for ASCII white space only, so a no-break space counts as text.
bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// Lowers the haystack alone; the needle must arrive in lower case already.
bool contains(const std::string& haystack, const std::string& needle) {
  return lowerCased(haystack).find(needle) != std::string::npos;
}

}  // namespace

std::string lowerCased(std::string_view text) {
  // g_utf8_strdown allocates its result, which g_free has to release; passing the length spares
  // the view a terminating null.
  std::unique_ptr<gchar, decltype(&g_free)> lowered(
      g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), &g_free);
  return lowered ? std::string(lowered.get()) : std::string(text);
}

std::vector<SearchEntry> buildSearchEntries(const std::vector<stores::ClientRelationView>& clients,
                                            const std::vector<stores::RoutineView>& routines,
                                            const i18n::Translator& texts) {
  std::vector<SearchEntry> entries;
  // The 4 stands for the fixed actions below.
  entries.reserve(clients.size() + routines.size() + 4);
  for (const auto& relation : clients) {
    // Without a profile the label stays empty and the description unset, so only a blank query
    // shows such a relation.
    std::string label;
    std::optional<std::string> description;
    if (relation.profile) {
      const auto& profile = *relation.profile;
      label = profile.full_name && !profile.full_name->empty() ? *profile.full_name : profile.email;
      description = profile.email;
    }
    // The id uses the relation's id and the path the client's; the prefix keeps a client and a
    // routine with equal ids apart.
    entries.push_back({"client-" + relation.id, std::move(label), std::move(description),
                       SearchCategory::Clients, components::Icon::User,
                       "/clients/" + relation.client_id});
  }
  const std::string active = texts.translate("status.active");
  const std::string inactive = texts.translate("status.inactive");
  for (const auto& routine : routines) {
    entries.push_back({"routine-" + routine.id, routine.name, routine.is_active ? active : inactive,
                       SearchCategory::Routines, components::Icon::Dumbbell,
                       "/routines/" + routine.id});
  }
  const struct {
    const char* id;
    const char* key;
    components::Icon icon;
    const char* path;
  } actions[] = {
      {"action-new-routine", "trainer.newRoutine", components::Icon::Plus, "/routines/new"},
      {"action-clients", "trainer.clients", components::Icon::Users, "/clients"},
      {"action-routines", "trainer.routines", components::Icon::Dumbbell, "/routines"},
      {"action-settings", "settings.title", components::Icon::Settings, "/settings"},
  };
  for (const auto& action : actions) {
    entries.push_back({action.id, texts.translate(action.key), std::nullopt,
                       SearchCategory::Actions, action.icon, action.path});
  }
  return entries;
}

std::vector<const SearchEntry*> filterSearchEntries(const std::vector<SearchEntry>& entries,
                                                    std::string_view query) {
  std::vector<const SearchEntry*> shown;
  const bool everything = isBlank(query);
  const std::string needle = lowerCased(query);
  // One pass per category groups the result even if the entries arrive in another order; the
  // palette's headings depend on that grouping.
  for (const auto category :
       {SearchCategory::Clients, SearchCategory::Routines, SearchCategory::Actions}) {
    for (const auto& entry : entries) {
      if (entry.category != category)
        continue;
      if (everything || contains(entry.label, needle) ||
          (entry.description && contains(*entry.description, needle)))
        shown.push_back(&entry);
    }
  }
  return shown;
}

}  // namespace kovra::ui
