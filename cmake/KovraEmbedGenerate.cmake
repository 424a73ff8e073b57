# Script mode: writes HEADER and SOURCE embedding FILES under NAMESPACE.
set(decls "")
set(entries "")
set(index 0)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  if(size EQUAL 0)
    set(bytes "0")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  endif()
  string(APPEND decls "constexpr unsigned char kFile${index}[] = {${bytes}};\n")
  string(APPEND entries
    "    {\"${name}\", std::string_view(reinterpret_cast<const char*>(kFile${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${HEADER}" "// Generated from ${TARGET}; do not edit.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace ${NAMESPACE} {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

std::span<const EmbeddedFile> embeddedFiles();
std::optional<std::string_view> findEmbeddedFile(std::string_view name);

}  // namespace ${NAMESPACE}
")
file(WRITE "${SOURCE}" "// Generated from ${TARGET}; do not edit.
#include \"${TARGET}.h\"

#include <array>

namespace ${NAMESPACE} {
namespace {
${decls}
const std::array<EmbeddedFile, ${index}> kFiles = {{
${entries}}};
}  // namespace

std::span<const EmbeddedFile> embeddedFiles() { return kFiles; }

std::optional<std::string_view> findEmbeddedFile(std::string_view name) {
  for (const auto& file : kFiles) {
    if (file.name == name) return file.bytes;
  }
  return std::nullopt;
}

}  // namespace ${NAMESPACE}
")
