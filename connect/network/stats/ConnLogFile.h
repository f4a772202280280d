#pragma once
// The connections log file "NUVGPRSLog.dat": a 16-byte header ("GPLG", the
// version 0x01000000, the record count, the record size 102) followed by
// one 102-byte record per finished connection, oldest first, all
// little-endian without padding. This file owns that format.
//
// A file is taken when its signature is "GPLG" and its record size 102; the
// version is written and not checked. Reading also needs the records the
// header counts to be there. Appending trusts the header's count: bytes
// past the counted records (a record whose header update never happened)
// are cut off before the new record goes in, so a torn write loses that
// one record and never the later ones. A file shorter than its count says
// is refused.
//
// Every refusal and every read or write failure throws CFileException
// (cause kGeneric for a foreign or damaged file, kSystem with the errno
// otherwise); a refused file is left as it was.
#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/SystemTime.h"

namespace nuvgprs {

// One finished connection, zero-filled before use.
struct CONNLOGRECORD {
  static constexpr std::size_t kSize = 102;
  static constexpr std::size_t kNameBytes = 64;

  std::int16_t type = 0;  // 0 packet data, 1 GSM data, 2 CDMA, 3 wireless LAN
  plat::FileTime time = 0;  // when the record was written, UTC
  std::array<char, kNameBytes> name{};  // zero-terminated, at most 63 bytes
  std::uint32_t duration = 0;  // milliseconds
  std::uint32_t received = 0;  // bytes
  std::uint32_t sent = 0;
  std::uint32_t avgRateReceived = 0;  // bits per second
  std::uint32_t avgRateSent = 0;
  std::uint32_t bestRateReceived = 0;
  std::uint32_t bestRateSent = 0;

  // At most 63 bytes, never splitting a character of the ANSI page.
  void SetName(std::string_view text);
  [[nodiscard]] std::string Name() const { return std::string(NameView()); }
  [[nodiscard]] std::string_view NameView() const;
};

[[nodiscard]] std::array<std::uint8_t, CONNLOGRECORD::kSize> EncodeLogRecord(const CONNLOGRECORD& record);
[[nodiscard]] CONNLOGRECORD DecodeLogRecord(const std::uint8_t* bytes);

class CFileException : public std::runtime_error {
 public:
  enum Cause { kGeneric = 1, kSystem = 2 };
  CFileException(Cause cause, int osError, std::filesystem::path file, const std::string& what);
  [[nodiscard]] Cause cause() const { return cause_; }
  [[nodiscard]] int osError() const { return osError_; }
  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

 private:
  Cause cause_;
  int osError_;
  std::filesystem::path file_;
};

class CConnLogFile {
 public:
  static constexpr std::uint32_t kVersion = 0x01000000;
  static constexpr std::uint32_t kHeaderSize = 16;

  enum class Mode {
    kRead,    // an existing file, read only, others may write
    kUpdate,  // an existing file, read and write, others may not write
    kCreate,  // created or emptied, read and write, others may not write
    // An existing file as kUpdate; a missing or empty one gets the header
    // of an empty log.
    kOpenOrCreate,
  };

  CConnLogFile() = default;
  ~CConnLogFile();
  CConnLogFile(const CConnLogFile&) = delete;
  CConnLogFile& operator=(const CConnLogFile&) = delete;

  // Throws CFileException when the file cannot be opened (or, kUpdate and
  // kCreate, when another writer holds it).
  void Open(const std::filesystem::path& path, Mode mode);
  void Close();
  // Everything written reaches the disk (before a rename puts it in place).
  void Flush();
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }

  // The count of the header last read or written.
  [[nodiscard]] std::uint32_t Count() const { return count_; }
  void SetCount(std::uint32_t count) { count_ = count; }

  // The header with the member count at the start of the file.
  void WriteHeader();
  // Checks the header, cuts what follows the counted records, writes the
  // record(s) at the end and then the header with the new count; a failed
  // header write puts the count back and throws.
  void AppendRecord(const CONNLOGRECORD& record);
  void AppendRecords(const std::vector<CONNLOGRECORD>& records);
  // Checks the header and that the counted records are there; every record.
  [[nodiscard]] std::vector<CONNLOGRECORD> ReadAll();

 private:
  [[noreturn]] void Fail(CFileException::Cause cause, int osError, const std::string& what) const;
  void ReadHeaderChecked();
  void ReadExact(void* buffer, std::size_t size, std::uint64_t offset);
  void WriteExact(const void* buffer, std::size_t size, std::uint64_t offset);
  [[nodiscard]] std::uint64_t Length() const;

  int fd_ = -1;
  std::filesystem::path path_;
  std::uint32_t count_ = 0;
};

}  // namespace nuvgprs
