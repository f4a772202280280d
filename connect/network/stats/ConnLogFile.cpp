/*
 * Reads and writes the connections log through a POSIX descriptor, converting records to and from
 * their fixed byte layout. Open takes the writer's lock, and appending or reading then starts by
 * checking the header, which supplies the record count and so the offset where the counted data
 * ends. Records are written before the header that counts them, so an interrupted append leaves
 * the old count in force. Failures of these steps go through Fail, which throws with the path
 * added, and the destructor closes the descriptor.
 */
#include "connect/network/stats/ConnLogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text/AnsiLimits.h"

namespace nuvgprs {
namespace {

constexpr char kLogSignature[4] = {'G', 'P', 'L', 'G'};

// Bytes are stored one by one, so the file is the same whatever the machine's byte order: 0x1234
// becomes 34 12.
void PutLogU16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutLogU32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLogU64(std::uint8_t* at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Each byte is widened before its shift; a plain int could not hold a high byte of 0x80 or more
// shifted by 24.
std::uint32_t GetLogU32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}
std::uint64_t GetLogU64(const std::uint8_t* at) {
  return static_cast<std::uint64_t>(GetLogU32(at)) | static_cast<std::uint64_t>(GetLogU32(at + 4)) << 32;
}

}  // namespace

void CONNLOGRECORD::SetName(std::string_view text) {
  // Clears what a longer earlier name would leave behind, and supplies the final zero byte, since
  // at most 63 bytes are copied over it.
  name.fill('\0');
  const std::string cut = plat::CutAnsiBytes(text, kNameBytes - 1);
  std::memcpy(name.data(), cut.data(), cut.size());
}

// The bounded search stays inside the array even if no zero byte is there. The view points into
// this record and must not outlive it.
std::string_view CONNLOGRECORD::NameView() const { return {name.data(), strnlen(name.data(), kNameBytes - 1)}; }

// The offsets are the running sum of the field sizes: 2 for the type, 8 for the time and 64 for
// the name give 74, and seven 4-byte numbers end at 102. DecodeLogRecord must use the same
// offsets. The buffer starts zeroed, so the name's unused tail is zero too.
std::array<std::uint8_t, CONNLOGRECORD::kSize> EncodeLogRecord(const CONNLOGRECORD& r) {
  std::array<std::uint8_t, CONNLOGRECORD::kSize> out{};
  PutLogU16(&out[0], static_cast<std::uint16_t>(r.type));
  PutLogU64(&out[2], r.time);
  // The stored name always ends with a zero byte.
  std::memcpy(&out[10], r.name.data(), strnlen(r.name.data(), CONNLOGRECORD::kNameBytes - 1));
  PutLogU32(&out[74], r.duration);
  PutLogU32(&out[78], r.received);
  PutLogU32(&out[82], r.sent);
  PutLogU32(&out[86], r.avgRateReceived);
  PutLogU32(&out[90], r.avgRateSent);
  PutLogU32(&out[94], r.bestRateReceived);
  PutLogU32(&out[98], r.bestRateSent);
  return out;
}

// The caller must supply 102 readable bytes; no length is checked here.
CONNLOGRECORD DecodeLogRecord(const std::uint8_t* in) {
  CONNLOGRECORD r;
  // Going through the unsigned 16-bit type keeps the sign of the stored value: FF FF reads back as
  // -1.
  r.type = static_cast<std::int16_t>(static_cast<std::uint16_t>(in[0] | in[1] << 8));
  r.time = GetLogU64(in + 2);
  // A name without its zero byte is cut at 63.
  std::memcpy(r.name.data(), in + 10, CONNLOGRECORD::kNameBytes - 1);
  r.duration = GetLogU32(in + 74);
  r.received = GetLogU32(in + 78);
  r.sent = GetLogU32(in + 82);
  r.avgRateReceived = GetLogU32(in + 86);
  r.avgRateSent = GetLogU32(in + 90);
  r.bestRateReceived = GetLogU32(in + 94);
  r.bestRateSent = GetLogU32(in + 98);
  return r;
}

CFileException::CFileException(Cause cause, int osError, std::filesystem::path file, const std::string& what)
    : std::runtime_error(what), cause_(cause), osError_(osError), file_(std::move(file)) {}

CConnLogFile::~CConnLogFile() { Close(); }

void CConnLogFile::Fail(CFileException::Cause cause, int osError, const std::string& what) const {
  throw CFileException(cause, osError, path_, what + ": " + path_.string());
}

void CConnLogFile::Open(const std::filesystem::path& path, Mode mode) {
  Close();
  // Set before the open, so that a failure names the new file and not the previous one.
  path_ = path;
  count_ = 0;
  // A program started from this process does not inherit the descriptor, which would otherwise
  // keep the lock alive after Close.
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead: flags |= O_RDONLY; break;
    case Mode::kUpdate: flags |= O_RDWR; break;
    case Mode::kCreate:
    // O_TRUNC is left out on purpose: it would empty the file before the lock is held.
    case Mode::kOpenOrCreate: flags |= O_RDWR | O_CREAT; break;
  }
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) Fail(CFileException::kSystem, errno, "cannot open the connections log");
  // Does not wait: a second writer fails at once. The lock is advisory and readers take none, so
  // it holds off just those programs that ask for it too.
  if (mode != Mode::kRead && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because close may change errno. The member descriptor is still -1, so the object
    // stays closed after the throw.
    const int error = errno;
    ::close(fd);
    Fail(CFileException::kSystem, error, "the connections log is being written by another program");
  }
  // Emptied only once the lock is ours, so another writer's file is never cut.
  if (mode == Mode::kCreate && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    Fail(CFileException::kSystem, error, "cannot empty the connections log");
  }
  fd_ = fd;
  // Only an empty file (just created, or left by a start that wrote
  // nothing) gets a fresh header; a short one is somebody's bytes and the
  // append refuses it untouched.
  if (mode == Mode::kOpenOrCreate && Length() == 0) WriteHeader();
}

// May be called repeatedly. Closing the descriptor also gives up the writer's lock.
void CConnLogFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void CConnLogFile::Flush() {
  if (fd_ >= 0 && ::fsync(fd_) != 0) Fail(CFileException::kSystem, errno, "cannot write the connections log");
}

// Loops because pread may return fewer bytes than asked for; an interrupted call is repeated.
// Reaching the end of the file early is reported as a damaged file, without an errno.
void CConnLogFile::ReadExact(void* buffer, std::size_t size, std::uint64_t offset) {
  auto* at = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(fd_, at, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(CFileException::kSystem, errno, "cannot read the connections log");
    if (n == 0) Fail(CFileException::kGeneric, 0, "the connections log ends early");
    at += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

void CConnLogFile::WriteExact(const void* buffer, std::size_t size, std::uint64_t offset) {
  const auto* at = static_cast<const std::uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, at, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // A write that stores nothing without an error is reported as a full disk, as the loop would
    // otherwise never end.
    if (n <= 0) Fail(CFileException::kSystem, n < 0 ? errno : ENOSPC, "cannot write the connections log");
    at += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

std::uint64_t CConnLogFile::Length() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail(CFileException::kSystem, errno, "cannot read the connections log's size");
  return static_cast<std::uint64_t>(st.st_size);
}

// After Open with kCreate the file has no header until this is called; an append before that fails
// as a file that ends early.
void CConnLogFile::WriteHeader() {
  if (fd_ < 0) Fail(CFileException::kGeneric, 0, "the connections log is not open");
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, kLogSignature, 4);
  // The version's bytes are 00 00 00 01.
  header[4] = 0;
  header[5] = 0;
  header[6] = 0;
  header[7] = 1;
  // For three records, bytes 8 to 11 are 03 00 00 00 and bytes 12 to 15 are 66 00 00 00, which is
  // 102.
  PutLogU32(header + 8, count_);
  PutLogU32(header + 12, static_cast<std::uint32_t>(CONNLOGRECORD::kSize));
  WriteExact(header, sizeof header, 0);
}

void CConnLogFile::ReadHeaderChecked() {
  if (fd_ < 0) Fail(CFileException::kGeneric, 0, "the connections log is not open");
  std::uint8_t header[kHeaderSize];
  ReadExact(header, sizeof header, 0);
  if (std::memcmp(header, kLogSignature, 4) != 0) Fail(CFileException::kGeneric, 0, "not a connections log");
  if (GetLogU32(header + 12) != CONNLOGRECORD::kSize) {
    Fail(CFileException::kGeneric, 0, "the connections log has records of another size");
  }
  // Taken over only after both checks, so a refused file leaves the member count as it was.
  count_ = GetLogU32(header + 8);
}

void CConnLogFile::AppendRecord(const CONNLOGRECORD& record) { AppendRecords({record}); }

void CConnLogFile::AppendRecords(const std::vector<CONNLOGRECORD>& records) {
  ReadHeaderChecked();
  // Computed in 64 bits, as a large count times 102 would overflow 32. With a count of 2 the
  // counted data ends at 16 + 204 = 220; a file of 270 bytes is cut by 50, and the next record
  // goes in at 220.
  const std::uint64_t counted = kHeaderSize + static_cast<std::uint64_t>(count_) * CONNLOGRECORD::kSize;
  const std::uint64_t length = Length();
  if (length < counted) Fail(CFileException::kGeneric, 0, "the connections log is shorter than its header says");
  // Compared by subtraction, so the test itself cannot overflow.
  if (records.size() > 0xFFFFFFFFu - count_) Fail(CFileException::kGeneric, 0, "the connections log is full");
  // What follows the counted records was never counted: a record whose
  // header update failed. The header is what readers trust.
  if (length > counted && ::ftruncate(fd_, static_cast<off_t>(counted)) != 0) {
    Fail(CFileException::kSystem, errno, "cannot cut the connections log");
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(records.size() * CONNLOGRECORD::kSize);
  for (const CONNLOGRECORD& r : records) {
    const auto encoded = EncodeLogRecord(r);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  // Goes before the header: if this write fails, the header on disk still gives the old count and
  // the next append cuts the remains.
  WriteExact(bytes.data(), bytes.size(), counted);
  const std::uint32_t before = count_;
  count_ += static_cast<std::uint32_t>(records.size());
  try {
    WriteHeader();
  } catch (...) {
    // Keeps Count() in step with the last header known to be written.
    count_ = before;
    throw;
  }
}

std::vector<CONNLOGRECORD> CConnLogFile::ReadAll() {
  ReadHeaderChecked();
  const std::uint64_t counted = kHeaderSize + static_cast<std::uint64_t>(count_) * CONNLOGRECORD::kSize;
  // The count is outside input: the records must be there before any
  // memory is taken for them.
  if (Length() < counted) Fail(CFileException::kGeneric, 0, "the connections log is shorter than its header says");
  // A count of 3 gives 306 bytes. An empty log skips the read and returns an empty vector.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(counted - kHeaderSize));
  if (!bytes.empty()) ReadExact(bytes.data(), bytes.size(), kHeaderSize);
  std::vector<CONNLOGRECORD> records;
  records.reserve(count_);
  for (std::size_t at = 0; at < bytes.size(); at += CONNLOGRECORD::kSize) records.push_back(DecodeLogRecord(&bytes[at]));
  return records;
}

}  // namespace nuvgprs
