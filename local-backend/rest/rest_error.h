#pragma once

// Error answers of the REST interface: a JSON object with "code", "message",
// "details" and "hint", and the HTTP status the hosted REST layer gives the
// same code.

#include <optional>
#include <string>
#include <string_view>

#include "local-backend/db/db_error.h"
#include "local-backend/http/http_types.h"

namespace kovra::localbackend {

// HTTP status for a SQLSTATE (or a "PTxyz" code, which asks for status xyz).
int httpStatusForSqlstate(std::string_view code, bool authenticated);

HttpResponse restError(int status, std::string code, std::string message,
                       std::optional<std::string> details = std::nullopt,
                       std::optional<std::string> hint = std::nullopt);

HttpResponse restErrorFromDb(const DbErrorFields& error, bool authenticated);

}  // namespace kovra::localbackend
