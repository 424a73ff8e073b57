/*
 * Narrows the client roster by status and search text. The names of the filters double as the
 * status strings of the relations, so filterRoster compares the two directly, and renaming one
 * changes what matches. Searching lower-cases both sides before looking for the text.
 */
#include "ui/screens/clients/roster_filter.h"

#include <glib.h>

#include "base/glib/glib_ptr.h"
#include "base/text/plain_text.h"

namespace kovra::ui::screens::clients {

std::string_view statusFilterName(StatusFilter filter) {
  switch (filter) {
    case StatusFilter::Active:
      return "active";
    case StatusFilter::Pending:
      return "pending";
    case StatusFilter::Inactive:
      return "inactive";
    case StatusFilter::All:
      break;
  }
  return "all";
}

StatusFilter statusFilterNamed(std::string_view name) {
  // All is not tried, since an unknown name ends there anyway.
  for (const auto filter : {StatusFilter::Active, StatusFilter::Pending, StatusFilter::Inactive}) {
    if (statusFilterName(filter) == name)
      return filter;
  }
  return StatusFilter::All;
}

std::string lowerCased(std::string_view text) {
  // The length is passed because a string_view need not end in a null character. The holder owns
  // the new string that GLib allocates.
  const glib::GCharPtr lowered(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())));
  return lowered ? std::string(lowered.get()) : std::string(text);
}

bool isNarrowed(const std::string& search, StatusFilter filter) {
  return !text::trimmed(search).empty() || filter != StatusFilter::All;
}

std::vector<stores::ClientRelationView> filterRoster(
    const std::vector<stores::ClientRelationView>& clients, const std::string& search,
    StatusFilter filter) {
  const bool searching = !text::trimmed(search).empty();
  // The text as typed: surrounding blanks only decide whether there is a search.
  const std::string needle = lowerCased(search);
  const auto status = statusFilterName(filter);
  std::vector<stores::ClientRelationView> shown;
  for (const auto& relation : clients) {
    if (filter != StatusFilter::All && relation.status != status)
      continue;
    if (searching) {
      const auto& profile = relation.profile;
      const std::string name = profile && profile->full_name ? *profile->full_name : "";
      const std::string email = profile ? profile->email : "";
      // Blanks at the ends count in the match: "ann " finds "Ann B" but not "Ann". A relation
      // without a profile has two empty texts and so never matches a search.
      if (lowerCased(name).find(needle) == std::string::npos &&
          lowerCased(email).find(needle) == std::string::npos)
        continue;
    }
    shown.push_back(relation);
  }
  return shown;
}

}  // namespace kovra::ui::screens::clients
