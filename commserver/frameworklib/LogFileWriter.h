#pragma once
// The file side of the log's file writers (FNuvCompLog, FTolviLog): one log
// file opened for appending, lines written whole, and the roll-over.
// Internal to the framework library.
//
// The file is opened without following a link and, when new, readable by
// the user only; a file that belongs to another user is not written to. Each
// line is one append, so two processes (or writers) sharing a file never mix
// their lines. Past the size limit the file is rolled over: the previous
// "<name>_<ext>" is deleted, the file takes that name and a new one starts,
// with the header line. When another process rolled the file over first,
// the writer only reopens the new file. A file that cannot be opened makes the
// writer silent; a failed delete or rename leaves the old file growing.
#include <cstdint>
#include <string>

namespace System::Diagnostics::detail {

class LogFileWriter {
 public:
  LogFileWriter(std::u16string path, std::uint64_t limit, std::string rolledSuffix);
  ~LogFileWriter();
  LogFileWriter(const LogFileWriter&) = delete;
  LogFileWriter& operator=(const LogFileWriter&) = delete;

  // Opens the file for appending; true when it is open.
  bool Open();
  [[nodiscard]] bool IsOpen() const { return m_Fd >= 0; }
  // Writes one line; answers whether the file now passes its limit.
  bool Append(const char* line, std::size_t length);
  // Formats one line (printf rules, any length) and appends it; when that
  // passes the limit, rolls the file over and writes `header` (formatted by
  // the caller) into a new file.
  void AppendLine(void (*header)(LogFileWriter&), const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Rolls the file over; true when a new file was opened by us (it wants its
  // header line).
  bool RollOver();

  [[nodiscard]] const std::u16string& Path() const { return m_Path; }
  [[nodiscard]] std::string RolledPath() const;

 private:
  void Close();

  std::u16string m_Path;  // with its extension
  std::string m_PathUtf8;
  std::uint64_t m_Limit;
  std::string m_RolledSuffix;  // "_.rlg", "_.cr_log"
  int m_Fd = -1;
};

// Copies at most `length` characters of `path` (up to its terminator) and
// appends `extension`, as the writers' constructors do.
[[nodiscard]] std::u16string WriterPath(const char16_t* path, std::uint32_t length, const char16_t* extension);
[[nodiscard]] std::u16string WriterPathFromLocal(const char* path, std::uint32_t length, const char16_t* extension);

}  // namespace System::Diagnostics::detail
