/*
 * Builds and runs the zip library's parameter block and adds one file to an archive through
 * libzip. MakeDZipBlock lays out the words and appends the texts, and RunDZipBlock reads them back
 * with DZipWord and DZipText, refuses what doesn't fit and passes the two paths and the level to
 * AddFileToArchive. There the source file is checked before the archive is touched, and the
 * archive is checked before libzip opens it by name. No state is kept between calls, so each add
 * opens and closes the archive again.
 */
#include "platform/zip/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>

namespace plat::zip {
namespace {

// Counts the terminating NUL, so the longest text accepted is 4095 characters.
constexpr std::size_t kDZipTextLimit = 4096;

// Closes the descriptor on every early return; -1 means there is nothing to close, which is how
// ownership is given up once a stream has taken it over.
struct ZipFdCloser {
  int fd = -1;
  ~ZipFdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Lowest byte first, at bytes 4 * word to 4 * word + 3: 188 in word 0 becomes BC 00 00 00. The
// block must already be long enough, as it isn't grown here.
void PutDZipWord(std::vector<std::uint8_t>& block, int word, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) block[static_cast<std::size_t>(word) * 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The offset is taken before the text goes in, so it names the first character. After 188 bytes of
// words, "/t/NUVDIAG.ZIP" (14 characters and a NUL) lands at 188 and the next text at 203.
std::uint32_t AppendDZipText(std::vector<std::uint8_t>& block, std::string_view text) {
  const auto at = static_cast<std::uint32_t>(block.size());
  block.insert(block.end(), text.begin(), text.end());
  block.push_back(0);
  return at;
}

// The NUL-terminated text at `offset` (none when it runs past the block or the bound).
bool DZipText(const std::uint8_t* block, std::size_t size, std::uint32_t offset, std::string& out) {
  // An offset below 188 would point into the words themselves.
  if (offset < kDZipBlockSize || (size != 0 && offset >= size)) return false;
  const char* start = reinterpret_cast<const char*>(block) + offset;
  const std::size_t limit = size != 0 ? std::min(size - offset, kDZipTextLimit) : kDZipTextLimit;
  const std::size_t length = strnlen(start, limit);
  // strnlen gives the limit itself when it meets no NUL, so this means unterminated or too long.
  if (length == limit) return false;
  out.assign(start, length);
  return true;
}

}  // namespace

int AddFileToArchive(const std::filesystem::path& archive, const std::filesystem::path& file, int level,
                     std::string& why) {
  if (level < 0 || level > 9 || archive.empty() || file.empty()) {
    why = "bad parameters";
    return status::kBadBlock;
  }
  ZipFdCloser source{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  struct stat fileInfo {};
  if (source.fd < 0 || ::fstat(source.fd, &fileInfo) != 0 || !S_ISREG(fileInfo.st_mode)) {
    why = "cannot read " + file.string() + ": " + (source.fd < 0 ? std::strerror(errno) : "not a regular file");
    return status::kFileUnreadable;
  }
  // Comes before the archive is opened, so a refused file leaves no new archive behind. Exactly 1
  // GiB still passes.
  if (static_cast<std::uint64_t>(fileInfo.st_size) > kMaxEntryBytes) {
    why = file.string() + " is larger than the archive takes";
    return status::kFileTooLarge;
  }
  // The archive: made here, privately, or an existing regular file of ours.
  int fd = ::open(archive.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool created = fd >= 0;
  // A link at this path also makes the exclusive open fail with EEXIST; O_NOFOLLOW then makes this
  // second open fail, so the link's target is never touched.
  if (fd < 0 && errno == EEXIST) fd = ::open(archive.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  struct stat archiveInfo {};
  if (fd < 0 || ::fstat(fd, &archiveInfo) != 0 || !S_ISREG(archiveInfo.st_mode) || archiveInfo.st_uid != ::geteuid()) {
    why = "cannot use the archive " + archive.string() + (fd < 0 ? std::string(": ") + std::strerror(errno) : "");
    if (fd >= 0) ::close(fd);
    return status::kArchiveRefused;
  }
  ::close(fd);
  int error = 0;
  // The file was checked above (ours, regular, not a link); libzip writes a
  // temporary beside it and renames it over the archive.
  zip_t* za = ::zip_open(archive.c_str(), created ? ZIP_TRUNCATE : 0, &error);
  if (za == nullptr) {
    // With no zip_t to ask, the message has to be built from the bare error code.
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    why = std::string("cannot open the archive: ") + zip_error_strerror(&e);
    zip_error_fini(&e);
    // Only a file made by this call is removed; one that was there before stays as it was.
    if (created) (void)::unlink(archive.c_str());
    return status::kArchiveRefused;
  }
  FILE* stream = ::fdopen(source.fd, "rb");
  if (stream == nullptr) {
    ::zip_discard(za);
    why = "cannot read " + file.string();
    return status::kFileUnreadable;
  }
  source.fd = -1;  // the stream owns it now
  // From offset 0 to the end of the file (-1). On success the source owns the stream and closes
  // it.
  zip_source_t* src = ::zip_source_filep(za, stream, 0, -1);
  if (src == nullptr) {
    std::fclose(stream);
    // The text belongs to za, so it's copied before the discard frees it.
    why = ::zip_strerror(za);
    ::zip_discard(za);
    return status::kWriteFailed;
  }
  // Two files of the same name from different folders share one entry: after a/x.rlg and b/x.rlg
  // only the second is left.
  const std::string name = file.filename().string();
  const zip_int64_t index = ::zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
  // The archive takes the source over only when the add succeeds; on failure it must be freed
  // here.
  if (index < 0) {
    ::zip_source_free(src);
    why = ::zip_strerror(za);
    ::zip_discard(za);
    return status::kWriteFailed;
  }
  (void)::zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                   static_cast<zip_uint32_t>(level));
  // The file is read, deflated and written only now, so read and disk errors show up here. A
  // failed close leaves za open, hence the discard.
  if (::zip_close(za) != 0) {
    why = ::zip_strerror(za);
    ::zip_discard(za);
    return status::kWriteFailed;
  }
  // libzip's rename keeps no mode of the old file: the archive stays private.
  (void)::chmod(archive.c_str(), 0600);
  return status::kAdded;
}

std::vector<std::uint8_t> MakeDZipBlock(std::string_view archive, std::string_view file) {
  // Zero-filled, so a word not set below reads as 0.
  std::vector<std::uint8_t> block(kDZipBlockSize, 0);
  PutDZipWord(block, 0, kDZipBlockSize);
  PutDZipWord(block, 1, 4);
  // Word 10 is the level that RunDZipBlock reads.
  PutDZipWord(block, 10, 9);
  PutDZipWord(block, 11, 1);
  PutDZipWord(block, 18, 1);
  PutDZipWord(block, 19, 1);
  // The texts go behind the words, and later appends don't move earlier ones, so the offsets stay
  // valid.
  const std::uint32_t archiveText = AppendDZipText(block, archive);
  const std::uint32_t fileText = AppendDZipText(block, "\"" + std::string(file) + "\"");
  const std::uint32_t emptyText = AppendDZipText(block, "");
  PutDZipWord(block, 2, archiveText);
  PutDZipWord(block, 3, fileText);
  PutDZipWord(block, 22, emptyText);
  return block;
}

std::uint32_t DZipWord(const std::uint8_t* block, std::size_t size, int word) {
  // The whole word must fit: with 100 bytes word 24 is the last one readable, and word 25, which
  // needs 104, gives 0. Size 0 skips this check.
  if (word < 0 || word >= kDZipWords || (size != 0 && static_cast<std::size_t>(word) * 4 + 4 > size)) return 0;
  std::uint32_t value = 0;
  // The byte is widened before the shift, as a byte of 0x80 or more shifted by 24 would not fit a
  // signed int.
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(block[static_cast<std::size_t>(word) * 4 + i]) << (8 * i);
  return value;
}

int RunDZipBlock(const std::uint8_t* block, std::size_t size) {
  // The order matters: null and short blocks are turned away before word 0 is read.
  if (block == nullptr || (size != 0 && size < kDZipBlockSize) || DZipWord(block, size, 0) != kDZipBlockSize)
    return status::kBadBlock;
  std::string archive;
  std::string quoted;
  if (!DZipText(block, size, DZipWord(block, size, 2), archive) ||
      !DZipText(block, size, DZipWord(block, size, 3), quoted))
    return status::kBadBlock;
  // The item is one path in double quotes.
  if (quoted.size() < 3 || quoted.front() != '"' || quoted.back() != '"') return status::kBadBlock;
  // The size of at least 3 checked above leaves at least one character between the quotes.
  const std::string file = quoted.substr(1, quoted.size() - 2);
  // Catches a list of items: "a" "b" also starts and ends with a quote, but quotes remain inside
  // once the outer ones are off.
  if (file.find('"') != std::string::npos) return status::kBadBlock;
  // Compared while unsigned, so 0xFFFFFFFF becomes 9 and not a negative level.
  const std::uint32_t level = DZipWord(block, size, 10);
  std::string why;
  return AddFileToArchive(archive, file, static_cast<int>(level > 9 ? 9 : level), why);
}

}  // namespace plat::zip
