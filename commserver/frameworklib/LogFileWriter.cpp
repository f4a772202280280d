/*
 * Appends formatted log lines to a file through a raw descriptor and renames the file once it
 * passes its limit. AppendLine formats and calls Append, whose answer decides on RollOver; a true
 * result from there lets the header be written to the new file. m_Fd is the shared state, and -1
 * turns appending and rolling into no-ops. Two helpers build the path with its extension.
 */
#include "commserver/frameworklib/LogFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "commserver/frameworklib/TextUtils.h"
#include "platform/text/Unicode.h"

namespace System::Diagnostics::detail {

namespace {
constexpr std::size_t kMaxRolledChars = 1024;
}

// m_PathUtf8 is built from m_Path, since path has already been moved from; this relies on m_Path
// being declared first.
LogFileWriter::LogFileWriter(std::u16string path, std::uint64_t limit, std::string rolledSuffix)
    : m_Path(std::move(path)),
      m_PathUtf8(plat::WideToUtf8(m_Path)),
      m_Limit(limit),
      m_RolledSuffix(std::move(rolledSuffix)) {}

LogFileWriter::~LogFileWriter() { Close(); }

bool LogFileWriter::Open() {
  Close();
  if (m_PathUtf8.empty()) return false;
  const int fd = ::open(m_PathUtf8.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The checks use the descriptor, not the name, so they apply to the very file that was opened. A
  // device or pipe is refused as well.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return false;
  }
  m_Fd = fd;
  return true;
}

void LogFileWriter::Close() {
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
}

bool LogFileWriter::Append(const char* line, std::size_t length) {
  if (m_Fd < 0) return false;
  // One write per line: O_APPEND puts it whole at the end, also against
  // another process writing the same file.
  while (length > 0) {
    const ssize_t put = ::write(m_Fd, line, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    line += put;
    length -= static_cast<std::size_t>(put);
  }
  // After an appending write the position is the end of the file, so it stands for the size, other
  // writers' lines included. With a limit of 1000, position 1000 answers false and 1001 true.
  const off_t position = ::lseek(m_Fd, 0, SEEK_CUR);
  return position > 0 && static_cast<std::uint64_t>(position) > m_Limit;
}

void LogFileWriter::AppendLine(void (*header)(LogFileWriter&), const char* format, ...) {
  if (m_Fd < 0) return;
  char small[1536];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  bool full;
  if (static_cast<std::size_t>(n) < sizeof small) {
    full = Append(small, static_cast<std::size_t>(n));
  } else {
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    // The first vsnprintf used up args, so it is started again. A text of 1536 characters already
    // comes here, because the terminator needs a byte too.
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    full = Append(big.data(), static_cast<std::size_t>(n));
  }
  if (full && RollOver() && header) header(*this);
}

std::string LogFileWriter::RolledPath() const {
  std::u16string rolled = m_Path;
  const std::size_t slash = rolled.find_last_of(u"/\\");
  const std::size_t dot = rolled.find_last_of(u'.');
  // Only a dot after the last separator starts an extension. With suffix "_.rlg", "/a/x.log"
  // becomes "/a/x_.rlg", while "/a.d/log" keeps its directory and becomes "/a.d/log_.rlg".
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) rolled.erase(dot);
  rolled += plat::Utf8ToWide(m_RolledSuffix);
  if (rolled.size() > kMaxRolledChars) rolled.resize(kMaxRolledChars);
  return plat::WideToUtf8(rolled);
}

bool LogFileWriter::RollOver() {
  if (m_Fd < 0) return false;
  struct stat mine {};
  struct stat named {};
  // Device and inode tell whether the path still names the file held open. Without this test a
  // second writer would roll over the fresh file of the first.
  const bool stillOurs = ::fstat(m_Fd, &mine) == 0 && ::lstat(m_PathUtf8.c_str(), &named) == 0 &&
                         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
  Close();
  if (!stillOurs) {
    // Another writer of this file rolled it over already: follow it.
    (void)Open();
    return false;
  }
  const std::string rolled = RolledPath();
  (void)::unlink(rolled.c_str());
  (void)::rename(m_PathUtf8.c_str(), rolled.c_str());
  return Open();
}

std::u16string WriterPath(const char16_t* path, std::uint32_t length, const char16_t* extension) {
  if (path == nullptr || length == 0) return {};
  std::u16string result;
  result.reserve(length + 16);
  for (std::uint32_t i = 0; i < length && path[i] != u'\0'; ++i) result.push_back(path[i]);
  result += extension;
  return result;
}

std::u16string WriterPathFromLocal(const char* path, std::uint32_t length, const char16_t* extension) {
  if (path == nullptr || length == 0) return {};
  char16_t* wide = nullptr;
  const unsigned units =
      Text::CTextUtils::ConvertLOCALCPtoWCHAR_NF(path, static_cast<unsigned>(::strnlen(path, length)), wide);
  if (wide == nullptr) return {};
  std::u16string result = WriterPath(wide, units, extension);
  delete[] wide;
  return result;
}

}  // namespace System::Diagnostics::detail
