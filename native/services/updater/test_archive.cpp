/*
 * Builds gzipped tar archives in memory and supplies the file, process and temporary-folder
 * helpers that go with them. tarGz writes each entry as given, without checking names, types or
 * link targets, so a test can describe entries an ordinary archiver would not produce.
 * buildArchive and makeInstalledBuild create the same program script and marker file, one packed
 * and one on disk, and runProgram can run the script to tell which version is in place.
 */
#include "native/services/updater/test_archive.h"

#include <gio/gio.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/glib/glib_ptr.h"

namespace kovra::native::updater::testing {
namespace {

// Fills size - 1 digits and drops higher ones that do not fit. With size 8, the mode 0755 becomes
// "0000755" and a NUL.
void putOctal(char* field, std::size_t size, unsigned long long value) {
  // Right-aligned digits with leading zeros, then the terminating NUL.
  for (std::size_t i = size - 1; i-- > 0; value /= 8)
    field[i] = static_cast<char>('0' + value % 8);
  field[size - 1] = '\0';
}

std::string gzip(const std::string& bytes) {
  auto compressor = glib::GObjectPtr<GZlibCompressor>::adopt(
      g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1));
  auto memory = glib::GObjectPtr<GOutputStream>::adopt(g_memory_output_stream_new_resizable());
  auto out = glib::GObjectPtr<GOutputStream>::adopt(
      g_converter_output_stream_new(memory.get(), G_CONVERTER(compressor.get())));
  gsize written = 0;
  // The close is part of the compression: it makes the converter write its last data and the gzip
  // trailer, so the memory stream is complete only afterwards.
  if (!g_output_stream_write_all(out.get(), bytes.data(), bytes.size(), &written, nullptr,
                                 nullptr) ||
      !g_output_stream_close(out.get(), nullptr, nullptr))
    throw std::runtime_error("gzip failed");
  auto* data = static_cast<const char*>(
      g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(memory.get())));
  // The data belongs to the memory stream, so it is copied out before the stream is released on
  // return.
  return std::string(data,
                     g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(memory.get())));
}

}  // namespace

std::string tarGz(const std::vector<TarEntry>& entries) {
  std::string tar;
  for (const auto& entry : entries) {
    // The braces zero the whole block, so fields that are not set below are NUL.
    std::array<char, 512> header{};
    // A name of 100 bytes fills the field without a terminator, and a longer one is cut.
    std::strncpy(header.data(), entry.name.c_str(), 100);
    putOctal(header.data() + 100, 8, entry.mode);
    putOctal(header.data() + 108, 8, 0);
    putOctal(header.data() + 116, 8, 0);
    putOctal(header.data() + 124, 12, entry.content.size());
    // A fixed modification time keeps the tar bytes the same for the same entries.
    putOctal(header.data() + 136, 12, 0);
    header[156] = entry.type;
    std::strncpy(header.data() + 157, entry.linkTarget.c_str(), 100);
    // Six bytes include the literal's NUL, which belongs to the magic. The two version digits
    // after it have no terminator.
    std::memcpy(header.data() + 257, "ustar", 6);
    std::memcpy(header.data() + 263, "00", 2);
    // The checksum is defined with its own field read as spaces, so they must be in place before
    // the sum. The result then takes six digits and a NUL, leaving the eighth byte a space.
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (char c : header)
      sum += static_cast<unsigned char>(c);
    putOctal(header.data() + 148, 7, sum);
    tar.append(header.data(), header.size());
    tar += entry.content;
    // Pads content to whole blocks: 5 bytes get 507 more, while 0 or 512 bytes get none thanks to
    // the outer remainder.
    tar.append((512 - entry.content.size() % 512) % 512, '\0');
  }
  // Two zero blocks mark the end of a tar archive.
  tar.append(1024, '\0');
  return gzip(tar);
}

std::string buildArchive(const std::string& version) {
  return tarGz({
      {.name = "tervala-kovra", .content = "#!/bin/sh\necho " + version + "\n", .mode = 0755},
      {.name = "share/", .type = '5', .mode = 0755},
      {.name = "share/VERSION", .content = version + "\n"},
      {.name = ".tervala-kovra-build", .content = version + "\n"},
  });
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void makeInstalledBuild(const std::filesystem::path& folder, const std::string& version) {
  std::filesystem::create_directories(folder);
  writeFile(folder / "tervala-kovra", "#!/bin/sh\necho " + version + "\n");
  // writeFile does not make the script executable, and runProgram could not start it without this.
  std::filesystem::permissions(folder / "tervala-kovra", std::filesystem::perms::owner_all);
  writeFile(folder / ".tervala-kovra-build", version + "\n");
}

std::string runProgram(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings in words, so words must not grow once they are taken.
  std::vector<char*> argv;
  for (auto& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  // The default flags do not search PATH, so program must be a path. The exit status does not
  // affect the result: a program that fails still returns its output.
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr,
                    &status, nullptr))
    return {};
  glib::GCharPtr owned(out);
  std::string text = out ? out : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

TemporaryFolder::TemporaryFolder() {
  glib::GCharPtr made(g_dir_make_tmp("kovra-updater-XXXXXX", nullptr));
  if (!made)
    throw std::runtime_error("no temporary folder");
  path_ = made.get();
}

TemporaryFolder::~TemporaryFolder() {
  // The error_code overload keeps the destructor from throwing when the folder cannot be removed.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

}  // namespace kovra::native::updater::testing
