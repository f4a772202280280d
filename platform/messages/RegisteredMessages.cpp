/*
 * Turns a name into a message number through its line position in a shared text file.
 * RegisterWindowMessage checks and encodes the name, then asks this process's cache; on a miss,
 * Register locks the file, reads it whole and appends the name if it is new. The cache mutex is
 * held across lookup and registration, while the file lock orders the work of different processes.
 * Success resets the last error too.
 */
#include "platform/messages/RegisteredMessages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/files/UniqueFd.h"
#include "platform/messages/EndpointNames.h"
#include "platform/messages/MessagesFolder.h"

namespace plat {

namespace {

std::mutex g_cacheMutex;
// Never freed, so a call made while static objects are being destroyed still finds it. Callers
// hold g_cacheMutex.
std::unordered_map<std::string, MessageId>& Cache() {
  static auto* cache = new std::unordered_map<std::string, MessageId>;
  return *cache;
}

MessageId Failed(ErrorCode code) {
  SetLastError(code);
  return 0;
}

bool ReadAll(int fd, std::string& out) {
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The index of the line `key` in the table, or the number of lines.
// A last line without its newline (a writer that died halfway) still counts.
std::size_t FindLine(const std::string& table, const std::string& key, bool& found) {
  std::size_t index = 0;
  std::size_t pos = 0;
  found = false;
  while (pos < table.size()) {
    std::size_t end = table.find('\n', pos);
    if (end == std::string::npos) end = table.size();
    if (table.compare(pos, end - pos, key) == 0) {
      found = true;
      return index;
    }
    ++index;
    pos = end + 1;
  }
  return index;
}

MessageId Register(const std::filesystem::path& path, const std::string& key) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return Failed(ErrorFromErrno(errno));
  struct stat st {};
  // Checked on the open descriptor, so the answer is about the very file read and written below.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    return Failed(err::AccessDenied);
  }
  int rc;
  // Locked before the read, or two processes could both miss a name and take the same index.
  // Closing fd, on whichever return, releases the lock.
  while ((rc = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (rc != 0) return Failed(ErrorFromErrno(errno));

  std::string table;
  if (!ReadAll(fd.get(), table)) return Failed(ErrorFromErrno(errno));
  bool found = false;
  const std::size_t index = FindLine(table, key, found);
  if (!found) {
    if (index >= RegisteredMessages::kCapacity) return Failed(err::NotEnoughMemory);
    // Reading left the offset at the end, so the write appends. If the table's second line lacks
    // its newline, a new key has index 2, is written with a newline in front and gets 0xC002.
    const bool needsNewline = !table.empty() && table.back() != '\n';
    if (!WriteAll(fd.get(), (needsNewline ? "\n" : "") + key + "\n")) return Failed(ErrorFromErrno(errno));
  }
  SetLastError(err::Success);
  return static_cast<MessageId>(kFirstRegisteredMessage + index);
}

}  // namespace

std::string RegisteredMessages::EncodeName(std::string_view name) {
  std::string out;
  for (const char c : EndpointNames::FoldCase(name)) {
    // Unsigned, because a negative char would print as more than two hex digits.
    const auto byte = static_cast<unsigned char>(c);
    // '%' becomes %25; otherwise the names "a b" and "a%20b" would share a line and a number.
    if (byte > 0x20 && byte < 0x7F && byte != '%') {
      out += c;
      continue;
    }
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
    out += escaped;
  }
  return out;
}

MessageId RegisterWindowMessage(std::string_view name) {
  if (name.empty() || name.size() > RegisteredMessages::kMaxName) return Failed(err::InvalidParameter);
  ErrorCode e = err::Success;
  const auto root = MessagesFolder::Root(e);
  if (root.empty()) return Failed(e);
  const auto path = root / "registered-messages";
  const std::string key = RegisteredMessages::EncodeName(name);
  // Remembered per table, so a change of the runtime folder (NUV_ROOT) is seen.
  const std::string cacheKey = path.native() + '\n' + key;
  std::lock_guard lock(g_cacheMutex);
  if (const auto it = Cache().find(cacheKey); it != Cache().end()) {
    SetLastError(err::Success);
    return it->second;
  }
  const MessageId id = Register(path, key);
  // Failures are not remembered, so the next call tries the file again.
  if (id != 0) Cache().emplace(cacheKey, id);
  return id;
}

}  // namespace plat
