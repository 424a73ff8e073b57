/*
 * Walks a libsoup header list once and copies it into plain string pairs, changing the names but
 * not the values.
 */
#include "local-backend/http/soup_headers.h"

#include <libsoup/soup.h>

#include <cctype>

namespace kovra::localbackend {

std::vector<std::pair<std::string, std::string>> lowerCasedHeaders(SoupMessageHeaders* headers) {
  std::vector<std::pair<std::string, std::string>> read;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    // Lower-casing works on a copy, because the iterator hands out pointers to const text.
    std::string key(name);
    for (auto& c : key)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    read.emplace_back(std::move(key), value);
  }
  return read;
}

}  // namespace kovra::localbackend
