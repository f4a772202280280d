/*
 * Works with a phone's object store over AT commands: it lists, counts, reads, writes and deletes
 * objects and can read just the changes since the last sync. The public operations build a
 * command, and ReadTransfer, ReadListing or ExecuteObjectCommand sends it, repeats it when that
 * helps and judges the answer with the readers in objectstore. Results share one scheme: 1 is
 * success, 2 an argument or answer that cannot be used, 0 no usable answer, and other values come
 * from CheckResult. The change log is kept between calls, and sync anchors in the registry decide
 * whether it can be used.
 */
#include "phonemanager/access/models/ObjectStoreCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/device/DeviceResults.h"
#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/access/info/ChannelTimeoutScope.h"
#include "phonemanager/data/changes/ObjectChangeList.h"
#include "platform/clock/Clock.h"
#include "platform/text/CaseMapping.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kPiece = 1026;             // bytes of one read
constexpr std::size_t kMaxHeadBytes = 4096;        // before a transfer's size line
constexpr std::size_t kMaxLineBytes = 4096;        // one listing line
constexpr std::uint32_t kReadTimeoutMs = 6000;
// The largest time-out the channel can keep, since it holds 16 bits. A listing may be long in
// coming, so it gets the full range.
constexpr std::uint32_t kListTimeoutMs = 65535;
constexpr std::uint32_t kCountTimeoutMs = 5000;
constexpr std::uint32_t kDeleteTimeoutMs = 25000;
constexpr std::uint32_t kProbeTimeoutMs = 5000;
constexpr std::string_view kConnect = "CONNECT\r\n";
constexpr std::string_view kNoCarrier = "NO CARRIER";
constexpr std::string_view kAllAnchor = "00000000000000000000";

bool IsBusy(int result) { return devresult::ErrorNumberOf(result) == CObjectStoreCommands::kErrorBusy; }

// Profile 3, for example, lives in the key Profile_3 below the application's key. Readers and
// writers of the anchors build the path here, so that they meet in the same place.
std::string ProfileKeyPath(int profileNumber) {
  return std::string(CPhoneProfile::kApplicationKey) + "\\" + plat::Format("Profile_%d", profileNumber);
}

std::string AleaName(int category) { return plat::Format("ALEA_%d", category); }

bool IsCategory(int category) { return category >= 0 && category < CObjectStore::kCategoryCount; }

// Indexes the name table without a check, so a category from outside has to pass IsCategory first.
// Several callers give data() to a %s, so each name must also end in a zero byte.
std::string_view CategoryText(int category) { return CObjectStore::kCategoryNames[category]; }

// `text` starts with the first `part.size()` bytes of `whole`, or with all of it.
bool StartsAsPrefix(std::string_view text, std::string_view whole) {
  // An empty text matches, and so does a text longer than the whole that begins with it. "CONN"
  // against "CONNECT\r\n" compares four bytes and matches, which is how a half-received word is
  // told from a wrong one.
  const std::size_t n = std::min(text.size(), whole.size());
  return text.substr(0, n) == whole.substr(0, n);
}

// The values behind "<name>:" of a line, blanks in front dropped.
std::string_view ValuesBehind(std::string_view line, std::size_t colon) {
  // Callers pass the index of the prefix's last character, which must be the colon: for "+KPSR:
  // 120" that is 5, and the result is "120".
  std::string_view values = line.substr(colon + 1);
  while (!values.empty() && values.front() == ' ') values.remove_prefix(1);
  return values;
}

std::string Copy(std::string_view text, std::size_t max) { return std::string(text.substr(0, max)); }

// Transfers, listings and the write's answers are judged after every read
// and end at a mark of their own (NO CARRIER, the final result): while they
// are read, a read hands over what came at once. Left to the line's
// silence, every object would cost the read interval after its last byte.
class ReadsEndWithData : public ScopedReadsEndWithData {
 public:
  explicit ReadsEndWithData(CATChannel& channel) : ScopedReadsEndWithData(channel.transport()) {}
};

}  // namespace

// Without the stored anchor AnchorDiffers reports a difference, so the next ReadObjects for this
// profile and category reads everything. The answer is 1 only if a value was there and is now
// gone; a missing key or value or a negative profile gives 0.
int DeleteProfileAlea(int profileNumber, int category) {
  const plat::RegKey app = plat::RegKey::Open(plat::HKeyCurrentUser, CPhoneProfile::kApplicationKey);
  if (!app || profileNumber < 0) return 0;
  plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, ProfileKeyPath(profileNumber), plat::regaccess::AllAccess);
  if (!key || !key.HasValue(AleaName(category))) return 0;
  return key.DeleteValue(AleaName(category)) == plat::err::Success ? 1 : 0;
}

// --- pure readers -------------------------------------------------------------

namespace objectstore {

// The fields go in as plain binary numbers, so hour 14 shows as 0e in the text form. The last four
// bytes stay zero. Resolution is one second: two anchors made within the same second are equal.
Anchor MakeAnchor(const plat::SystemTime& utc) {
  return Anchor{static_cast<std::uint8_t>(utc.year % 100), static_cast<std::uint8_t>(utc.month),
                static_cast<std::uint8_t>(utc.day),        static_cast<std::uint8_t>(utc.hour),
                static_cast<std::uint8_t>(utc.minute),     static_cast<std::uint8_t>(utc.second),
                0, 0, 0, 0};
}

// Ten bytes become twenty lower-case hex digits. The two-digit padding keeps each byte at a fixed
// place, and the buffer holds two digits and the closing zero.
std::string AnchorText(const Anchor& anchor) {
  std::string text;
  char digits[3];
  for (std::uint8_t byte : anchor) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

// Judges the whole answer received so far and keeps nothing between calls, so the caller appends
// and asks again. The expected shape is a line with the prefix and a size, CONNECT, exactly that
// many bytes, then NO CARRIER. Anything in front of the prefix, such as an echo, is skipped.
Transfer ParseTransfer(std::string_view text, std::string_view prefix, std::uint64_t maxSize) {
  Transfer t;
  const std::size_t at = text.find(prefix);
  if (at == std::string_view::npos) {
    t.status = Transfer::kNoTransfer;
    return t;
  }
  const std::size_t lineEnd = text.find("\r\n", at);
  if (lineEnd == std::string_view::npos) {
    // The line with the size has not ended yet. Up to 4096 bytes count from the prefix on as still
    // coming; beyond that the answer is refused, so a line that never ends cannot fill memory.
    t.status = text.size() - at > kMaxHeadBytes ? Transfer::kRefused : Transfer::kIncomplete;
    return t;
  }
  // The size: the first value of the line, a decimal number.
  std::string_view values = ValuesBehind(text.substr(at, lineEnd - at), prefix.size() - 1);
  std::size_t digits = 0;
  while (digits < values.size() && values[digits] >= '0' && values[digits] <= '9') ++digits;
  // Twelve digits at most keep the number well inside 64 bits. A comma, a blank or the end must
  // follow it: "120,5" gives 120, while "120x" is refused rather than read as 120.
  if (digits == 0 || digits > 12 || (digits < values.size() && values[digits] != ',' && values[digits] != ' ')) {
    t.status = Transfer::kRefused;
    return t;
  }
  t.size = std::strtoull(std::string(values.substr(0, digits)).c_str(), nullptr, 10);
  if (t.size == 0) {
    t.status = Transfer::kEmpty;
    return t;
  }
  // The announced size is checked before the data is awaited, so an oversized transfer is given up
  // at its first line.
  if (t.size > maxSize) {
    t.status = Transfer::kRefused;
    return t;
  }
  // CONNECT, after any empty lines.
  std::string_view rest = text.substr(lineEnd + 2);
  while (rest.substr(0, 2) == "\r\n") rest.remove_prefix(2);
  // Fewer than nine bytes cannot hold the whole CONNECT line. "CONN" or a lone carriage return may
  // still grow into it; "ERROR" cannot, and is left to the caller to read as a result.
  if (rest.size() < kConnect.size()) {
    t.status = StartsAsPrefix(rest, kConnect) || rest == "\r" ? Transfer::kIncomplete : Transfer::kNoTransfer;
    return t;
  }
  if (rest.substr(0, kConnect.size()) != kConnect) {
    t.status = Transfer::kNoTransfer;
    return t;
  }
  rest.remove_prefix(kConnect.size());
  // The size is already filled in here although the status is not complete; ReadTransfer uses it
  // to know how much to wait for.
  if (rest.size() < t.size) return t;  // the data is still coming
  const std::string_view data = rest.substr(0, t.size);
  std::string_view tail = rest.substr(t.size);
  // NO CARRIER right behind the data, or on its own line.
  const bool onLine = tail.substr(0, 2) == "\r\n";
  const std::string_view marker = onLine ? tail.substr(2) : tail;
  // The end mark may be cut anywhere: nothing, "\r", "\r\n" or "\r\nNO CARR" behind the data all
  // mean that more is to come. Because the data is measured by its announced length, the words NO
  // CARRIER inside an object do not end it.
  if (tail.empty() || tail == "\r" || (marker.size() < kNoCarrier.size() && StartsAsPrefix(marker, kNoCarrier))) {
    return t;
  }
  if (marker.substr(0, kNoCarrier.size()) != kNoCarrier) {
    t.status = Transfer::kRefused;  // more bytes than were announced
    return t;
  }
  t.status = Transfer::kComplete;
  t.data = data;
  return t;
}

// Values are taken by position. A missing value or one of the wrong type becomes an empty text or
// 0, so a short line still yields an entry. Texts are unquoted first and then cut to their limits,
// the identifier to 20 bytes.
ObjectStoreEntry ParseListingEntry(std::string_view values) {
  ObjectStoreEntry e;
  const std::vector<ResponseListItem> items = atresponse::ParseList(values);
  const auto text = [&](std::size_t i, std::size_t max) -> std::string {
    if (i >= items.size() || items[i].type != ResponseListItem::kText) return {};
    return Copy(atresponse::Unquote(items[i].text), max);
  };
  const auto number = [&](std::size_t i) -> std::int32_t {
    return i < items.size() && items[i].IsNumber() ? items[i].number() : 0;
  };
  e.identifier = text(0, 20);
  e.value2 = number(1);
  e.value3 = static_cast<std::int16_t>(number(2));
  e.value4 = text(3, 10);
  e.value5 = text(4, 4);
  e.value6 = text(5, 10);
  e.value7 = text(6, 30);
  e.value8 = text(7, 128);
  return e;
}

// The mask comes in with the bits of categories thought unsupported, and each name the phone lists
// clears its bit. Case is ignored and unknown names change nothing. A quote without a partner ends
// the scan.
void ParseCategoryProbe(std::string_view values, std::uint32_t& mask) {
  // Each quoted text among the values, wherever the brackets put it.
  for (std::size_t open = values.find('"'); open != std::string_view::npos; open = values.find('"', open)) {
    const std::size_t close = values.find('"', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = values.substr(open + 1, close - open - 1);
    for (int category = 0; category < CObjectStore::kCategoryCount; ++category) {
      if (plat::AnsiCompareNoCase(name, CategoryText(category)) == 0) mask &= ~CObjectStore::CategoryBit(category);
    }
    // Goes on behind the closing quote; otherwise it would be taken for the opening one of the
    // next name.
    open = close + 1;
  }
}

// Accepts the answer with or without a blank before the colon, which is why the number of
// characters to skip differs. The line +KPSW: "ab12" gives ab12. If the first value is missing or
// not a text, the answer is false and identifier keeps its old content.
bool ParseWriteAnswer(std::string_view answer, std::string& identifier) {
  std::size_t at = answer.find("KPSW:");
  std::size_t skip = 5;
  if (at == std::string_view::npos) {
    at = answer.find("KPSW :");
    skip = 6;
  }
  if (at == std::string_view::npos) return false;
  std::string_view values = answer.substr(at + skip);
  const std::size_t end = values.find("\r\n");
  if (end != std::string_view::npos) values = values.substr(0, end);
  const std::vector<ResponseListItem> items = atresponse::ParseList(values);
  if (items.empty() || items.front().type != ResponseListItem::kText) return false;
  identifier = atresponse::Unquote(items.front().text);
  return true;
}

}  // namespace objectstore

// --- the store ----------------------------------------------------------------

CObjectStoreCommands::CObjectStoreCommands(float version, int profileNumber, IPortChannel* transport, GSM_Generic* model)
    : CATPhoneChannel(transport), CObjectStore(model), version_(version), profile_(profileNumber) {
  // Unlike the model objects, a store talks to the phone while it is being built, so the transport
  // has to be ready, and a silent phone delays construction.
  ProbeCategories();
}

CObjectStoreCommands::~CObjectStoreCommands() { DropChangeLog(); }

void CObjectStoreCommands::DropChangeLog() {
  // Clearing alone keeps the string's memory; the shrink request lets a large log go. Flag,
  // category and size are reset with it so that ReadChangeLog cannot match an old log.
  changeLog_.clear();
  changeLog_.shrink_to_fit();
  changeLogSize_ = 0;
  changeLogCategory_ = -1;
  changeLogValid_ = false;
}

// If the phone gives no value, the mask stays as it was, and nobody is told of the failure.
void CObjectStoreCommands::ProbeCategories() {
  ChannelTimeoutScope timeout(*this, kProbeTimeoutMs);
  char values[1024] = {};
  if (QueryValue("+KPSL=?", values, sizeof values) != 1) return;
  objectstore::ParseCategoryProbe(values, unsupportedCategories_);
}

// Looks only at the last 1026 bytes, where a final result would stand: of 3000 bytes the first
// 1974 are skipped. A null pointer gives 0, the value for no result yet.
int CObjectStoreCommands::CheckResultBytes(const char* bytes, std::size_t length) {
  if (bytes == nullptr) return 0;
  const std::size_t from = length > kPiece ? length - kPiece : 0;
  return CheckResult(std::string_view(bytes + from, length - from));
}

// Returns the position behind the pattern, not its start: "CD" in "abCDe" gives 4.
std::size_t CObjectStoreCommands::FindBytes(std::string_view bytes, std::string_view pattern) {
  const std::size_t at = bytes.find(pattern);
  return at == std::string_view::npos ? std::string_view::npos : at + pattern.size();
}

int CObjectStoreCommands::IsTransferComplete(std::string_view bytes, std::string_view prefix) {
  return objectstore::ParseTransfer(bytes, prefix, kMaxTransferSize).status == objectstore::Transfer::kComplete ? 1 : 0;
}

// Goes by marks alone and does not count the announced size: prefix, CONNECT and NO CARRIER must
// follow in that order, and the text must end with a line end.
int CObjectStoreCommands::IsAnswerComplete(std::string_view text, std::string_view prefix) {
  const std::size_t lastEnd = text.rfind("\r\n");
  if (lastEnd == std::string_view::npos || lastEnd + 2 != text.size()) return 0;
  const std::size_t p = text.find(prefix);
  if (p == std::string_view::npos) return 0;
  const std::size_t c = text.find("CONNECT", p);
  if (c == std::string_view::npos) return 0;
  return text.find(kNoCarrier, c) != std::string_view::npos ? 1 : 0;
}

int CObjectStoreCommands::IsListComplete(std::string_view text) {
  const std::size_t lastEnd = text.rfind("\r\n");
  if (lastEnd == std::string_view::npos || lastEnd + 2 != text.size()) return 0;
  return text.find("+KPSL:") != std::string_view::npos ? 1 : 0;
}

// Sends up to three times. A failed send, silence, an answer without a final result, busy and
// error 6 lead to another try; any other result ends the loop. What comes back is the outcome of
// the last try, so a silent third one gives 0 even after a busy second.
int CObjectStoreCommands::ExecuteObjectCommand(std::string_view command, bool addSyntax) {
  int result = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Looks at the result of the try before, so it must stand ahead of the reset in the next line.
    // Silence is followed by a new send without a pause.
    if (attempt > 0 && (IsBusy(result) || devresult::ErrorNumberOf(result) == 6)) plat::Sleep(kBusyPauseMs);
    result = 0;
    if (Send(command, addSyntax) == 0) continue;
    char buffer[1024] = {};
    if (ReadResponse(buffer, sizeof buffer, true, true) == 0) continue;
    result = CheckResult(buffer);
    if (result != 0 && !IsBusy(result) && devresult::ErrorNumberOf(result) != 6) break;
  }
  return result;
}

// Fills out only when a transfer is complete. The answer is 1 for that, 2 for an empty or refused
// transfer, the phone's own result if it declined, and 0 if the last send stayed without one.
int CObjectStoreCommands::ReadTransfer(std::string_view command, std::string_view prefix, int sends, std::string& out,
                                       std::uint64_t* size) {
  using objectstore::Transfer;
  const ReadsEndWithData promptReads(*this);
  int result = 0;
  for (int attempt = 0; attempt < sends; ++attempt) {
    if (attempt > 0 && IsBusy(result)) plat::Sleep(kBusyPauseMs);
    result = 0;
    if (Send(command, true) == 0) continue;
    std::string answer;
    char piece[kPiece + 1];
    // Once the size is known, an answer shorter than it cannot be whole: it
    // is not parsed again until it could be (the data may come in many
    // small reads).
    std::uint64_t announced = 0;
    for (;;) {
      std::uint32_t got = 0;
      // A read that brings nothing ends this attempt with the result still 0, so the command goes
      // out again while sends are left, and the partial answer is dropped.
      if (ReadRaw(piece, sizeof piece, &got) == 0 || got == 0) break;
      answer.append(piece, got);
      if (answer.size() < announced) continue;
      const Transfer t = objectstore::ParseTransfer(answer, prefix, kMaxTransferSize);
      if (size != nullptr && t.size != 0) *size = t.size;
      // With 50000 bytes announced, the answer is next parsed once it holds at least 50000 bytes,
      // not after each piece of about a thousand.
      if (t.status == Transfer::kIncomplete) announced = t.size;
      if (t.status == Transfer::kComplete) {
        out.assign(t.data);
        return 1;
      }
      if (t.status == Transfer::kEmpty || t.status == Transfer::kRefused) {
        if (size != nullptr) *size = t.size;
        return 2;
      }
      if (t.status == Transfer::kNoTransfer) {
        // The text is no transfer, so it may be the phone's refusal. Busy leads to another send,
        // and any other final result is returned below the loop. Without a result reading goes on,
        // since this may be just an echo.
        result = CheckResultBytes(answer.data(), answer.size());
        if (result != 0) break;
        if (answer.size() > kMaxHeadBytes) return 2;  // noise instead of an answer
      } else if (answer.size() > t.size + kMaxHeadBytes + 2 * kPiece) {
        // Still incomplete although the buffer is 6148 bytes longer than the object (4096 for the
        // head and two pieces of 1026); the head and the end mark do not need that much.
        return 2;
      }
    }
    if (result != 0 && !IsBusy(result)) return result;
  }
  return result;
}

// Splits the stream into lines, collects those with the prefix and stops at the first line that
// CheckResult takes for a final result. The callback gets only the values behind the prefix. It
// may be called even when the result is not 1, so callers must look at the result before they rely
// on the lines.
int CObjectStoreCommands::ReadListing(std::string_view command, std::string_view prefix,
                                      const std::function<void(std::string_view)>& line) {
  const ReadsEndWithData promptReads(*this);
  int result = 0;
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0 && IsBusy(result)) plat::Sleep(kBusyPauseMs);
    result = 0;
    if (Send(command, true) == 0) continue;
    // The lines of this attempt are handed on only once it is the one kept:
    // a listing sent again starts from its first line, and what a broken
    // attempt delivered would come twice.
    std::vector<std::string> listed;
    const auto handOn = [&] {
      for (const std::string& value : listed) line(value);
    };
    std::string pending;  // an unfinished line
    char piece[kPiece + 1];
    bool failed = false;
    while (result == 0) {
      std::uint32_t got = 0;
      if (ReadRaw(piece, sizeof piece, &got) == 0 || got == 0) break;
      pending.append(piece, got);
      std::size_t from = 0;
      for (std::size_t end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n", from)) {
        const std::string_view text = std::string_view(pending).substr(from, end - from);
        // Moves on before the line is judged, so that a final line is also counted as used when
        // the loop stops there.
        from = end + 2;
        if (text.substr(0, prefix.size()) == prefix) {
          listed.emplace_back(ValuesBehind(text, prefix.size() - 1));
          continue;
        }
        // The split has removed the line ends; they are put back so that CheckResult sees the
        // result framed as in an unbroken answer.
        const std::string framed = "\r\n" + std::string(text) + "\r\n";
        if (const int final = CheckResult(framed); final != 0) {
          result = final;
          break;
        }
      }
      // Only finished lines are removed. A line cut by the end of a read stays and is completed by
      // the next one.
      pending.erase(0, from);
      // What is left here is one unfinished line. Past 4096 bytes it is taken as no listing at
      // all, and the command is not sent again.
      if (pending.size() > kMaxLineBytes) {
        failed = true;
        break;
      }
    }
    if (failed) {
      handOn();
      return 2;
    }
    // The attempt kept is the one that ended with a final result other than busy, or else the
    // last. A third attempt that falls silent halfway thus delivers its lines with result 0.
    if ((result != 0 && !IsBusy(result)) || attempt == kAttempts - 1) {
      handOn();
      return result;
    }
  }
  return result;
}

// The identifier goes between quotes in the command, so one that could break out of them is turned
// down with 2 before anything is sent. out is empty unless the answer is 1.
int CObjectStoreCommands::ReadObject(std::string& out, std::string_view identifier) {
  out.clear();
  if (!atcommand::IsQuoteSafe(identifier)) return 2;
  ChannelTimeoutScope timeout(*this, kReadTimeoutMs);
  return ReadTransfer("+KPSR=\"" + std::string(identifier) + "\"", "+KPSR:", 3, out, nullptr);
}

int CObjectStoreCommands::ReadCapabilities(std::string& out, int category) {
  out.clear();
  if (!IsCategory(category)) return 2;
  ChannelTimeoutScope timeout(*this, kReadTimeoutMs);
  return ReadTransfer("+KPSCAP=\"" + std::string(CategoryText(category)) + "\"", "+KPSCAP:", 3, out, nullptr);
}

// A log already held for this category is handed out without asking the phone, so changes made
// there since then stay unseen until DropChangeLog. GetObjectChanges leaves its log here, and a
// ReadObjects call that follows can use it. Only a complete transfer is kept.
int CObjectStoreCommands::ReadChangeLog(std::string& out, int category, std::uint64_t& size) {
  if (changeLogValid_ && changeLogCategory_ == category) {
    out = changeLog_;
    size = changeLogSize_;
    return 1;
  }
  // Runs before the category is checked, so a request for another category, even an invalid one,
  // gives up the log held so far.
  DropChangeLog();
  out.clear();
  size = 0;
  if (!IsCategory(category)) return 2;
  const int result = ReadTransfer("+KPSA=\"" + std::string(CategoryText(category)) + "\"", "+KPSA:", 2, out, &size);
  if (result == 1) {
    changeLog_ = out;
    changeLogSize_ = size;
    changeLogCategory_ = category;
    changeLogValid_ = true;
  }
  return result;
}

int CObjectStoreCommands::DeleteObject(std::string_view identifier) {
  if (!atcommand::IsQuoteSafe(identifier)) return 2;
  ChannelTimeoutScope timeout(*this, kDeleteTimeoutMs);
  const int result = ExecuteObjectCommand("+KPSD=\"" + std::string(identifier) + "\"");
  // An object that is already gone counts as deleted. This also covers a repeated send: if the
  // first one worked and its answer was lost, the second finds nothing and still gives 1.
  return devresult::ErrorNumberOf(result) == kErrorNoSuchObject ? 1 : result;
}

std::uint32_t CObjectStoreCommands::WriteTimeout() const {
  const plat::RegKey settings =
      plat::RegKey::Open(plat::HKeyCurrentUser, std::string(CPhoneProfile::kApplicationKey) + "\\Settings");
  const std::uint32_t ms = settings ? settings.GetDword("KPSWTimeOut", kDefaultWriteTimeoutMs) : kDefaultWriteTimeoutMs;
  // The cap keeps the value within the channel's 16 bits. A setting of 70000 would otherwise wrap
  // to 4464 ms.
  return std::min<std::uint32_t>(ms, 65535);
}

// The name goes both ways: on entry it is the wanted name and may be empty; after success it holds
// the identifier the phone gave, if outputSize is positive. Data must not be empty, and format has
// to be an index into kFormatNames.
int CObjectStoreCommands::WriteObject(std::string_view data, int format, std::string& name, int outputSize) {
  if (format < 0 || format >= kFormatCount || data.empty()) return 2;
  ChannelTimeoutScope timeout(*this, WriteTimeout());
  const ReadsEndWithData promptReads(*this);
  const std::string safeName = atcommand::QuoteText(name);
  // Announces the exact number of bytes that WriteBytes sends later; the two must agree, or the
  // phone would wait for more or take what follows for part of the object.
  std::string command = plat::Format("+KPSW=\"%s\",%u", kFormatNames[format], static_cast<unsigned>(data.size()));
  if (!safeName.empty()) command += ",\"" + safeName + "\"";
  int result = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0 && IsBusy(result)) plat::Sleep(kBusyPauseMs);
    result = 0;
    if (Send(command, true) == 0) continue;
    // The phone's go-ahead, or its refusal.
    std::string answer;
    char piece[kPiece + 1];
    // Waits at most five reads for CONNECT and stops sooner on silence or a final result. The
    // answer is searched as a whole because the word may be split between two reads.
    for (int reads = 0; reads < 5 && answer.find(kConnect) == std::string::npos; ++reads) {
      std::uint32_t got = 0;
      if (ReadRaw(piece, sizeof piece, &got) == 0 || got == 0) break;
      answer.append(piece, got);
      if (answer.find(kConnect) == std::string::npos && CheckResult(answer) != 0) break;
    }
    const std::size_t connect = answer.find(kConnect);
    if (connect == std::string::npos) {
      result = CheckResult(answer);
      // Only a busy phone is asked again. One that stayed silent may still
      // take the first command: a second one would then go into the object
      // as its first bytes. Without the go-ahead nothing was written, even
      // when the phone said OK: only its refusal is passed on.
      if (IsBusy(result)) continue;
      return result == 1 ? 0 : result;
    }
    // The object: once written, never written again (a second copy would
    // be a second object on the phone).
    if (WriteBytes(data.data(), static_cast<std::uint32_t>(data.size())) == 0) return 0;
    // The read that brought CONNECT may hold bytes behind it; they are kept as the start of the
    // confirmation.
    std::string confirmation = answer.substr(connect + kConnect.size());
    for (;;) {
      const std::size_t carrier = confirmation.find(kNoCarrier);
      // KPSW is looked for only behind NO CARRIER, and its line must have ended. Otherwise an
      // identifier cut by the end of a read would be taken as whole.
      const std::size_t kpsw = carrier == std::string::npos ? carrier : confirmation.find("KPSW", carrier);
      if (kpsw != std::string::npos && confirmation.find("\r\n", kpsw) != std::string::npos) break;
      // A final result that comes before the identifier line ends the write and is returned as it
      // is, with name unchanged.
      if (const int final = CheckResult(confirmation); final != 0) return final;
      if (confirmation.size() > kMaxLineBytes) return 2;
      std::uint32_t got = 0;
      // Silence after the data gives 0. The object may be on the phone all the same, so a caller
      // should not take 0 as proof that nothing was stored.
      if (ReadRaw(piece, sizeof piece, &got) == 0 || got == 0) return 0;
      confirmation.append(piece, got);
    }
    std::string identifier;
    const bool named = objectstore::ParseWriteAnswer(confirmation, identifier);
    if (confirmation.find("KPSW:") == std::string::npos && confirmation.find("KPSW :") == std::string::npos) return 2;
    // A size of zero or less means the caller does not want the identifier, so a missing one is no
    // failure.
    if (outputSize <= 0) return 1;
    if (!named) return 2;
    // The size counts a closing zero byte, so 21 leaves room for 20 characters and a longer
    // identifier is cut.
    name = identifier.substr(0, static_cast<std::size_t>(outputSize - 1));
    return 1;
  }
  return result;
}

// Adds to entries and does not clear them. Lines received before a failure are added as well, so
// the result decides whether the list is whole. A null pointer asks for the result alone.
int CObjectStoreCommands::ListObjects(std::vector<ObjectStoreEntry>* entries, int category, bool extended) {
  if (!IsCategory(category)) return 2;
  ChannelTimeoutScope timeout(*this, kListTimeoutMs);
  std::vector<ObjectStoreEntry> listed;
  const int result = ReadListing(plat::Format("+KPSL=\"%s\",%u", CategoryText(category).data(), extended ? 1u : 0u),
                                 "+KPSL:", [&](std::string_view values) { listed.push_back(objectstore::ParseListingEntry(values)); });
  if (entries != nullptr) entries->insert(entries->end(), listed.begin(), listed.end());
  return result;
}

// Returns the number of objects or -1, and leaves capacity at -1 unless the phone names it. Newer
// versions are asked for the numbers directly; if that brings none, the objects are listed and
// counted.
int CObjectStoreCommands::CountObjects(int category, int& capacity) {
  capacity = -1;
  if (!IsCategory(category)) return -1;
  // The small tolerance lets a version of 2.02 pass even if its float came out slightly below the
  // constant.
  if (version_ >= 2.02f - 1e-5f) {
    ChannelTimeoutScope timeout(*this, kCountTimeoutMs);
    char value[1024] = {};
    if (QueryValue(plat::Format("+KPSL=\"%s\",2", CategoryText(category).data()), value, sizeof value) == 1) {
      const std::vector<ResponseListItem> items = atresponse::ParseList(value);
      if (!items.empty() && items[0].IsNumber()) {
        if (items.size() > 1 && items[1].IsNumber()) capacity = items[1].number();
        return items[0].number();
      }
    }
  }
  ChannelTimeoutScope timeout(*this, kListTimeoutMs);
  int count = 0;
  const int result = ReadListing(plat::Format("+KPSL=\"%s\",0", CategoryText(category).data()), "+KPSL:",
                                 [&](std::string_view) { ++count; });
  if (result == 1) return count;
  // The phone answers an empty category with "not found", which here means a count of 0 and not a
  // failure.
  return devresult::ErrorNumberOf(result) == devresult::kErrorNotFound ? 0 : -1;
}

int CObjectStoreCommands::GetIndexRange(int& first, int& last, int& first2, int& last2) {
  first = last = first2 = last2 = -1;
  return 0;
}

// For a store that is not version 1 the return value is 1 even if the count failed; count is then
// -1 and has to be checked. Version 1 derives only the capacity, from the index range, and leaves
// count at -1.
int CObjectStoreCommands::GetObjectCount(int& count, int& capacity, int category) {
  count = -1;
  capacity = -1;
  if (!IsVersion1()) {
    count = CountObjects(category, capacity);
    return 1;
  }
  int first = 0;
  int last = 0;
  int first2 = 0;
  int last2 = 0;
  if (GetIndexRange(first, last, first2, last2) == 0) return 0;
  // Both ends belong to the range: 1 to 50 gives 50.
  capacity = last - first + 1;
  return 1;
}

int CObjectStoreCommands::IsIndexedStore() { return IsVersion1() ? 1 : 0; }

// The profile's key is created if need be, but only below an application key that already exists.
// A negative profile stores nothing.
bool CObjectStoreCommands::StoreAnchor(int category, const objectstore::Anchor& anchor) {
  const plat::RegKey app = plat::RegKey::Open(plat::HKeyCurrentUser, CPhoneProfile::kApplicationKey);
  if (!app || profile_ < 0) return false;
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKeyPath(profile_));
  if (!key) return false;
  return key.SetBinary(AleaName(category), plat::RegBytes(anchor.begin(), anchor.end())) == plat::err::Success;
}

// Answers 0 only if all ten bytes match. No profile, no key, no value or another length count as
// different, which leads ReadObjects to the full read, the choice that loses no change.
int CObjectStoreCommands::AnchorDiffers(int category, const objectstore::Anchor& anchor) {
  if (profile_ < 0) return 1;
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, ProfileKeyPath(profile_));
  if (!key || !key.HasValue(AleaName(category))) return 1;
  const plat::RegBytes stored = key.GetBinary(AleaName(category));
  if (stored.size() != anchor.size()) return 1;
  return std::equal(stored.begin(), stored.end(), anchor.begin()) ? 0 : 1;
}

int CObjectStoreCommands::UpdateSyncAnchors(int setFlag, int contacts, int events, int tasks) {
  if (IsVersion1() || (contacts == 0 && events == 0 && tasks == 0)) return 1;
  if (setFlag != 0) {
    // Made once, before the loop, so that all the kinds asked for carry the same anchor even if
    // the commands take several seconds.
    const objectstore::Anchor anchor = objectstore::MakeAnchor(plat::UtcNow());
    const std::pair<int, int> kinds[] = {{kCategoryVCards, contacts}, {kCategoryEvents, events}, {kCategoryTasks, tasks}};
    for (const auto& [category, asked] : kinds) {
      if (asked == 0) continue;
      const int sent = ExecuteObjectCommand(plat::Format("+KPSC=\"%s\",\"%s\"", CategoryText(category).data(),
                                                         objectstore::AnchorText(anchor).c_str()));
      // Stored only after the phone has accepted it; after a refusal the registry keeps its former
      // anchor. A failed store is passed over, and the later comparison then finds a difference.
      if (sent == 1) (void)StoreAnchor(category, anchor);
    }
  }
  return ExecuteObjectCommand(plat::Format("+KPSC=\"ALL\",\"%s\"", std::string(kAllAnchor).c_str()));
}

int CObjectStoreCommands::SetSyncAnchor(int category, int storeFlag) {
  if (IsVersion1()) return 1;
  if (!IsCategory(category)) return 2;
  const objectstore::Anchor anchor = objectstore::MakeAnchor(plat::UtcNow());
  // Here the anchor is stored before the phone is asked. If the phone then refuses it, its log
  // carries another anchor, AnchorDiffers says so, and the next read is a full one.
  if (storeFlag != 0) (void)StoreAnchor(category, anchor);
  return ExecuteObjectCommand(plat::Format("+KPSC=\"%s\",\"%s\"", CategoryText(category).data(),
                                           objectstore::AnchorText(anchor).c_str()));
}

int CObjectStoreCommands::ResetSyncAnchors() {
  refreshDone_ = 0;
  // The three ones stand for contacts, events and tasks. With zeros the call would return at once
  // and send nothing.
  return UpdateSyncAnchors(0, 1, 1, 1);
}

// Only the result matters; the log is dropped right away, so the next reader asks the phone again.
// With refreshDone_ set, nothing is sent.
int CObjectStoreCommands::RefreshObjectList(int category) {
  if (IsVersion1() || refreshDone_ != 0) return 1;
  std::string log;
  std::uint64_t size = 0;
  const int result = ReadChangeLog(log, category, size);
  DropChangeLog();
  return result;
}

// Writes valid and the three counts only if the log's anchor matches the stored one. A mismatch
// also returns 1, so the caller has to set valid to 0 beforehand and test it afterwards.
int CObjectStoreCommands::GetObjectChanges(int category, int& valid, int& added, int& modified, int& deleted) {
  if (IsVersion1()) return 2;
  std::string log;
  std::uint64_t size = 0;
  const int result = ReadChangeLog(log, category, size);
  if (result != 1) return result;
  const CObjectChangeList changes(log);
  objectstore::Anchor anchor{};
  std::copy(changes.GetAnchor().begin(), changes.GetAnchor().end(), anchor.begin());
  if (AnchorDiffers(category, anchor) != 0) return result;
  valid = 1;
  added = changes.CountState(CObjectChangeList::kAdded);
  modified = changes.CountState(CObjectChangeList::kModified);
  deleted = changes.CountState(CObjectChangeList::kDeleted);
  return result;
}

// Hands objects to the callback, either the changes alone or all of them. The incremental way
// needs a log with the stored anchor and full not set. 0 means the callback stopped the run or the
// store is version 1; 1 means that no read failed. After a failed object the rest are still handed
// on, and the last failure is returned.
int CObjectStoreCommands::ReadObjects(const ObjectCallback& callback, int category, bool full, int maximum) {
  if (IsVersion1()) return 0;
  incrementalRead_ = 0;
  // The destructor drops the log at every return below, also when the callback stops early, so the
  // next run does not work from an old log.
  struct DropAtEnd {
    CObjectStoreCommands& store;
    ~DropAtEnd() { store.DropChangeLog(); }
  } dropAtEnd{*this};

  std::string log;
  std::uint64_t size = 0;
  bool incremental = false;
  std::vector<CObjectChangeList::ChangeRecord> records;
  if (ReadChangeLog(log, category, size) == 1) {
    const CObjectChangeList changes(log);
    objectstore::Anchor anchor{};
    std::copy(changes.GetAnchor().begin(), changes.GetAnchor().end(), anchor.begin());
    incremental = !full && AnchorDiffers(category, anchor) == 0;
    if (incremental) records = changes.GetRecords();
  }
  int result = 1;
  if (incremental) {
    incrementalRead_ = 1;
    for (const CObjectChangeList::ChangeRecord& record : records) {
      std::string data;
      if (record.state == CObjectChangeList::kDeleted) {
        // A deleted object has no content to read, so the callback gets a null pointer and must
        // test it before use.
        if (callback(record.state, nullptr, record.key) == 0) return 0;
        continue;
      }
      const int read = ReadObject(data, record.key);
      if (read != 1) {
        // Not handed on: the read fails, so the change is not taken as seen.
        result = read == 0 ? 2 : read;
        continue;
      }
      if (callback(record.state, &data, record.key) == 0) return 0;
    }
    return result;
  }

  std::vector<ObjectStoreEntry> entries;
  const int listed = ListObjects(&entries, category, false);
  if (listed != 1) {
    // An empty category answers "not found"; anything else is no listing.
    if (devresult::ErrorNumberOf(listed) == devresult::kErrorNotFound) return 1;
    return listed == 0 ? 2 : listed;
  }
  int handed = 0;
  for (const ObjectStoreEntry& entry : entries) {
    // A negative maximum means no limit. Only objects handed over count: with a maximum of 2 and a
    // first read that fails, the second and third are still delivered. The incremental way above
    // does not use the limit.
    if (maximum >= 0 && handed >= maximum) break;
    std::string data;
    const int read = ReadObject(data, entry.identifier);
    if (read != 1) {
      // A silent read gives 0, but 0 from this method means that the callback stopped it, so it is
      // reported as 2.
      result = read == 0 ? 2 : read;
      continue;
    }
    ++handed;
    // State -1 marks an object from a full read, where no kind of change is known.
    if (callback(-1, &data, entry.identifier) == 0) return 0;
  }
  return result;
}

}  // namespace dravinsel
