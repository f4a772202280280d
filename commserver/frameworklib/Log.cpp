/*
 * Filters messages by severity and category and hands those that pass to a linked list of output
 * procedures. The first Init sets the masks, empties the list and creates the lock; the last
 * Terminate frees the list and takes the lock away. Put tests the mask first, then walks the list
 * under the lock, which the registration calls also take, so the list does not change under
 * another thread's walk. The severity setters reduce to one function that keeps the four masks
 * consistent.
 */
#include "commserver/frameworklib/Log.h"

#include <cstring>
#include <string>

#include "commserver/frameworklib/Debug.h"
#include "commserver/frameworklib/LogTime.h"
#include "commserver/frameworklib/Monitor.h"
#include "commserver/frameworklib/TextUtils.h"
#include "platform/core/DebugOutput.h"
#include "platform/sync/ThreadId.h"
#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"

namespace System::Diagnostics {

// One output procedure in the list. The pair of proc and user identifies it, so one procedure can
// serve several streams.
struct FLog::Registration {
  LogProc proc;
  void* user;
  Registration* next;
};

// All zero until the first Init, so Enabled answers false and Put returns at once.
std::uint64_t FLog::s_Mask[4] = {0, 0, 0, 0};
FLog::Registration* FLog::s_Registrations = nullptr;
Threading::CMonitor* FLog::s_Lock = nullptr;
int FLog::s_InitCount = 0;
std::uint64_t FLog::s_LastCategory = 0;
// -1 means that no message has been put out yet; 0 would read as an error.
std::int32_t FLog::s_LastSeverity = -1;

namespace {

constexpr std::uint64_t kAllCategories = ~std::uint64_t{0};

const char* OrEmpty(const char* text) { return text ? text : ""; }

const char* PrintTag(std::uint32_t severity) {
  static const char* const kTags[4] = {"EEEE", "WWWW", "----", "    "};
  return kTags[severity & 3];
}

// The line of PrintProc and OutputDebugProc; cut to the buffer, always
// terminated.
void FormatPrintLine(char* buffer, std::size_t size, std::uint32_t severity, const char* component,
                     std::uint32_t threadId, std::int32_t time, const char* file, const char* message) {
  const plat::SystemTime t = detail::LocalTimeOf(time);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02u %02u %02u:%02u:%02u", t.month, t.day, t.hour, t.minute, t.second);
  // Severity 0 from thread 31 gives a line starting "EEEE>[1F] ", followed by the month, day and
  // time stamp, then component, file and message.
  std::snprintf(buffer, size, "%s>[%X] %s> [%s] %s %s\n", PrintTag(severity), threadId, stamp, OrEmpty(component),
                OrEmpty(file), OrEmpty(message));
}

}  // namespace

void FLog::Init() {
  // A nested Init only counts, so the masks and procedures set up since the first one stay as they
  // are.
  if (s_InitCount++ > 0) return;
  s_Mask[0] = kAllCategories;
  s_Mask[1] = kAllCategories;
  s_Mask[2] = kAllCategories;
  s_Mask[3] = 0;
  // Procedures registered before the first Init are dropped here, so register them after it.
  while (s_Registrations) {
    Registration* r = s_Registrations;
    s_Registrations = r->next;
    delete r;
  }
  s_LastCategory = 0;
  s_LastSeverity = -1;
  s_Lock = new Threading::CMonitor();
}

void FLog::Terminate() {
  // An unmatched Terminate is reported and leaves the count at zero, so the next Init still does
  // its full work.
  if (s_InitCount <= 0) {
    CDebug::Assert(true, "s_InitCount > 0", __FILE__, __LINE__);
    return;
  }
  if (--s_InitCount > 0) return;
  // Reported while the outputs are still there to receive it.
  if (s_Lock->LockCount() != 0) CDebug::Assert(true, "m_LockCount == 0", __FILE__, __LINE__);
  if (s_Lock->m_Thread.load() != 0) CDebug::Assert(true, "m_Thread == 0", __FILE__, __LINE__);
  while (s_Registrations) {
    Registration* r = s_Registrations;
    s_Registrations = r->next;
    delete r;
  }
  // The masks keep their bits after the last Terminate, so Enabled can still answer true. It is
  // the null s_Lock that makes a later Put return without output, and it is cleared before the
  // monitor is deleted.
  Threading::CMonitor* lock = s_Lock;
  s_Lock = nullptr;
  if (lock->LockCount() == 0) delete lock;  // one still held is left to its holder
}

// Tests from verbose downwards and answers the highest level at which some bit of the category is
// on. For a category of several bits, one verbose bit is enough to give 3.
std::uint32_t FLog::GetSeverityLevel(std::uint64_t category) {
  if (s_Mask[3] & category) return 3;
  if (s_Mask[2] & category) return 2;
  return 1;
}

std::uint32_t FLog::SetSeverityLevel(std::uint64_t category, std::uint32_t level) {
  const std::uint32_t previous = GetSeverityLevel(category);
  if (category == 0) return previous;
  if (level > 3) level = 3;
  // Levels are cumulative: a category passes at its level and at the more severe ones. Level 1 for
  // category 0x10 sets that bit in masks 0 and 1 and clears it in masks 2 and 3.
  for (std::uint32_t s = 0; s < 4; ++s) {
    if (s <= level) s_Mask[s] |= category;
    else s_Mask[s] &= ~category;
  }
  return previous;
}

void FLog::SetSeverityLevel(const char* text) {
  if (text == nullptr) return;
  // The position of a letter is its category bit. "ew-v" sets bit 0 to error, bit 1 to warning and
  // bit 3 to verbose, and leaves bit 2 and those past the end alone.
  for (unsigned bit = 0; bit < 64 && text[bit] != '\0'; ++bit) {
    const std::uint64_t category = std::uint64_t{1} << bit;
    // ASCII letters only: the C library's tolower follows the process
    // locale, and under a Turkish one "I" would not read as "i".
    const char c = text[bit];
    switch (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) {
      case 'e': SetSeverityLevel(category, 0); break;
      case 'w': SetSeverityLevel(category, 1); break;
      case 'i': SetSeverityLevel(category, 2); break;
      case 'v': SetSeverityLevel(category, 3); break;
      default: break;
    }
  }
}

void FLog::SetSeverityLevel(const char16_t* text) {
  if (text == nullptr) return;
  // One letter per category bit: a unit left out of the conversion would
  // move every later letter to another category, so an ill-formed text (a
  // lone surrogate) is refused whole.
  std::size_t length = 0;
  for (; text[length] != u'\0'; length += plat::DecodeUtf16At(text, length).length) {
    if (!plat::DecodeUtf16At(text, length).valid) {
      // The function returns nothing, so the last error is the caller's only sign that the text
      // was refused; the masks are unchanged.
      plat::SetLastError(plat::kErrorNoUnicodeTranslation);
      return;
    }
  }
  char* utf8 = nullptr;
  (void)Text::CTextUtils::ConvertCchWCHARtoUTF8_NF(text, static_cast<unsigned>(length), utf8);
  if (utf8 == nullptr) return;
  SetSeverityLevel(utf8);
  delete[] utf8;
}

void FLog::GetSeverityLevel(char* buffer) {
  if (buffer == nullptr) return;
  static const char kLetters[4] = {'E', 'W', 'I', 'V'};
  for (unsigned bit = 0; bit < 64; ++bit) buffer[bit] = kLetters[GetSeverityLevel(std::uint64_t{1} << bit)];
  buffer[64] = '\0';
}

void FLog::RegisterProc(LogProc proc, void* user) {
  Threading::CMonitor* lock = s_Lock;
  if (lock) lock->Lock();
  // Duplicates are not looked for: a pair registered twice receives each message twice and takes
  // two UnregisterProc calls to remove. The lock is null before Init, and the entry is then added
  // without it.
  s_Registrations = new Registration{proc, user, s_Registrations};
  if (lock) lock->Unlock();
}

bool FLog::UnregisterProc(LogProc proc, void* user) {
  Threading::CMonitor* lock = s_Lock;
  if (lock) lock->Lock();
  bool found = false;
  // link is the address of the pointer that leads to the node, so the head and a later node are
  // unlinked in the same way. Only the newest match goes, and both proc and user must be equal.
  for (Registration** link = &s_Registrations; *link != nullptr; link = &(*link)->next) {
    if ((*link)->proc == proc && (*link)->user == user) {
      Registration* gone = *link;
      *link = gone->next;
      delete gone;
      found = true;
      break;
    }
  }
  if (lock) lock->Unlock();
  return found;
}

std::uint32_t FLog::RegisteredProcCount() {
  Threading::CMonitor* lock = s_Lock;
  if (lock) lock->Lock();
  std::uint32_t count = 0;
  for (Registration* r = s_Registrations; r != nullptr; r = r->next) ++count;
  if (lock) lock->Unlock();
  return count;
}

void FLog::Put(std::uint32_t severity, std::uint64_t category, const char* component, const char* file,
               const char* message) {
  if (!Enabled(severity, category)) return;
  Threading::CMonitor* lock = s_Lock;
  if (lock == nullptr) return;
  lock->LockInSlices(true);
  // Thread and time are taken once, after the lock is held, so the procedures all see the same
  // values. The time is that of the message's turn, not of its wait for the lock.
  const std::uint32_t threadId = plat::CurrentThreadId();
  const std::int32_t time = detail::NowUnixSeconds();
  for (Registration* r = s_Registrations; r != nullptr; r = r->next) {
    r->proc(r->user, severity, category, OrEmpty(component), threadId, time, OrEmpty(file), OrEmpty(message));
  }
  // Set after the procedures have run: if one of them calls Put itself, the outer message is still
  // the one recorded last.
  s_LastCategory = category;
  s_LastSeverity = static_cast<std::int32_t>(severity);
  lock->Unlock();
}

void FLog::PrintProc(void* user, std::uint32_t severity, std::uint64_t, const char* component,
                     std::uint32_t threadId, std::int32_t time, const char* file, const char* message) {
  auto* stream = static_cast<std::FILE*>(user);
  if (stream == nullptr) return;
  const plat::SystemTime t = detail::LocalTimeOf(time);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02u %02u %02u:%02u:%02u", t.month, t.day, t.hour, t.minute, t.second);
  std::fprintf(stream, "%s>[%X] %s> [%s] %s %s\n", PrintTag(severity), threadId, stamp, OrEmpty(component),
               OrEmpty(file), OrEmpty(message));
  // Flushed line by line, so the text has left the stream's buffer even if the process ends
  // abruptly afterwards.
  std::fflush(stream);
}

void FLog::OutputDebugProc(void*, std::uint32_t severity, std::uint64_t, const char* component,
                           std::uint32_t threadId, std::int32_t time, const char* file, const char* message) {
  // A longer line is cut to 1279 characters plus the terminator, and its line break is lost with
  // the cut.
  char line[1280];
  FormatPrintLine(line, sizeof line, severity, component, threadId, time, file, message);
  plat::OutputDebugText(line);
}

bool FLog::IsWin98() { return false; }
bool FLog::IsWinME() { return false; }

std::uint64_t FLog::LastCategory() { return s_LastCategory; }
std::int32_t FLog::LastSeverity() { return s_LastSeverity; }

}  // namespace System::Diagnostics
