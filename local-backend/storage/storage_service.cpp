/*
 * Serves object upload, download and removal by pairing a database row with a file on disk.
 * handle() picks the operation from the method and path, and each operation runs its SQL in a
 * RoleTransaction under the caller's role and claims, so the database decides which rows that
 * caller may touch. The file in objectDirectory_ is named after the row's id, not after the object
 * name the client sent. Uploads put the file in place before committing the row, while removals
 * commit first and delete files afterwards. A DbError thrown on the way becomes a status in
 * fromDbError().
 */
#include "local-backend/storage/storage_service.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/log/log.h"
#include "local-backend/db/role_transaction.h"

namespace kovra::localbackend {
namespace {

// "object/" also begins the two longer prefixes, so handle() must test those first for reads.
// Otherwise "object/public/avatars/a.png" would be taken as a bucket called "public".
constexpr std::string_view kPublicPrefix = "object/public/";
constexpr std::string_view kAuthenticatedPrefix = "object/authenticated/";
constexpr std::string_view kObjectPrefix = "object/";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "bucket/a/b.png" → ("bucket", "a/b.png").
std::pair<std::string, std::string> splitBucket(std::string_view rest) {
  const auto slash = rest.find('/');
  // A path without a slash, such as "avatars", gives ("avatars", ""). handle() relies on that
  // empty name to recognise a bulk delete.
  if (slash == std::string_view::npos)
    return {std::string(rest), ""};
  return {std::string(rest.substr(0, slash)), std::string(rest.substr(slash + 1))};
}

// Matches on PostgreSQL SQLSTATE codes: 42501 is insufficient privilege, which includes a
// row-level security refusal, 23503 a foreign key violation and 23505 a unique violation.
HttpResponse fromDbError(const DbErrorFields& error) {
  if (error.code == "42501")
    return storageError(403, "Unauthorized", error.message);
  if (error.code == "23503")
    return storageError(404, "Bucket not found", "Bucket not found");
  if (error.code == "23505")
    return storageError(409, "Duplicate", "The resource already exists");
  // Class 08 holds the connection exceptions, for example 08006, so the first two characters are
  // enough.
  if (error.code.rfind("08", 0) == 0)
    return storageError(503, "DatabaseError", error.message);
  return storageError(400, "InvalidRequest", error.message);
}

// Reduces a Content-Type header to its bare type, so "Image/PNG ; charset=x" becomes "image/png".
// Without a semicolon find() gives npos and the whole header is kept.
std::string mediaType(const std::string& header) {
  std::string type = header.substr(0, header.find(';'));
  while (!type.empty() && type.back() == ' ')
    type.pop_back();
  for (auto& c : type)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type;
}

}  // namespace

bool isValidObjectName(std::string_view name) {
  if (name.empty() || name.size() > 1024)
    return false;
  std::size_t start = 0;
  // The bound is <= so that a trailing slash is caught: for "u1/" start reaches 3, the size, and
  // the last segment is empty. For "a" start goes to 2 and the loop ends.
  while (start <= name.size()) {
    auto end = name.find('/', start);
    if (end == std::string_view::npos)
      end = name.size();
    const auto segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..")
      return false;
    start = end + 1;
  }
  for (const char c : name) {
    // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative where char is signed,
    // and names such as "ñandú" would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\')
      return false;
  }
  return true;
}

HttpResponse storageError(int status, std::string error, std::string message) {
  return HttpResponse::json(status, {{"statusCode", std::to_string(status)},
                                     {"error", std::move(error)},
                                     {"message", std::move(message)}});
}

StorageService::StorageService(Database& database, std::filesystem::path objectDirectory)
    : database_(database), objectDirectory_(std::move(objectDirectory)) {
  // An existing directory is fine; a failure to create it throws, so no service is built without
  // its directory.
  std::filesystem::create_directories(objectDirectory_);
}

HttpResponse StorageService::handle(const HttpRequest& request, const CallerIdentity& caller,
                                    std::string_view path) {
  try {
    const bool reading = request.method == "GET" || request.method == "HEAD";
    if (reading && (startsWith(path, kPublicPrefix) || startsWith(path, kAuthenticatedPrefix))) {
      // Public and authenticated reads share one path from here on; what differs is the caller's
      // role, which read() hands to the database.
      const auto rest = path.substr(startsWith(path, kPublicPrefix) ? kPublicPrefix.size()
                                                                    : kAuthenticatedPrefix.size());
      auto [bucket, name] = splitBucket(rest);
      if (!isValidObjectName(name))
        return storageError(400, "InvalidKey", "Invalid key: " + name);
      return read(caller, bucket, name, request.method == "HEAD");
    }
    if (!startsWith(path, kObjectPrefix))
      return storageError(404, "not_found", "Route not found");
    auto [bucket, name] = splitBucket(path.substr(kObjectPrefix.size()));
    // A DELETE that names just the bucket, "object/avatars", carries its object names in the body,
    // so it must branch off before the empty name is refused below.
    if (request.method == "DELETE" && name.empty())
      return removeMany(request, caller, bucket);
    if (!isValidObjectName(name))
      return storageError(400, "InvalidKey", "Invalid key: " + name);
    if (request.method == "POST" || request.method == "PUT")
      return upload(request, caller, bucket, name);
    if (request.method == "DELETE")
      return removeOne(caller, bucket, name);
    if (reading)
      return read(caller, bucket, name, request.method == "HEAD");
    return storageError(405, "MethodNotAllowed", "Method not allowed");
  } catch (const DbError& error) {
    return fromDbError(error.fields());
  }
}

HttpResponse StorageService::upload(const HttpRequest& request, const CallerIdentity& caller,
                                    const std::string& bucket, const std::string& name) {
  // This check has to precede the insert, which dereferences caller.userId for the owner column.
  if (!caller.isSignedIn()) {
    return storageError(403, "Unauthorized", "new row violates row-level security policy");
  }
  const std::string contentType = mediaType(request.header("content-type").value_or(""));
  if (contentType.rfind("multipart/", 0) == 0) {
    return storageError(415, "invalid_mime_type",
                        "The local backend takes the file's bytes as the request body, not a form");
  }
  const bool upsert = request.header("x-upsert").value_or("false") == "true";
  RoleTransaction transaction(database_.connection(), caller.role, caller.claims.dump());
  // A bucket with no MIME list accepts any type, because coalesce() then compares the type with an
  // array holding only itself.
  auto bucketRow = transaction.exec(
      "SELECT file_size_limit, $2 = ANY (coalesce(allowed_mime_types, ARRAY[$2])) "
      "FROM storage.buckets WHERE id = $1",
      {bucket, contentType});
  if (bucketRow.rowCount() != 1)
    return storageError(404, "Bucket not found", "Bucket not found");
  // A null limit means no limit. The limit itself is allowed: with 1000, a body of 1000 bytes
  // passes and one of 1001 gets 413.
  if (!bucketRow.isNull(0, 0) && static_cast<long long>(request.body.size()) >
                                     std::stoll(std::string(bucketRow.value(0, 0)))) {
    return storageError(413, "Payload too large", "The object exceeded the maximum allowed size");
  }
  // PostgreSQL's text form of a true boolean is "t".
  if (bucketRow.value(0, 1) != "t") {
    return storageError(415, "invalid_mime_type", "mime type " + contentType + " is not supported");
  }
  const std::string insert =
      "INSERT INTO storage.objects AS o (bucket_id, name, owner, content_type, size) "
      "VALUES ($1, $2, $3, $4, $5)";
  const std::string onConflict =
      upsert ? " ON CONFLICT (bucket_id, name) DO UPDATE SET owner = EXCLUDED.owner, "
               "content_type = EXCLUDED.content_type, size = EXCLUDED.size, updated_at = now()"
             : "";
  // On an upsert RETURNING gives the existing row's id, so the new bytes replace the file of the
  // same name. Without the conflict clause a duplicate name raises 23505, which fromDbError()
  // answers with 409.
  PgResult row = transaction.exec(
      insert + onConflict + " RETURNING o.id",
      {bucket, name, *caller.userId, contentType, std::to_string(request.body.size())});
  const std::string id(row.value(0, 0));
  const auto target = objectDirectory_ / id;
  const auto partial = objectDirectory_ / (id + ".partial");
  {
    // The enclosing scope closes the stream, which flushes it, before the file is renamed.
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(request.body.data(), static_cast<std::streamsize>(request.body.size()));
    if (!file)
      return storageError(500, "InternalError", "Could not store the object");
  }
  // Renaming within one directory lets a reader find a finished file rather than a half-written
  // one. It comes before the commit so that a newly visible row already has its bytes.
  std::filesystem::rename(partial, target);
  transaction.commit();
  return HttpResponse::json(200, {{"Key", bucket + "/" + name}, {"Id", id}});
}

HttpResponse StorageService::read(const CallerIdentity& caller, const std::string& bucket,
                                  const std::string& name, bool headOnly) {
  RoleTransaction transaction(database_.connection(), caller.role, caller.claims.dump());
  auto row = transaction.exec(
      "SELECT id, content_type, to_char(updated_at AT TIME ZONE 'UTC', "
      "'Dy, DD Mon YYYY HH24:MI:SS \"GMT\"') FROM storage.objects WHERE bucket_id = $1 AND name = "
      "$2",
      {bucket, name});
  // The result is already in memory, so the transaction need not stay open while the file is read.
  transaction.commit();
  if (row.rowCount() != 1)
    return storageError(404, "not_found", "Object not found");
  std::ifstream file(objectDirectory_ / std::string(row.value(0, 0)), std::ios::binary);
  // A row whose file cannot be opened gets the same 404 as a missing row.
  if (!file)
    return storageError(404, "not_found", "Object not found");
  std::ostringstream bytes;
  // For an empty file this sets the fail bit on `bytes`, but str() still returns the empty string
  // that is wanted.
  bytes << file.rdbuf();
  HttpResponse response;
  response.status = 200;
  response.contentType = std::string(row.value(0, 1));
  response.body = headOnly ? "" : bytes.str();
  response.withHeader("Cache-Control", "max-age=3600");
  response.withHeader("Last-Modified", std::string(row.value(0, 2)));
  return response;
}

HttpResponse StorageService::removeMany(const HttpRequest& request, const CallerIdentity& caller,
                                        const std::string& bucket) {
  // With exceptions switched off, malformed JSON comes back as a discarded value and gets the 400
  // below.
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || !body.contains("prefixes") ||
      !body["prefixes"].is_array()) {
    return storageError(400, "InvalidRequest",
                        "body must have a \"prefixes\" array of object names");
  }
  nlohmann::json names = nlohmann::json::array();
  // Names are checked before the transaction opens, so one bad entry refuses the whole request and
  // nothing is deleted.
  for (const auto& name : body["prefixes"]) {
    if (!name.is_string() || !isValidObjectName(name.get<std::string>())) {
      return storageError(400, "InvalidKey", "Invalid key in \"prefixes\"");
    }
    names.push_back(name);
  }
  RoleTransaction transaction(database_.connection(), caller.role, caller.claims.dump());
  // Despite the field's name, entries match whole object names, not prefixes. A repeated name
  // deletes its row once, and names without a matching deletable row are simply absent from the
  // result.
  auto removed = transaction.exec(
      "DELETE FROM storage.objects WHERE bucket_id = $1 AND name IN "
      "(SELECT jsonb_array_elements_text($2::jsonb)) "
      "RETURNING id, jsonb_build_object('name', name, 'bucket_id', bucket_id, 'id', id, 'owner', "
      "owner, "
      "'created_at', created_at, 'updated_at', updated_at, "
      "'metadata', jsonb_build_object('size', size, 'mimetype', content_type))::text",
      {bucket, names.dump()});
  transaction.commit();
  deleteFiles(removed, 0);
  // Column 1 already holds JSON text from PostgreSQL, so rows are joined without parsing them
  // again. No deleted rows give "[]".
  std::string answer = "[";
  for (int row = 0; row < removed.rowCount(); ++row) {
    if (row > 0)
      answer += ",";
    answer += removed.value(row, 1);
  }
  return HttpResponse::jsonText(200, answer + "]");
}

HttpResponse StorageService::removeOne(const CallerIdentity& caller, const std::string& bucket,
                                       const std::string& name) {
  RoleTransaction transaction(database_.connection(), caller.role, caller.claims.dump());
  auto removed = transaction.exec(
      "DELETE FROM storage.objects WHERE bucket_id = $1 AND name = $2 RETURNING id",
      {bucket, name});
  // Committing before the files go means that a failed commit cannot leave a row whose bytes were
  // already deleted.
  transaction.commit();
  if (removed.rowCount() == 0)
    return storageError(404, "not_found", "Object not found");
  deleteFiles(removed, 0);
  return HttpResponse::json(200, {{"message", "Successfully deleted"}});
}

// Runs after the rows are gone, so a failure is logged instead of changing the answer. The
// error_code overload keeps remove() from throwing, and a file that does not exist counts as no
// error.
void StorageService::deleteFiles(const PgResult& removedRows, int idColumn) {
  for (int row = 0; row < removedRows.rowCount(); ++row) {
    std::error_code error;
    std::filesystem::remove(objectDirectory_ / std::string(removedRows.value(row, idColumn)),
                            error);
    if (error)
      log::warn("[local-backend] could not remove a stored object: " + error.message());
  }
}

}  // namespace kovra::localbackend
