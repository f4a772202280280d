/*
 * Puts a phone's standard AT commands behind typed calls: identity, port speed, SIM codes, signal,
 * character sets, operators and clock. A call builds a command and sends it through Query for one
 * value, SendOnce for a single send and read, ReadLoop for a long or slow answer, or the channel's
 * Execute when only the result counts. The raw text then goes to the parsers in info, so the
 * methods here mostly decide on limits, fallbacks and result codes. In most calls 1 means success,
 * but some use 2 or a fixed default for "not known". Identity strings, the SIM query check and
 * character set codes are remembered in the object, so a later call may be answered without any
 * traffic to the phone.
 */
#include "phonemanager/access/info/GSMInfoGeneric.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/channel/ChannelSyntaxScope.h"
#include "phonemanager/access/info/ChannelTimeoutScope.h"
#include "phonemanager/access/transport/IPortChannel.h"
#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/clock/Clock.h"
#include "platform/clock/TimeZone.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// ReadLoop's buffer has one byte more than this, which leaves room for the terminator.
constexpr std::size_t kChunkSize = 260;
// An answer read in a loop never grows beyond this: a phone that keeps
// talking costs memory only up to here.
constexpr std::size_t kLoopAnswerMax = 64 * 1024;
// Both limits apply only in GetBestCharSet: names after the hundredth are not considered, and
// longer names are cut before they are compared.
constexpr std::size_t kMaxCharSets = 100;
constexpr std::size_t kCharSetNameMax = 99;

// The size counts a closing zero byte, as the size of a C buffer would: a size of 16 keeps at most
// 15 characters. Size 0 is handled apart because 0 - 1 would wrap to the largest value and keep
// the whole text.
std::string GSMInfoGenericCut(std::string_view text, std::size_t size) {
  return std::string(text.substr(0, size > 0 ? size - 1 : 0));
}

// A channel without a transport yields a null logger instead of a dereference of the null pointer.
nuvgprs::CLogClient* LoggerOf(IPortChannel* transport) { return transport ? transport->GetLogger() : nullptr; }

}  // namespace

CGSMInfo_Generic::CGSMInfo_Generic(IPortChannel* transport) : CATPhoneChannel(transport) {
  TraceInstantiation("GSMInfo_Generic");
}

// --- helpers ---------------------------------------------------------------

int CGSMInfo_Generic::Query(std::string_view command, std::string* value, std::size_t size) {
  // At least two bytes are reserved, so a size of 0 still gives a valid buffer and back() below
  // has an element to write to.
  std::vector<char> buffer(std::max<std::size_t>(size, 2), '\0');
  const int result = QueryValue(command, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  // The last byte is forced to zero so that the conversion to a string ends inside the buffer even
  // if the value filled it completely.
  buffer.back() = '\0';
  // The value is handed over whatever the result was, so callers have to test the result before
  // they use the text.
  if (value) *value = buffer.data();
  return result;
}

// Returns 0 when the command could not be sent or nothing was read, and otherwise what CheckResult
// makes of the answer. In the first two cases the caller's answer string is left as it was. The
// text handed back is the raw answer, not an extracted value as with Query.
int CGSMInfo_Generic::SendOnce(std::string_view command, std::string* answer) {
  if (!Send(command, true)) return 0;
  std::vector<char> buffer(kResponseBufferSize, '\0');
  if (!ReadResponse(buffer.data(), kResponseBufferSize, true, true)) return 0;
  if (answer) *answer = buffer.data();
  return CheckResult(buffer.data());
}

// A true result says only that the command went out. The answer may still be empty, a refusal or
// cut off without a final result, so the caller must judge the text itself. The answer pointer
// must not be null, while complete may be empty.
bool CGSMInfo_Generic::ReadLoop(std::string_view command, std::string* answer,
                                const std::function<bool(std::string_view)>& complete) {
  answer->clear();
  if (!Send(command, true)) return false;
  // Ended by its final result alone, the answer is judged after every read
  // as it comes: left to the line's silence, each command would cost the
  // read interval after its last byte. An answer that may end without one
  // (a "+CPIN:" line some phones send alone) still waits for the silence,
  // so that a final result behind it is not left for the next command.
  std::optional<ScopedReadsEndWithData> atOnce;
  if (!complete) atOnce.emplace(transport());
  char chunk[kChunkSize + 1];
  while (answer->size() < kLoopAnswerMax) {
    if (!ReadResponse(chunk, sizeof chunk, false, false)) break;
    answer->append(chunk);
    // The test runs on everything collected so far, not on the last chunk, so a final result split
    // between two reads is still recognised.
    if (CheckResult(*answer) != 0 || (complete && complete(*answer))) break;
  }
  return true;
}

void CGSMInfo_Generic::TraceInstantiation(std::string_view className, char level) {
  nuvgprs::LogTraceRes(LoggerOf(transport()), level, 1, kTraceInstantiation, className);
}

// Tries four sources in order: the cache, an answer set by SetKnownAnswer, the command itself, and
// the phone's "I" block. An empty cache means "not known yet", so after a failure or an empty
// value the next call goes through the sources again. The width counts a closing zero byte, as in
// GSMInfoGenericCut.
std::string CGSMInfo_Generic::CachedIdentity(std::string& cache, std::string_view command, std::size_t width) {
  if (!cache.empty()) return cache;
  for (const auto& [known, answer] : knownAnswers_) {
    if (known != command) continue;
    // A known answer ends the search even if it is empty; the phone is then not asked.
    cache = GSMInfoGenericCut(answer, width);
    return cache;
  }
  std::string value;
  if (Query(command, &value, kResponseBufferSize) == 1) {
    cache = GSMInfoGenericCut(value, width);
  } else if (const std::optional<std::string> block = InfoBlockIdentity(command)) {
    cache = GSMInfoGenericCut(*block, width);
  } else {
    // Set only when both the command and the "I" block gave nothing. A later successful read here
    // does not reset it.
    identityReadFailed_ = true;
  }
  return cache;
}

// Serves the commands for which InfoBlockLabels has labels; for others it returns at once, without
// sending "I".
std::optional<std::string> CGSMInfo_Generic::InfoBlockIdentity(std::string_view command) {
  if (info::InfoBlockLabels(command).empty()) return std::nullopt;
  if (!infoBlock_) {
    // The block is created before the command is sent. If "I" fails, an empty block stays behind
    // and counts as read, so the command is not repeated for each further identity value.
    infoBlock_.emplace();
    std::vector<char> buffer(kResponseBufferSize, '\0');
    if (ExecuteCollect("I", buffer.data(), static_cast<std::uint32_t>(buffer.size())) == 1) {
      *infoBlock_ = Lines(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    }
  }
  return info::InfoBlockValue(*infoBlock_, command);
}

// --- identity, error format, model flags -----------------------------------

int CGSMInfo_Generic::SetErrorFormat(bool numeric) { return Query(numeric ? "+CMEE=1" : "+CMEE=0", nullptr); }
// The four identity getters differ only in cache, command and width. Each has its own cache, so a
// failed model read does not affect a manufacturer already known.
std::string CGSMInfo_Generic::GetManufacturer() { return CachedIdentity(manufacturer_, "+CGMI", kManufacturerSize); }
std::string CGSMInfo_Generic::GetModel() { return CachedIdentity(model_, "+CGMM", kModelSize); }
std::string CGSMInfo_Generic::GetRevision() { return CachedIdentity(revision_, "+CGMR", kRevisionSize); }
std::string CGSMInfo_Generic::GetSerialNumber() { return CachedIdentity(serialNumber_, "+CGSN", kSerialSize); }
// From here to SupportsHandsFree the answers are constants and nothing is sent. The two Wait
// methods do not wait either; they return their fixed code at once.
std::string CGSMInfo_Generic::GetExtraVersion() { return {}; }
int CGSMInfo_Generic::NeedsRadioOnCheck() { return 0; }
int CGSMInfo_Generic::IsDataCard() { return 0; }
int CGSMInfo_Generic::ModelFlagA() { return 0; }
int CGSMInfo_Generic::ClearsPinLockAfterEntry() { return 0; }
int CGSMInfo_Generic::IsListedModel() { return 0; }
int CGSMInfo_Generic::PrepareAfterPin() { return 0; }
int CGSMInfo_Generic::SupportsVoiceCalls() { return 1; }
int CGSMInfo_Generic::SupportsIncomingCalls() { return 0; }
int CGSMInfo_Generic::SupportsCallProgress() { return 1; }
int CGSMInfo_Generic::ModelValueA() { return 1; }
int CGSMInfo_Generic::UpdateFacilityBlock(void* /*block*/) { return 0; }
int CGSMInfo_Generic::WaitSimReady() { return 0; }
int CGSMInfo_Generic::WaitForNetwork() { return 2; }
int CGSMInfo_Generic::ModelFlagB() { return 1; }
int CGSMInfo_Generic::SupportsHandsFree() { return 0; }

// Writes straight into the cache that GetManufacturer reads first, so the phone is not asked any
// more. An empty text empties the cache and makes the next getter call look the value up again.
void CGSMInfo_Generic::SetManufacturer(std::string_view text) { manufacturer_ = GSMInfoGenericCut(text, kManufacturerSize); }
void CGSMInfo_Generic::SetModel(std::string_view text) { model_ = GSMInfoGenericCut(text, kModelSize); }
// Keeps one entry per command, a second call replacing the first. The command has to be spelled as
// the getters pass it, for example "+CGMM" without "AT". A cache that is already filled wins over
// the entry, so it must be set before the first read of that value.
void CGSMInfo_Generic::SetKnownAnswer(std::string_view command, std::string_view value) {
  for (auto& [known, answer] : knownAnswers_) {
    if (known != command) continue;
    answer = std::string(value);
    return;
  }
  knownAnswers_.emplace_back(std::string(command), std::string(value));
}

// A refused query and a detached phone both give 0.
int CGSMInfo_Generic::IsGprsAttached() {
  std::string value;
  return Query("+CGATT?", &value, 128) == 1 && info::AttachedFromValue(value) ? 1 : 0;
}

// --- speed and flow control ---------------------------------------------------

int CGSMInfo_Generic::IsSpeedSupported(std::uint32_t speed) {
  std::string value;
  if (Query("+IPR=?", &value, 256) != 1) return 1;  // assumed supported
  return info::SpeedListed(value, speed) ? 1 : 0;
}

// Speed 0 in the +IPR list stands for automatic detection. As IsSpeedSupported assumes support
// when the query fails, this also gives 1 for a phone that does not answer it.
int CGSMInfo_Generic::SupportsAutoBaud() { return IsSpeedSupported(0); }

std::uint32_t CGSMInfo_Generic::GetMaxSpeed() {
  std::string value;
  if (Query("+IPR=?", &value, 256) != 1) return 57600;
  return info::MaxListedSpeed(value);
}

std::uint32_t CGSMInfo_Generic::GetDefaultSpeed() { return 19200; }

// Changes only the computer's side of the line, then checks with Synchronise that the phone still
// answers there. On failure the port is not set back; SetSpeed does that.
bool CGSMInfo_Generic::MoveToSpeed(std::uint32_t speed) {
  auto* serial = dynamic_cast<CSerialChannel*>(transport());
  return serial && serial->SetSpeed(speed) && Synchronise(true) == 1;
}

// The speed is both input and output: 0 asks for the highest listed speed, and after a fallback it
// holds the previous one. A return of 1 does not prove the change: going from 19200 to 115200
// without an answer sets *speed to 19200 and returns the result of resetting the port. Callers
// must compare *speed. A port that is not serial, or a null pointer, returns 1 with nothing done.
int CGSMInfo_Generic::SetSpeed(std::uint32_t* speed, bool renegotiate) {
  auto* serial = transport() && transport()->IsSerial() ? dynamic_cast<CSerialChannel*>(transport()) : nullptr;
  if (!serial || !speed) return 1;
  const std::uint32_t previous = serial->settings().dteSpeed;
  // In this mode a speed other than 0 is not announced to the phone; the port just moves, and the
  // phone has to follow by itself. For 0 the phone is first switched to automatic detection with
  // +IPR=0.
  if (renegotiate) {
    if (*speed == 0) {
      (void)Execute(plat::Format("+IPR=%lu", 0UL));
      *speed = GetMaxSpeed();
    }
    if (MoveToSpeed(*speed)) return 1;
    *speed = previous;
    return serial->SetSpeed(previous);
  }
  if (*speed == 0) *speed = GetMaxSpeed();
  // The phone is told while both sides still share the old speed, and only then does the port
  // move. In the reverse order the command would arrive at a speed the phone is not using yet. A
  // refusal returns 0 with the port untouched.
  if (Execute(plat::Format("+IPR=%lu", static_cast<unsigned long>(*speed))) != 1) return 0;
  if (MoveToSpeed(*speed)) return 1;
  // The phone did not follow: both sides go back to the speed that worked.
  *speed = previous;
  (void)Execute(plat::Format("+IPR=%lu", static_cast<unsigned long>(previous)));
  // The port goes back last, so the +IPR before it was still sent at the speed MoveToSpeed left
  // behind, where a phone that did switch can read it.
  return serial->SetSpeed(previous);
}

// The mode is an index into the table, not the number in the command: mode 2 sends &K4. The range
// check keeps the index inside the four entries.
int CGSMInfo_Generic::SetFlowControl(int mode) {
  static constexpr const char* kCommands[] = {"&K0", "&K3", "&K4", "&K6"};
  if (mode < 0 || mode > 3) return 0;
  return Execute(kCommands[mode]) == 1 ? 1 : 0;
}

// --- SIM security --------------------------------------------------------------

int CGSMInfo_Generic::GetPasswordFacilities(PasswordFacilities* out) {
  if (!out) return 0;
  std::string value;
  if (Query("+CPWD=?", &value, 512) != 1) return 0;
  // From here the result is 1 whatever the parser found; it says that the phone answered, not that
  // facilities were listed.
  info::ReadPasswordFacilities(value, *out);
  return 1;
}

int CGSMInfo_Generic::GetPinState() {
  std::string value;
  // A failed query and an empty value are both reported as an unknown SIM state, not as a SIM that
  // needs no code.
  if (Query("+CPIN?", &value) != 1 || value.empty()) return info::kSimUnknown;
  return info::PinStateFromValue(value);
}

// If a second code is given, it is sent first: code 1234 with second 12345678 becomes
// +CPIN="12345678","1234". The command expects the unblocking code before the new PIN, so here
// second is the PUK. Codes are checked before sending; a bad one returns 0 without costing an
// attempt.
int CGSMInfo_Generic::EnterPin(std::string_view code, std::string_view second) {
  if (!atcommand::IsValidCode(code) || (!second.empty() && !atcommand::IsValidCode(second))) return 0;
  const std::string line = second.empty() ? plat::Format("+CPIN=\"%s\"", code)
                                          : plat::Format("+CPIN=\"%s\",\"%s\"", second, code);
  return SendOnce(line);
}

// Takes its arguments in the order they are sent, the opposite of EnterPin with two codes.
int CGSMInfo_Generic::EnterPuk(std::string_view puk, std::string_view newCode) {
  if (!atcommand::IsValidCode(puk) || !atcommand::IsValidCode(newCode)) return 0;
  return SendOnce(plat::Format("+CPIN=\"%s\",\"%s\"", puk, newCode));
}

// All three texts are checked before the command is built. The 0 for a rejected argument is the
// same 0 that SendOnce gives for a failed send, so callers cannot tell the two apart.
int CGSMInfo_Generic::ChangePassword(std::string_view facility, std::string_view oldCode, std::string_view newCode) {
  if (!info::IsSendableFacility(facility) || !atcommand::IsValidCode(oldCode) || !atcommand::IsValidCode(newCode)) return 0;
  return SendOnce(plat::Format("+CPWD=\"%s\",\"%s\",\"%s\"", facility, oldCode, newCode));
}

int CGSMInfo_Generic::TestPin() {
  // Whether the phone has a code query does not change while it is
  // connected; a refusal may (a SIM still starting), so only a yes is kept.
  if (pinQueryKnown_) return 1;
  const int result = Execute("+CPIN=?");
  pinQueryKnown_ = result == 1;
  return result;
}

// -1 stands for "not known" and covers a state without a counter name, a refused command and an
// answer without a readable count. It must not be taken for 0 attempts left.
int CGSMInfo_Generic::GetPinAttemptsLeft(int simState) {
  const std::string_view name = info::PinCounterName(simState);
  if (name.empty()) return -1;
  std::string answer;
  if (SendOnce(plat::Format("+CPINR=\"%s\"", name), &answer) != 1) return -1;
  return info::PinAttemptsFromAnswer(answer, name).value_or(-1);
}

// Accepts a "+CPIN:" line even without a final result behind it, which CheckResult alone would
// treat as unfinished.
int CGSMInfo_Generic::IsPinAnswerComplete(std::string_view answer) {
  if (CheckResult(answer) != 0) return 1;
  return info::HasLineWithText(answer, "+CPIN:") ? 1 : 0;
}

// The result 2 means "not known", whether the name was not sendable, the send failed or the answer
// could not be read. The 2 inside the command is something else: the +CLCK mode that asks for the
// status instead of changing it.
int CGSMInfo_Generic::GetFacilityLock(std::string_view facility) {
  if (!info::IsSendableFacility(facility)) return 2;
  // The scope object must live until the function ends, as its timeout has to cover the reads in
  // ReadLoop.
  ChannelTimeoutScope timeout(*this, kFacilityTimeoutMs);
  std::string answer;
  if (!ReadLoop(plat::Format("+CLCK=\"%s\",%d", facility, 2), &answer, nullptr)) return 2;
  return info::FacilityStatusFromAnswer(answer).value_or(2);
}

// The outResult is written only when the command was tried and did not give 1. It stays untouched
// on success and for rejected arguments, so the caller has to initialise it.
int CGSMInfo_Generic::SetFacilityLock(std::string_view facility, bool lock, std::string_view password, int* outResult) {
  if (!info::IsSendableFacility(facility) || !atcommand::IsValidCode(password)) return 0;
  const int result = SendOnce(plat::Format("+CLCK=\"%s\",%d,\"%s\"", facility, lock ? 1 : 0, password));
  if (result != 1 && outResult) *outResult = result;
  return result;
}

// --- functionality, battery, signal, registration ---------------------------------

int CGSMInfo_Generic::SupportsFunctionality() { return Execute("+CFUN=?") == 1 ? 1 : 0; }

// A refused query gives 0 as well, the same as a phone that reports reduced functionality.
int CGSMInfo_Generic::GetFunctionality() {
  std::string value;
  if (Query("+CFUN?", &value, 512) != 1) return 0;
  return info::FunctionalityFromValue(value) ? 1 : 0;
}

int CGSMInfo_Generic::SetFunctionality(int level) { return Execute(plat::Format("+CFUN=%d", level)); }

// The mode is 4 unless the phone gives a readable one. Unlike GetBatteryLevel, an unreadable value
// does not change the result: it can be 1 with the mode still at 4.
int CGSMInfo_Generic::GetBatteryMode(int* mode) {
  if (mode) *mode = 4;
  std::string value;
  const int result = Query("_OSBM?", &value);
  const std::optional<int> read = info::BatteryModeFromValue(value);
  if (result == 1 && read && mode) *mode = *read;
  return result;
}

int CGSMInfo_Generic::GetBatteryLevel(int* level) {
  if (level) *level = -1;
  std::string value;
  int result = Query("+CBC", &value);
  if (result != 1) return result;
  const std::optional<int> charge = info::BatteryChargeFromValue(value);
  // The phone accepted the command but its value could not be read; 0 keeps the caller from taking
  // the -1 in level for a charge.
  if (!charge) return 0;
  if (level) *level = *charge;
  return result;
}

// The service output is set to 1 in every case and is not derived from the answer. The level is -1
// until a readable value replaces it, and an unreadable one turns the result into 0.
int CGSMInfo_Generic::GetSignal(int* level, int* service) {
  if (level) *level = -1;
  if (service) *service = 1;
  std::string value;
  const int result = Query("+CSQ", &value, 64);
  if (result != 1) return result;
  const std::optional<int> read = info::SignalLevelFromValue(value);
  if (!read) return 0;
  if (level) *level = *read;
  return result;
}

// The return value tells whether the query worked; roaming itself comes only through the pointer.
// An answer that cannot be read counts as not roaming.
int CGSMInfo_Generic::IsRoaming(std::uint8_t* roaming) {
  if (roaming) *roaming = 0;
  std::string value;
  const int result = Query("+CREG?", &value);
  if (result == 1 && roaming && info::RoamingFromValue(value).value_or(false)) *roaming = 1;
  return result;
}

// --- character sets ------------------------------------------------------------------

int CGSMInfo_Generic::ListCharSets(std::vector<std::string>* names, std::size_t size) {
  if (names) names->clear();
  std::string value;
  const int result = Query("+CSCS=?", &value, size);
  if (result != 1 || !names) return result;
  // The size limits the names as if they were stored one after another, each with a zero byte.
  // With size 16 the count starts at 1, "GSM" brings it to 5 and "UCS2" to 10. The first name that
  // does not fit ends the list, even if a shorter one follows.
  std::size_t used = 1;  // the closing empty name
  for (std::string& name : info::CharSetNamesFromList(value)) {
    if (used + name.size() + 1 > size) break;
    used += name.size() + 1;
    names->push_back(std::move(name));
  }
  return result;
}

int CGSMInfo_Generic::GetBestCharSet(bool unicode) {
  // A reference to the member, so that the assignment below fills the right one of the two caches.
  // A negative value means not determined yet.
  int& cached = unicode ? bestUnicodeCharSet_ : bestPlainCharSet_;
  if (cached >= 0) return cached;
  std::vector<std::string> names;
  int best = info::kCharSetGsm;
  if (ListCharSets(&names, kResponseBufferSize) == 1) {
    if (names.size() > kMaxCharSets) names.resize(kMaxCharSets);
    for (std::string& name : names) name = name.substr(0, kCharSetNameMax);
    best = info::BestCharSet(names, unicode);
  }
  // The GSM default is stored too when the list could not be read, so a failed query is not
  // repeated by later calls.
  cached = best;
  nuvgprs::LogTrace(LoggerOf(transport()), 'D', 1, "CGSMInfo_Generic::SetCharSet : %d - %d - %x", bestPlainCharSet_,
                    currentCharSet_, unicode ? 1 : 0);
  return cached;
}

int CGSMInfo_Generic::IsUnicodeCode(int code) {
  return code == info::kCharSetUcs2 || code == info::kCharSetUtf8 ? 1 : 0;
}

int CGSMInfo_Generic::IsUnicodeCapable() { return IsUnicodeCode(GetBestCharSet(true)); }

int CGSMInfo_Generic::NeedsUnicode(std::string_view ansiText) {
  return CGSMCharset::NeedsUnicode(ansiText, false) ? 1 : 0;
}

int CGSMInfo_Generic::GetCharSet(std::string* name, std::size_t size) {
  if (name) name->clear();
  std::string value;
  // One byte more than the caller's size is requested; the name is cut to the caller's size
  // further down.
  int result = Query("+CSCS?", &value, size + 1);
  if (result == 1) {
    const std::optional<std::string> read = info::CharSetFromValue(value);
    if (read) {
      const std::string cut = GSMInfoGenericCut(*read, size);
      if (name) *name = cut;
      // The current code follows the phone's answer even if the caller passed no name. It is
      // derived from the cut name, so a very small size can change which code is found.
      currentCharSet_ = CharSetCode(cut);
    } else {
      result = 0;
    }
  }
  nuvgprs::LogTrace(LoggerOf(transport()), 'D', 1, "CGSMInfo_Generic::GetCharSet : %s - %d", name ? *name : std::string(),
                    currentCharSet_);
  return result;
}

int CGSMInfo_Generic::GetCharSetCode() {
  if (currentCharSet_ >= 0) return currentCharSet_;
  std::string name;
  // After a failed read GSM is assumed and remembered. The phone is not asked again from here, but
  // a later successful SetCharSet or GetCharSet replaces the assumption.
  if (GetCharSet(&name, kResponseBufferSize) != 1) currentCharSet_ = info::kCharSetGsm;
  return currentCharSet_;
}

int CGSMInfo_Generic::SetCharSet(std::string_view name) {
  nuvgprs::LogTrace(LoggerOf(transport()), 'D', 1, "CGSMInfo_Generic::SetCharSet : %s - %d", name, currentCharSet_);
  const int result = Execute(plat::Format("+CSCS=\"%s\"", atcommand::QuoteText(name)));
  // Updated only after the phone accepted the change, because SetCharSetCode relies on this value
  // to skip the command.
  if (result == 1) currentCharSet_ = CharSetCode(name);
  return result;
}

int CGSMInfo_Generic::SetCharSetCode(int code) {
  // No command is sent if the set is already believed to be active. A change made on the phone
  // without SetCharSet goes unnoticed until GetCharSet reads it again.
  if (code == currentCharSet_) return 1;
  return SetCharSet(CharSetName(code));
}

int CGSMInfo_Generic::CharSetCode(std::string_view name) { return info::CharSetCodeOf(name); }
std::string CGSMInfo_Generic::CharSetName(int code) { return std::string(info::CharSetNameOf(code)); }

int CGSMInfo_Generic::GetIMSI(std::string* imsi, std::size_t size) {
  if (imsi) imsi->clear();
  std::string value;
  const int result = Query("+CIMI", &value, kResponseBufferSize);
  if (result == 1 && imsi) *imsi = GSMInfoGenericCut(value, size);
  return result;
}

// --- operators -------------------------------------------------------------------------

int CGSMInfo_Generic::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  // On entry *count is the capacity, on return the number of operators found. It has to be read
  // here, before the next line clears it.
  const std::size_t capacity = count && *count > 0 ? static_cast<std::size_t>(*count) : 0;
  if (count) *count = 0;
  if (records) records->clear();
  ChannelTimeoutScope timeout(*this, kOperatorListTimeoutMs);
  ChannelSyntaxScope once(*this, 1);
  std::string answer;
  if (!ReadLoop("+COPS=?", &answer, nullptr)) return 2;
  // A refusal ("+CME ERROR: 30" with the radio off) is no list, though its
  // number reads like one without names.
  if (CheckResult(answer) >= 2) return 2;
  // An answer without any final result also gets this far, since CheckResult gives 0 for it;
  // whether it holds a usable list is left to the parser.
  std::optional<std::vector<OperatorEntry>> found = info::OperatorsFromList(answer, capacity);
  if (!found) return 2;
  for (const OperatorEntry& entry : *found) {
    if (!entry.shortName.empty()) nuvgprs::LogTrace(LoggerOf(transport()), 'T', 1, "%s", entry.shortName);
  }
  if (count) *count = static_cast<int>(found->size());
  if (records) *records = std::move(*found);
  return 1;
}

// Negative numbers and a null name leave their part out: 0, -1, null gives +COPS=0, and 1, 2,
// "00101" gives +COPS=1,2,"00101". No empty field is kept for a missing format, so a name needs a
// format with it, or it would move into the format's place.
int CGSMInfo_Generic::SelectOperatorRaw(int mode, int format, const std::string* name) {
  ChannelTimeoutScope timeout(*this, kOperatorListTimeoutMs);
  std::string line = "+COPS=";
  if (mode >= 0) line += std::to_string(mode);
  if (format >= 0) line += "," + std::to_string(format);
  if (name) line += ",\"" + atcommand::QuoteText(*name) + "\"";
  return Execute(line);
}

// The format number must match the kind of name sent: 2 for numeric, 0 for long, 1 for short. The
// numeric code is preferred and the short name is the last choice. An entry with no name at all
// returns 0 with nothing sent.
int CGSMInfo_Generic::SelectOperator(const OperatorEntry& entry, int mode) {
  if (entry.status == OperatorEntry::kAutomatic) return SelectOperatorRaw(mode, -1, nullptr);
  if (!entry.numeric.empty()) return SelectOperatorRaw(mode, 2, &entry.numeric);
  if (!entry.longName.empty()) return SelectOperatorRaw(mode, 0, &entry.longName);
  if (!entry.shortName.empty()) return SelectOperatorRaw(mode, 1, &entry.shortName);
  return 0;
}

int CGSMInfo_Generic::GetOperator(std::string* name, std::size_t size) {
  if (name) name->clear();
  std::string value;
  const int result = Query("+COPS?", &value, kResponseBufferSize);
  if (result == 1 && name) *name = GSMInfoGenericCut(info::OperatorFromValue(value), size);
  return result;
}

// --- clock ---------------------------------------------------------------------------------

int CGSMInfo_Generic::GetClock(plat::SystemTime* time, int* zone) {
  std::string value;
  if (Query("+CCLK?", &value, kResponseBufferSize) != 1 || value.empty()) return 0;
  // Without a time pointer the call only tests whether the phone returns a clock value; the zone
  // is not written then.
  if (!time) return 1;
  *time = plat::SystemTime{};
  const std::optional<ClockReading> reading = info::ClockFromValue(value);
  // The caller's time has already been reset by now, so an unreadable value leaves an empty time,
  // while a failed query above leaves the old one.
  if (!reading) return 0;
  *time = reading->time;
  if (zone) *zone = reading->zone;
  return 1;
}

int CGSMInfo_Generic::SetClock(const plat::SystemTime* time, int zone) {
  // A null time means the computer's present local time.
  const plat::SystemTime local = time ? *time : plat::LocalNow();
  if (zone == kZoneOfComputer) {
    // The offset in force at the time sent, daylight saving included, so
    // that the zone agrees with the local time on the phone's display.
    const std::optional<plat::SystemTime> utc = plat::LocalToUtc(local);
    const std::optional<plat::FileTime> utcFile = utc ? plat::ToFileTime(*utc) : std::nullopt;
    plat::TimeZoneInfo current;
    const plat::DaylightState state = plat::CurrentTimeZone(current);
    // If the time cannot be converted, the offset in force now is used instead. With a bias of -60
    // and a daylight bias of -60 this gives -120 during daylight saving and -60 otherwise.
    const std::int32_t bias = utcFile ? plat::BiasAt(*utcFile)
                                      : current.bias + (state == plat::DaylightState::Daylight ? current.daylightBias : 0);
    zone = info::ZoneFromBias(bias);
  }
  const int result = Execute(info::ClockCommand(local, zone, true));
  // Any result but 1, including no answer, leads to a second try with the other form of the
  // command; its result is the one returned.
  if (result == 1) return result;
  return Execute(info::ClockCommand(local, zone, false));
}

// --- audio and the rest ----------------------------------------------------------------------

int CGSMInfo_Generic::SetVolume(int volume) { return Execute(plat::Format("+CLVL=%d", info::VolumeLevel(volume))); }
int CGSMInfo_Generic::SetMute(bool on) { return Execute(plat::Format("+CMUT=%d", on ? 1 : 0)); }
int CGSMInfo_Generic::TestVolume() { return Execute("+CLVL=?"); }
int CGSMInfo_Generic::TestMute() { return Execute("+CMUT=?"); }

std::size_t CGSMInfo_Generic::CountEuroSigns(const char* bytes, std::size_t length) {
  return bytes ? info::CountEuroSigns(bytes, length) : 0;
}

int CGSMInfo_Generic::SetVoiceMailIndication(bool /*on*/) { return 0; }

// Both outputs are cleared although the result is 0, so a caller that ignores the result still
// finds defined values.
int CGSMInfo_Generic::GetVoiceMailIndication(int* state, int* count) {
  if (state) *state = 0;
  if (count) *count = 0;
  return 0;
}

std::string CGSMInfo_Generic::GetTapiModemName() { return {}; }
// The buffer comes back unchanged and the type is ignored. SetGprsAuth likewise reports 1 without
// sending anything.
std::string CGSMInfo_Generic::FormatGprsAuthCommand(std::string buffer, int /*type*/) { return buffer; }
int CGSMInfo_Generic::SetGprsAuth(int /*type*/) { return 1; }
int CGSMInfo_Generic::GetEMSAbility() { return 0; }
std::uint32_t CGSMInfo_Generic::GetWriteDelay() { return 0; }
// The cursor is passed on by reference, so the parser can move the caller's pointer. A null cursor
// gives 0, which cannot be told from a parsed zero.
int CGSMInfo_Generic::ParseHexByte(const char*& cursor) { return cursor ? info::ParseHexByte(cursor) : 0; }

}  // namespace dravinsel
