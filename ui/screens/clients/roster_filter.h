#pragma once

// Which relations the roster shows for a search text and a status filter.

#include <string>
#include <string_view>
#include <vector>

#include "ui/stores/use_client_store.h"

namespace kovra::ui::screens::clients {

enum class StatusFilter { All, Active, Pending, Inactive };

std::string_view statusFilterName(StatusFilter filter);
StatusFilter statusFilterNamed(std::string_view name);

// Unicode-aware lower case, as names and addresses are compared.
std::string lowerCased(std::string_view text);

// Whether a search or a status filter narrows the roster.
bool isNarrowed(const std::string& search, StatusFilter filter);

// The relations whose status matches and whose client's name or e-mail
// contains the search text (ignoring case; a blank search matches all).
std::vector<stores::ClientRelationView> filterRoster(
    const std::vector<stores::ClientRelationView>& clients, const std::string& search,
    StatusFilter filter);

}  // namespace kovra::ui::screens::clients
