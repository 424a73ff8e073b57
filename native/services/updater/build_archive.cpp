/*
 * Unpacks a gzip-compressed tar in a single forward pass over 512-byte blocks. For each header the
 * checksum, the entry count and the running total of sizes are checked before any content is read.
 * Extended headers then only leave a name for the entry that follows, while folders and files are
 * created below the target. The stream cannot go back, so content is taken through readData
 * together with its padding, which leaves the reader at the next header.
 */
#include "native/services/updater/build_archive.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/glib/glib_ptr.h"
#include "native/services/updater/update_error.h"

namespace kovra::native::updater {
namespace {

constexpr std::size_t kBlock = 512;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }
  void closeChecked() {
    // Taking the number out of fd_ first keeps the destructor from closing it a second time. The
    // destructor remains for the path where writing throws.
    const int fd = std::exchange(fd_, -1);
    if (::fsync(fd) != 0 || ::close(fd) != 0)
      throw UpdateError("an unpacked file could not be written");
  }

 private:
  int fd_;
};

class GzipReader {
 public:
  explicit GzipReader(const std::filesystem::path& archive) {
    auto file = glib::GObjectPtr<GFile>::adopt(g_file_new_for_path(archive.c_str()));
    glib::ErrorOut error;
    auto raw =
        glib::GObjectPtr<GFileInputStream>::adopt(g_file_read(file.get(), nullptr, error.out()));
    if (error)
      throw UpdateError("the archive cannot be opened: " + error.message());
    auto decompressor = glib::GObjectPtr<GZlibDecompressor>::adopt(
        g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP));
    // The converter stream holds its own references to the file stream and the decompressor, so
    // the local pointers may go.
    stream_ = glib::GObjectPtr<GInputStream>::adopt(
        g_converter_input_stream_new(G_INPUT_STREAM(raw.get()), G_CONVERTER(decompressor.get())));
  }

  // Fills `buffer` completely, or throws: a short archive is a damaged one.
  void readExactly(char* buffer, std::size_t size) {
    gsize got = 0;
    glib::ErrorOut error;
    if (!g_input_stream_read_all(stream_.get(), buffer, size, &got, nullptr, error.out()))
      throw UpdateError("the archive is damaged: " + error.message());
    // Reaching the end of the stream is no error to GLib: the call succeeds with a smaller count,
    // so the count is compared too.
    if (got != size)
      throw UpdateError("the archive ends early");
  }

 private:
  glib::GObjectPtr<GInputStream> stream_;
};

// Reads a numeric header field: leading blanks or NULs, octal digits, then only blanks or NULs.
// "0000644" gives 6*64 + 4*8 + 4 = 420, and a wholly blank field gives 0.
std::uint64_t octal(const char* field, std::size_t size) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < size && (field[i] == ' ' || field[i] == '\0'))
    ++i;
  for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
    // A value of at most 2^60 becomes at most 2^63 + 7 in the next step, which still fits in 64
    // bits.
    if (value > (std::uint64_t{1} << 60))
      throw UpdateError("the archive has an impossible size field");
    value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
  }
  for (; i < size; ++i) {
    if (field[i] != ' ' && field[i] != '\0')
      throw UpdateError("the archive has a malformed header");
  }
  return value;
}

// A field filled to its full width has no terminator, so the search stops at the field's end.
std::string text(const char* field, std::size_t size) {
  return std::string(field, std::find(field, field + size, '\0'));
}

bool checksumMatches(const std::array<char, kBlock>& header) {
  std::uint64_t sum = 0;
  // The checksum covers the header with its own eight bytes (148 to 155) counted as spaces, so
  // they add 8 * 32 = 256 whatever they hold. Bytes are summed unsigned, or names with non-ASCII
  // bytes would not match.
  for (std::size_t i = 0; i < kBlock; ++i)
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  return sum == octal(header.data() + 148, 8);
}

// The entry's path below the target folder, or a refusal.
std::filesystem::path safeRelativePath(const std::string& name) {
  if (name.empty() || name.front() == '/')
    throw UpdateError("the archive holds a path outside its folder: " + name);
  std::filesystem::path relative;
  std::size_t start = 0;
  // Empty and "." parts are dropped, so "./share//VERSION" becomes "share/VERSION" and "./"
  // becomes an empty path. Any ".." is refused, even one that would stay inside, as in "a/../b".
  while (start <= name.size()) {
    const auto end = std::min(name.find('/', start), name.size());
    const std::string part = name.substr(start, end - start);
    if (part == "..")
      throw UpdateError("the archive holds a path outside its folder: " + name);
    if (!part.empty() && part != ".")
      relative /= part;
    start = end + 1;
  }
  return relative;
}

// The "path" record of a pax extended header, if it has one.
std::optional<std::string> paxPath(const std::string& records) {
  std::size_t at = 0;
  while (at < records.size()) {
    const auto space = records.find(' ', at);
    if (space == std::string::npos)
      throw UpdateError("the archive has a malformed extended header");
    // The length counts the whole record: its own digits, the space and the closing newline. For
    // "15 path=ab.txt" plus newline, the space is at 2, so 15 - 2 - 2 = 11 characters are taken
    // from position 3: "path=ab.txt".
    const std::size_t length = std::stoul(records.substr(at, space - at));
    if (length == 0 || at + length > records.size())
      throw UpdateError("the archive has a malformed extended header");
    const std::string record = records.substr(space + 1, at + length - space - 2);
    if (record.starts_with("path="))
      return record.substr(5);
    at += length;
  }
  return std::nullopt;
}

// Rounds up to whole blocks: 0 stays 0, 1 and 512 give 512, 513 gives 1024.
std::uint64_t padded(std::uint64_t size) {
  return (size + kBlock - 1) / kBlock * kBlock;
}

}  // namespace

void unpackBuildArchive(const std::filesystem::path& archive, const std::filesystem::path& target,
                        const UnpackLimits& limits) {
  GzipReader reader(archive);
  std::array<char, kBlock> header{};
  std::vector<char> buffer(1 << 16);
  // Name from an extended header, kept until the next file or folder entry takes it.
  std::optional<std::string> longName;
  std::uint64_t unpacked = 0;
  std::size_t entries = 0;

  auto readData = [&](std::uint64_t size, auto&& consume) {
    // Content is followed by padding that must be read but not passed on. For 700 bytes, 1024 are
    // read and the consumer gets 700.
    std::uint64_t left = padded(size);
    std::uint64_t useful = size;
    while (left > 0) {
      const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      reader.readExactly(buffer.data(), step);
      const auto keep = static_cast<std::size_t>(std::min<std::uint64_t>(useful, step));
      if (keep > 0)
        consume(buffer.data(), keep);
      useful -= keep;
      left -= step;
    }
  };

  while (true) {
    reader.readExactly(header.data(), kBlock);
    // A zero block marks the end, and nothing after it is read. This test precedes the checksum,
    // which such a block would fail: its sum is 256 while its field reads 0.
    if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; }))
      return;
    if (!checksumMatches(header))
      throw UpdateError("the archive has a damaged header");
    if (++entries > limits.entries)
      throw UpdateError("the archive holds too many entries");

    const char type = header[156];
    const std::uint64_t size = octal(header.data() + 124, 12);
    // Sizes are added as declared, extended headers included, so an oversized archive is refused
    // before the content that exceeds the limit is read or written.
    unpacked += size;
    if (unpacked > limits.totalBytes)
      throw UpdateError("the archive unpacks to more than a build may hold");

    if (type == 'L' || type == 'x') {
      // These records are collected in memory, so they are held to 1 MiB.
      if (size > (1 << 20))
        throw UpdateError("the archive has an oversized extended header");
      std::string records;
      readData(size, [&](const char* data, std::size_t n) { records.append(data, n); });
      if (type == 'L')
        longName = std::string(records.c_str());
      else if (auto path = paxPath(records))
        longName = *path;
      continue;
    }
    if (type == 'g') {
      // Global records are not used, but their content still has to be read past.
      readData(size, [](const char*, std::size_t) {});
      continue;
    }

    std::string name = text(header.data(), 100);
    const std::string prefix = text(header.data() + 345, 155);
    // The header splits a long path in two: prefix "a/b" and name "c.txt" give "a/b/c.txt".
    if (!prefix.empty())
      name = prefix + "/" + name;
    // The exchange empties longName, so the name applies to one entry only.
    if (longName)
      name = *std::exchange(longName, std::nullopt);
    const std::filesystem::path relative = safeRelativePath(name);
    const std::filesystem::path destination = target / relative;
    const auto mode = static_cast<mode_t>(octal(header.data() + 100, 8));

    if (type == '5') {
      // An entry such as "./" stands for the target itself, which already exists.
      if (relative.empty())
        continue;
      std::error_code error;
      std::filesystem::create_directories(destination, error);
      // create_directories accepts an existing link to a folder, hence the separate test.
      if (error || std::filesystem::is_symlink(destination))
        throw UpdateError("a folder of the archive could not be made: " + name);
      continue;
    }
    if (type != '0' && type != '\0')
      throw UpdateError("the archive holds an entry that is not a file or folder: " + name);
    if (relative.empty())
      throw UpdateError("the archive holds a file without a name");

    std::error_code error;
    // A file may appear without an entry for its folder.
    std::filesystem::create_directories(destination.parent_path(), error);
    if (error)
      throw UpdateError("a folder of the archive could not be made: " + name);
    // O_EXCL makes a repeated name fail instead of overwriting the first file. Only the executable
    // bits of the stored mode count: 0700 becomes 0755 and 0600 becomes 0644, before the umask.
    FileDescriptor out(::open(destination.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              (mode & 0111) ? 0755 : 0644));
    if (out.get() < 0)
      throw UpdateError("an unpacked file could not be created: " + name);
    readData(size, [&](const char* data, std::size_t n) {
      while (n > 0) {
        // A write may take fewer bytes than asked, so the loop continues from where it stopped.
        const ssize_t wrote = ::write(out.get(), data, n);
        if (wrote <= 0)
          throw UpdateError("an unpacked file could not be written: " + name);
        data += wrote;
        n -= static_cast<std::size_t>(wrote);
      }
    });
    out.closeChecked();
  }
}

}  // namespace kovra::native::updater
