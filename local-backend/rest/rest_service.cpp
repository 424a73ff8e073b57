/*
 * Answers table requests and procedure calls by running SQL in a transaction opened with the
 * caller's role and claims. Table requests are parsed, handed to the SQL builders and then
 * executed; procedure calls are matched to a function by argument names and their SQL is put
 * together here. PostgreSQL returns rows as finished JSON text in the first column, so bodies are
 * joined from strings without parsing them again. Checks on the number of rows come before the
 * commit, and a DbError is turned into a REST error.
 */
#include "local-backend/rest/rest_service.h"

#include <algorithm>
#include <set>

#include "local-backend/db/role_transaction.h"
#include "local-backend/rest/rest_error.h"
#include "local-backend/rest/rest_query.h"
#include "local-backend/rest/rest_sql.h"

namespace kovra::localbackend {
namespace {

// Clients put this in Accept to get one bare object in place of an array; it is also the content
// type of that answer.
constexpr std::string_view kObjectMediaType = "application/vnd.pgrst.object+json";

struct Preferences {
  bool returnRepresentation = false;
  ConflictAction conflict = ConflictAction::None;
  bool countExact = false;
};

// Splits the Prefer header at commas and compares whole tokens, so "return=representation,
// count=exact" sets two fields. Unknown tokens are ignored, and of two resolution tokens the later
// one wins.
Preferences readPreferences(const HttpRequest& request) {
  Preferences preferences;
  const std::string header = request.header("prefer").value_or("");
  std::size_t start = 0;
  // With "<=" an empty header still makes one pass, whose empty token matches nothing. After the
  // last token, start becomes size + 1 and the loop ends.
  while (start <= header.size()) {
    auto end = header.find(',', start);
    if (end == std::string::npos)
      end = header.size();
    std::string token = header.substr(start, end - start);
    token.erase(0, token.find_first_not_of(' '));
    // For a token of spaces only, the line above has already emptied the string; npos + 1 then
    // wraps to 0 and this erase does nothing.
    token.erase(token.find_last_not_of(' ') + 1);
    if (token == "return=representation")
      preferences.returnRepresentation = true;
    if (token == "resolution=merge-duplicates")
      preferences.conflict = ConflictAction::MergeDuplicates;
    if (token == "resolution=ignore-duplicates")
      preferences.conflict = ConflictAction::IgnoreDuplicates;
    if (token == "count=exact")
      preferences.countExact = true;
    start = end + 1;
  }
  return preferences;
}

// A substring search, so the media type is also found among several Accept entries or with
// parameters after it.
bool wantsSingleObject(const HttpRequest& request) {
  return request.header("accept").value_or("").find(kObjectMediaType) != std::string::npos;
}

HttpResponse singularityError(int rows) {
  return restError(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                   "The result contains " + std::to_string(rows) + " rows");
}

HttpResponse buildErrorAnswer(const SqlBuildError& error) {
  return restError(error.status, error.code, error.message, error.details, error.hint);
}

// Reads column 0 only: the row-returning statements select a single column of JSON text.
std::vector<std::string> rowsOf(const PgResult& result) {
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(result.rowCount()));
  for (int row = 0; row < result.rowCount(); ++row)
    rows.emplace_back(result.value(row, 0));
  return rows;
}

std::string jsonArray(const std::vector<std::string>& rows) {
  std::string body = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0)
      body += ",";
    body += rows[i];
  }
  return body + "]";
}

std::string contentRange(std::size_t rows, long long offset, std::optional<long long> total) {
  const std::string totalText = total ? std::to_string(*total) : "*";
  if (rows == 0)
    return "*/" + totalText;
  return std::to_string(offset) + "-" + std::to_string(offset + static_cast<long long>(rows) - 1) +
         "/" + totalText;
}

// The answer body: an array, or its one row when a single object was asked for.
HttpResponse rowsAnswer(int status, const std::vector<std::string>& rows, bool single) {
  // front() needs a row to exist. Both callers return singularityError first when a single object
  // is wanted and the count is not exactly one.
  HttpResponse response = HttpResponse::jsonText(status, single ? rows.front() : jsonArray(rows));
  if (single)
    response.contentType = std::string(kObjectMediaType) + "; charset=utf-8";
  return response;
}

// The false argument turns off exceptions, so malformed or empty text gives a discarded value and
// becomes a 400 here. Callers get either the parsed JSON or a response to return as it is.
std::variant<nlohmann::json, HttpResponse> parseBody(const HttpRequest& request) {
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded()) {
    return restError(400, "PGRST102", "Empty or invalid json", std::nullopt,
                     "The request body must be JSON.");
  }
  return body;
}

}  // namespace

// "rpc/name" is a procedure call and a single segment is a table. The prefix includes the slash,
// so a bare "rpc" is looked up as a table.
HttpResponse RestService::handle(const HttpRequest& request, const CallerIdentity& caller,
                                 std::string_view path) {
  if (path.substr(0, 4) == "rpc/")
    return handleRpc(request, caller, path.substr(4));
  if (path.empty() || path.find('/') != std::string_view::npos) {
    return restError(404, "PGRST125", "Invalid path specified in request URL");
  }
  return handleTable(request, caller, path);
}

// Refusals for the table name, the query, the body or the columns are all returned before the
// transaction is opened. The method picks the builder, the success status and whether rows go into
// the answer.
HttpResponse RestService::handleTable(const HttpRequest& request, const CallerIdentity& caller,
                                      std::string_view tableName) {
  const TableInfo* table = database_.schema().table(tableName);
  if (!table) {
    return restError(
        404, "PGRST205",
        "Could not find the table 'public." + std::string(tableName) + "' in the schema cache");
  }
  auto parsed = parseRestQuery(request.query);
  if (auto* error = std::get_if<QueryParseError>(&parsed)) {
    return restError(400, "PGRST100", error->message, error->details);
  }
  const RestQuery& query = std::get<RestQuery>(parsed);
  const Preferences preferences = readPreferences(request);
  const bool single = wantsSingleObject(request);
  const bool head = request.method == "HEAD";

  SqlBuild build;
  int successStatus = 200;
  bool answerWithRows = true;
  if (request.method == "GET" || head) {
    build = buildSelect(database_.schema(), *table, query);
  } else if (request.method == "POST") {
    auto body = parseBody(request);
    if (auto* refusal = std::get_if<HttpResponse>(&body))
      return *refusal;
    nlohmann::json rows = std::get<nlohmann::json>(std::move(body));
    // A lone object becomes a one-element array, so buildInsert deals only with lists of rows.
    if (rows.is_object())
      rows = nlohmann::json::array({rows});
    if (!rows.is_array() ||
        std::any_of(rows.begin(), rows.end(), [](const auto& row) { return !row.is_object(); })) {
      return restError(400, "PGRST102", "Empty or invalid json", std::nullopt,
                       "Send an object or an array of objects.");
    }
    // No row means no statement to run, so this succeeds at once. buildInsert would refuse an
    // empty list for lack of columns unless the query named some.
    if (rows.empty()) {
      return preferences.returnRepresentation ? HttpResponse::jsonText(201, "[]")
                                              : HttpResponse::empty(201);
    }
    build = buildInsert(database_.schema(), *table, query, rows, preferences.conflict);
    successStatus = 201;
    answerWithRows = preferences.returnRepresentation;
  } else if (request.method == "PATCH") {
    auto body = parseBody(request);
    if (auto* refusal = std::get_if<HttpResponse>(&body))
      return *refusal;
    const nlohmann::json patch = std::get<nlohmann::json>(std::move(body));
    if (!patch.is_object()) {
      return restError(400, "PGRST102", "Empty or invalid json", std::nullopt,
                       "Send an object of the columns to change.");
    }
    build = buildUpdate(database_.schema(), *table, query, patch);
    answerWithRows = preferences.returnRepresentation;
  } else if (request.method == "DELETE") {
    build = buildDelete(database_.schema(), *table, query);
    answerWithRows = preferences.returnRepresentation;
  } else {
    return restError(405, "PGRST117", "Unsupported HTTP method: " + request.method);
  }
  if (auto* error = std::get_if<SqlBuildError>(&build))
    return buildErrorAnswer(*error);
  const SqlStatement& statement = std::get<SqlStatement>(build);

  try {
    RoleTransaction transaction(database_.connection(), caller.role, caller.claims.dump());
    // SET LOCAL lasts until the transaction ends, so it must follow its opening and come before
    // the query. It steers the planner towards reading an index in order; a query with no such
    // index can still sort.
    if (statement.walksKeyOrder)
      transaction.exec("SET LOCAL enable_sort = off", {});
    const std::vector<std::string> rows = rowsOf(transaction.exec(statement.sql, statement.params));
    // This also applies to writes whose rows are not sent back. Returning here skips the commit,
    // so a PATCH that matched 3 rows when one object was wanted is not committed.
    if (single && rows.size() != 1)
      return singularityError(static_cast<int>(rows.size()));
    std::optional<long long> total;
    // The count ignores limit and offset: 10 rows out of 57 matches give "0-9/57". buildCount can
    // fail only on an unknown filter column, and buildSelect has already accepted those, so
    // std::get finds a statement.
    if (preferences.countExact && (request.method == "GET" || head)) {
      auto count = buildCount(database_.schema(), *table, query);
      const auto& countStatement = std::get<SqlStatement>(count);
      total = std::stoll(
          std::string(transaction.exec(countStatement.sql, countStatement.params).value(0, 0)));
    }
    transaction.commit();

    // Writes without return=representation have an empty body: 201 for POST, 204 for PATCH and
    // DELETE. Their rows were still fetched and are counted in Content-Range.
    HttpResponse response = answerWithRows ? rowsAnswer(successStatus, rows, single)
                                           : HttpResponse::empty(successStatus == 201 ? 201 : 204);
    // HEAD runs the same select as GET, so its status and Content-Range come out the same; only
    // the body is dropped.
    if (head)
      response.body.clear();
    response.withHeader("Content-Range",
                        contentRange(rows.size(), query.offset.value_or(0), total));
    return response;
  } catch (const DbError& error) {
    return restErrorFromDb(error.fields(), caller.isSignedIn());
  }
}

HttpResponse RestService::handleRpc(const HttpRequest& request, const CallerIdentity& caller,
                                    std::string_view functionName) {
  if (request.method != "POST") {
    return restError(405, "PGRST117", "Unsupported HTTP method: " + request.method, std::nullopt,
                     "Procedures are called with POST.");
  }
  // An empty body counts as a call without arguments, not as invalid JSON.
  nlohmann::json arguments = nlohmann::json::object();
  if (!request.body.empty()) {
    auto body = parseBody(request);
    if (auto* refusal = std::get_if<HttpResponse>(&body))
      return *refusal;
    arguments = std::get<nlohmann::json>(std::move(body));
    if (!arguments.is_object()) {
      return restError(400, "PGRST102", "Empty or invalid json", std::nullopt,
                       "Send the named arguments as one object.");
    }
  }
  std::set<std::string> given;
  for (const auto& [key, value] : arguments.items())
    given.insert(key);

  // Picks the first overload whose arguments without a default are all given and which declares
  // every given name. For f(a, b DEFAULT 1), {a} and {a, b} fit, while {b} and {a, c} do not.
  // Types play no part in the choice.
  const FunctionInfo* match = nullptr;
  for (const FunctionInfo* candidate : database_.schema().functions(functionName)) {
    bool fits = true;
    std::set<std::string> known;
    for (const auto& argument : candidate->arguments) {
      known.insert(argument.name);
      if (!argument.hasDefault && !given.count(argument.name))
        fits = false;
    }
    for (const auto& name : given) {
      if (!known.count(name))
        fits = false;
    }
    if (fits) {
      match = candidate;
      break;
    }
  }
  if (!match) {
    std::string names;
    for (const auto& name : given)
      names += (names.empty() ? "" : ", ") + name;
    return restError(404, "PGRST202",
                     "Could not find the function public." + std::string(functionName) + "(" +
                         names + ") in the schema cache",
                     std::nullopt, "Check the procedure's name and the names of its arguments.");
  }

  std::string call = "\"public\"." + quoteIdentifier(match->name) + "(";
  std::vector<SqlParam> params;
  for (const auto& argument : match->arguments) {
    // An argument left out of the call takes its default in PostgreSQL. Named notation allows this
    // at any position.
    if (!given.count(argument.name))
      continue;
    const auto& value = arguments[argument.name];
    // JSON null becomes SQL NULL. A string for an ordinary type is sent bare, because dump() would
    // add quotes that become part of the value; json and jsonb need those quotes to stay valid
    // JSON.
    if (value.is_null()) {
      params.emplace_back(std::nullopt);
    } else if (value.is_string() && argument.type != "json" && argument.type != "jsonb") {
      params.emplace_back(value.get<std::string>());
    } else {
      params.emplace_back(value.dump());
    }
    // The value has already been added, so size() is its placeholder number. The first argument
    // gives, for example, "a" => $1::integer, and later ones start with a comma.
    call += (params.size() > 1 ? ", " : "") + quoteIdentifier(argument.name) + " => $" +
            std::to_string(params.size()) + "::" + argument.type;
  }
  call += ")";

  std::string sql;
  switch (match->returns) {
    case FunctionReturn::Void:
      sql = "SELECT " + call;
      break;
    case FunctionReturn::Scalar:
      // to_json of NULL is SQL NULL, so coalesce supplies the JSON text null and the body is never
      // empty.
      sql = "SELECT coalesce(to_json(" + call + ")::text, 'null')";
      break;
    case FunctionReturn::Row:
    case FunctionReturn::Rows:
      sql = "SELECT row_to_json(_r)::text FROM (SELECT * FROM " + call + ") _r";
      break;
  }

  try {
    RoleTransaction transaction(database_.connection(), caller.role, caller.claims.dump());
    auto result = transaction.exec(sql, params);
    HttpResponse response;
    if (match->returns == FunctionReturn::Void) {
      response = HttpResponse::empty(204);
    } else if (match->returns == FunctionReturn::Scalar) {
      response = HttpResponse::jsonText(200, std::string(result.value(0, 0)));
    } else {
      const std::vector<std::string> rows = rowsOf(result);
      // A function returning one row answers with a bare object whatever Accept says; one
      // returning a set does so only on request.
      const bool single = match->returns == FunctionReturn::Row || wantsSingleObject(request);
      if (single && rows.size() != 1)
        return singularityError(static_cast<int>(rows.size()));
      response = rowsAnswer(200, rows, single);
    }
    transaction.commit();
    return response;
  } catch (const DbError& error) {
    return restErrorFromDb(error.fields(), caller.isSignedIn());
  }
}

}  // namespace kovra::localbackend
