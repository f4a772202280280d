/*
 * Speaks the standard GSM AT commands: a method builds a command, sends it through the inherited
 * channel and passes the answer text to a reader in gsminfo. Single values go through QueryValue,
 * lists through MultiLineQuery, and SIM codes through SendCodeOnce. A call is dialled or answered
 * first, and CallWaitLoop then turns what the phone reports into numbered callback events until
 * the call ends. A result of 1 stands for success and 0 mostly for no usable answer, while other
 * codes come from CheckResult. Identity texts and character-set choices are kept in members after
 * the first successful question, and scope objects change timeouts and resend counts for the
 * length of a method.
 */
#include "connect/device/GSMInfoGeneric.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "connect/device/ChannelScopes.h"
#include "connect/device/DeviceStrings.h"
#include "connect/device/SerialChannel.h"
#include "platform/clock/Clock.h"
#include "platform/clock/TimeZone.h"
#include "platform/text/Format.h"

namespace nuvgprs {
namespace {

// Buffers of this size are vectors, which start zero-filled, so value[0] can be tested even when a
// query wrote nothing into them.
constexpr std::uint32_t kGSMInfoGenericValueSize = 1024;
// One read yields at most 259 characters and a zero; longer answers are joined from such pieces.
constexpr std::uint32_t kChunkSize = 260;
// A multi-line answer is read whole, up to this much; a device that talks
// on without a final result is not listened to for ever.
constexpr std::size_t kMaxAnswer = 64 * 1024;
// Stops a device that sends many tiny pieces. With full pieces of 259 characters the size limit
// acts first, since 254 reads already pass 65536.
constexpr int kMaxReads = 256;

// Copies as much as fits and ends the text with a zero: "12345" into a size of 4 leaves "123". A
// null buffer or a size of 0 is left alone, so callers can pass optional outputs straight through.
void GSMInfoGenericCopyOut(std::string_view text, char* out, std::uint32_t size) {
  if (out == nullptr || size == 0) return;
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::memmove(out, text.data(), n);
  out[n] = '\0';
}

// The field size counts the closing zero, so 32 keeps 31 characters. It must be at least 1,
// because 0 - 1 wraps to the largest size and nothing would be cut.
std::string GSMInfoGenericCut(std::string_view text, std::size_t fieldSize) { return std::string(text.substr(0, fieldSize - 1)); }

int GSMInfoGenericOkFlag(int result) { return result == 1 ? 1 : 0; }

// Gives null when there is no transport, so a caller that uses the logger directly has to test it
// first.
CLogClient* LoggerOf(IPortChannel* transport) { return transport != nullptr ? transport->GetLogger() : nullptr; }

}  // namespace

CGSMInfo_Generic::CGSMInfo_Generic(IPortChannel* transport) : CATPhoneChannel(transport) {
  TraceInstantiation(transport, 'D', "GSMInfo_Generic");
}

// An empty cache means "not read yet". A failed or empty answer leaves it empty, so the next call
// asks the device again, while a text once read is never asked for twice. The returned reference
// is the member itself and changes with it.
const std::string& CGSMInfo_Generic::CachedIdentity(std::string& cache, std::string_view command, std::size_t size) {
  if (!cache.empty()) return cache;
  std::vector<char> value(kGSMInfoGenericValueSize);
  if (QueryValue(command, value.data(), kGSMInfoGenericValueSize) == 1) cache = GSMInfoGenericCut(value.data(), size);
  return cache;
}

// --- identity and flags ------------------------------------------------------------

int CGSMInfo_Generic::SetErrorFormat(bool on) {
  char value[64];
  return QueryValue(plat::Format("+CMEE=%u", on ? 1u : 0u), value, sizeof value);
}
const std::string& CGSMInfo_Generic::GetManufacturer() { return CachedIdentity(manufacturer_, "+CGMI", kManufacturerSize); }
const std::string& CGSMInfo_Generic::GetModel() { return CachedIdentity(model_, "+CGMM", kModelSize); }
const std::string& CGSMInfo_Generic::GetRevision() { return CachedIdentity(revision_, "+CGMR", kRevisionSize); }
const std::string& CGSMInfo_Generic::GetSerialNumber() { return CachedIdentity(serialNumber_, "+CGSN", kSerialSize); }
const std::string& CGSMInfo_Generic::GetExtraIdentity() { return extraIdentity_; }
// Fills the same cache that GetManufacturer reads, so no query follows. Setting an empty text has
// the opposite effect: the next getter call asks the device. SetModel works the same way.
void CGSMInfo_Generic::SetManufacturer(std::string_view text) { manufacturer_ = GSMInfoGenericCut(text, kManufacturerSize); }
void CGSMInfo_Generic::SetModel(std::string_view text) { model_ = GSMInfoGenericCut(text, kModelSize); }

// A device that does not answer the list query is taken to support the speed, so 1 means "not
// known to be refused" as well as "listed".
int CGSMInfo_Generic::IsSpeedSupported(std::uint32_t speed) {
  char value[256];
  if (QueryValue("+IPR=?", value, sizeof value) != 1) return 1;
  return gsminfo::SpeedListed(value, speed) ? 1 : 0;
}
// Automatic speed detection appears in the list as speed 0, so this inherits the 1 given for a
// failed query.
int CGSMInfo_Generic::IsAutoBaudSupported() { return IsSpeedSupported(0); }
// The answers from here to the end of the group are constants; no command is sent for them.
int CGSMInfo_Generic::NeedsRadioOn() { return 0; }
int CGSMInfo_Generic::GsmFlagA() { return 0; }
int CGSMInfo_Generic::UsesTapiLine() { return 0; }
int CGSMInfo_Generic::GsmFlagB() { return 0; }
int CGSMInfo_Generic::GsmFlagC() { return 0; }
int CGSMInfo_Generic::InitCallSupport() { return 0; }
int CGSMInfo_Generic::HasRingIndicator() { return 1; }
int CGSMInfo_Generic::GsmFlagD() { return 0; }
int CGSMInfo_Generic::GsmFlagE() { return 1; }
int CGSMInfo_Generic::GsmFlagF(int) { return 0; }
int CGSMInfo_Generic::GsmFlagG() { return 0; }
int CGSMInfo_Generic::GsmFlagH(int) { return 2; }
int CGSMInfo_Generic::GsmFlagJ() { return 0; }
int CGSMInfo_Generic::GsmFlagK() { return 0; }

// --- speed and flow control --------------------------------------------------------------

std::uint32_t CGSMInfo_Generic::GetMaxSpeed() {
  char value[256];
  // The same fallback, 57600, also results from a list without a usable number, so a caller cannot
  // tell the two cases apart.
  if (QueryValue("+IPR=?", value, sizeof value) != 1) return gsminfo::kFallbackSpeed;
  return gsminfo::MaxSpeedOf(value);
}

std::uint32_t CGSMInfo_Generic::GetDefaultSpeed() { return 19200; }

int CGSMInfo_Generic::SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) {
  return SetSpeedPausing(speed, phoneFollowsPort, 0);
}

// Changes the speed of both ends and proves it with Synchronise. *speed is input and output: 0 is
// replaced by a real speed, and after a failed change of the port or failed synchronisation it
// holds the previous speed. The result is 1 even when only the synchronisation failed, so a caller
// must compare *speed to learn which speed is in force.
int CGSMInfo_Generic::SetSpeedPausing(std::uint32_t* speed, bool phoneFollowsPort, std::uint32_t pauseMs) {
  CSerialChannel* serial = SerialTransport();
  // Without a serial port there is no speed to change, which counts as success.
  if (serial == nullptr || speed == nullptr) return 1;
  // Must be read before anything is changed, because every way back depends on it.
  const std::uint32_t previous = serial->settings().dteSpeed;
  if (phoneFollowsPort) {
    // Speed 0 in this mode switches the device to automatic detection, and the port then takes the
    // highest listed speed for the device to detect.
    if (*speed == 0) {
      (void)Execute("+IPR=0");
      *speed = GetMaxSpeed();
    }
    const bool accepted = serial->SetSpeed(*speed) != 0;
    // The device is expected to adapt to the port, so no further speed command is needed and going
    // back only concerns the port.
    if (accepted && Synchronise(true) == 1) return 1;
    *speed = previous;
    (void)serial->SetSpeed(previous);
    return accepted ? 1 : 0;
  }
  // Here 0 is only a request for the highest listed speed, because the device is about to be told
  // a fixed number.
  if (*speed == 0) *speed = GetMaxSpeed();
  // The command has to go out at the old speed, before the port moves, or the device could not
  // read it. If it is refused, the port has not moved and needs no restoring.
  if (Execute(plat::Format("+IPR=%lu", static_cast<unsigned long>(*speed))) != 1) return 0;
  if (pauseMs != 0) plat::Sleep(pauseMs);  // a device that needs time before it listens at the new speed
  const bool accepted = serial->SetSpeed(*speed) != 0;
  if (accepted && Synchronise(true) == 1) return 1;
  // The device is told the previous speed again; the port goes back to it
  // too, or the two ends would stay apart and nothing more could be said.
  *speed = previous;
  (void)serial->SetSpeed(previous);
  (void)Execute(plat::Format("+IPR=%lu", static_cast<unsigned long>(previous)));
  return accepted ? 1 : 0;
}

int CGSMInfo_Generic::SetFlowControl(int mode) {
  static constexpr std::string_view kCommands[] = {"&K0", "&K3", "&K4", "&K6"};
  // The mode is an index into the table, so anything outside 0 to 3 is refused before the lookup.
  // Mode 1, for example, sends "&K3".
  if (mode < 0 || mode > 3) return 0;
  return GSMInfoGenericOkFlag(Execute(kCommands[mode]));
}

// --- SIM codes ---------------------------------------------------------------------------

int CGSMInfo_Generic::GetPasswordFacilities(PasswordFacilities* record) {
  if (record == nullptr) return 0;
  char value[512];
  if (QueryValue("+CPWD=?", value, sizeof value) != 1) return 0;
  // The reader adds to record->count and nothing here resets it, so the caller must hand over a
  // cleared record.
  gsminfo::ReadPasswordFacilities(value, *record);
  return 1;
}

int CGSMInfo_Generic::GetPinState() {
  char value[64];
  // The order of the tests matters: the buffer is not initialised, and value[0] is only looked at
  // once the query has succeeded.
  if (QueryValue("+CPIN?", value, sizeof value) != 1 || value[0] == '\0') return gsminfo::kPinUnknown;
  return gsminfo::PinStateOf(value);
}

int CGSMInfo_Generic::GetPinAttemptsLeft(int state) {
  const std::string_view name = gsminfo::PinCounterName(state);
  // States without a counter, such as ready or blocked, are answered without a command. -1 means
  // the count is unknown, not that no attempts are left.
  if (name.empty()) return -1;
  char value[256];
  // The counter name is used twice, as the quoted parameter here and to find the matching line in
  // the answer, since a device may list several counters.
  if (QueryValue("+CPINR=\"" + std::string(name) + "\"", value, sizeof value) != 1) return -1;
  return gsminfo::PinAttemptsOf(value, name);
}

namespace {
// One write, one answer: a code is never sent twice.
int SendCodeOnce(CATChannel& channel, const std::string& command, bool stripEcho) {
  if (channel.Send(command, true) == 0) return 0;
  std::vector<char> answer(kGSMInfoGenericValueSize);
  // A failed read returns 0 just like a failed write, although the code may have reached the card.
  // A caller must not treat 0 as permission to repeat the code, because wrong codes use up the
  // card's limited attempts.
  if (channel.ReadResponse(answer.data(), kGSMInfoGenericValueSize, stripEcho, true) == 0) return 0;
  return channel.CheckResult(answer.data());
}
}  // namespace

int CGSMInfo_Generic::EnterPin(std::string_view pin, std::string_view puk) {
  // An empty PUK selects plain PIN entry. Input that fails the checks returns 0 with nothing sent,
  // so it costs no attempt.
  if (!gsminfo::IsPinCode(pin) || (!puk.empty() && !gsminfo::IsPukCode(puk))) return 0;
  // With a PUK the order is PUK first, then the PIN, which becomes the new one: PUK 12345678 and
  // PIN 1234 give +CPIN="12345678","1234".
  const std::string command = puk.empty() ? "+CPIN=\"" + std::string(pin) + "\""
                                          : "+CPIN=\"" + std::string(puk) + "\",\"" + std::string(pin) + "\"";
  return SendCodeOnce(*this, command, true);
}

int CGSMInfo_Generic::EnterPuk(std::string_view puk, std::string_view newPin) {
  // Unlike EnterPin, an empty PUK is refused here and never falls back to plain PIN entry.
  if (!gsminfo::IsPukCode(puk) || !gsminfo::IsPinCode(newPin)) return 0;
  return SendCodeOnce(*this, "+CPIN=\"" + std::string(puk) + "\",\"" + std::string(newPin) + "\"", true);
}

int CGSMInfo_Generic::ChangePassword(std::string_view facility, std::string_view oldCode, std::string_view newCode) {
  // Each text is checked before it is placed between quotes. A refusal returns 0, the same value
  // as a failed exchange.
  if (!gsminfo::IsFacilityName(facility) || !gsminfo::IsPinCode(oldCode) || !gsminfo::IsPinCode(newCode)) return 0;
  return SendCodeOnce(*this,
                      "+CPWD=\"" + std::string(facility) + "\",\"" + std::string(oldCode) + "\",\"" +
                          std::string(newCode) + "\"",
                      false);
}

int CGSMInfo_Generic::SetFacilityLock(std::string_view facility, bool lock, std::string_view password, int* error) {
  // When the arguments are refused, *error is not written; it is set only after an exchange was
  // tried, and then equals the returned result.
  if (!gsminfo::IsFacilityName(facility) || !gsminfo::IsPinCode(password)) return 0;
  const int result = SendCodeOnce(
      *this, "+CLCK=\"" + std::string(facility) + "\"," + (lock ? "1" : "0") + ",\"" + std::string(password) + "\"", true);
  if (error != nullptr) *error = result;
  return result;
}

// Returns the raw result of the command. An error is also non-zero, so compare with 1 and do not
// use the value as a truth value; IsFunctionLevelSupported, by contrast, folds its result to 0 or
// 1.
int CGSMInfo_Generic::IsPinQuerySupported() { return Execute("+CPIN=?"); }
// This test and the similar ones below differ only in the prefix they look for. A final result
// completes the answer even when the prefix never appeared, so an error ends the wait too.
int CGSMInfo_Generic::IsPinAnswerComplete(std::string_view text) {
  return gsminfo::AnswerComplete(text, "+CPIN:", CheckResult(text)) ? 1 : 0;
}
int CGSMInfo_Generic::IsFacilityAnswerComplete(std::string_view text) {
  return gsminfo::AnswerComplete(text, "+CLCK:", CheckResult(text)) ? 1 : 0;
}
int CGSMInfo_Generic::IsCallListAnswerComplete(std::string_view text) {
  return gsminfo::AnswerComplete(text, "+CLCC:", CheckResult(text)) ? 1 : 0;
}
int CGSMInfo_Generic::IsCallWaitingAnswerComplete(std::string_view text) {
  return gsminfo::AnswerComplete(text, "+CCWA:", CheckResult(text)) ? 1 : 0;
}
int CGSMInfo_Generic::IsForwardingAnswerComplete(std::string_view text) {
  return gsminfo::AnswerComplete(text, "+CCFC:", CheckResult(text)) ? 1 : 0;
}
int CGSMInfo_Generic::CheckSimReady() { return 0; }
int CGSMInfo_Generic::GetStartupState() { return 2; }

// The multi-line queries are read whole before their lines are taken, so a
// line that arrives in two reads is read as one.
int CGSMInfo_Generic::ReadWholeAnswer(std::string& answer) {
  char chunk[kChunkSize];
  // Both limits are tested before a read, so the text can pass the size limit by up to one piece.
  for (int read = 0; read < kMaxReads && answer.size() < kMaxAnswer; ++read) {
    // A failed read ends the loop but keeps what has arrived, which MultiLineQuery still uses.
    if (ReadResponse(chunk, sizeof chunk, false, false) == 0) break;
    answer += chunk;
    // The joined text is checked, not the last piece, because a final "OK" may arrive as "O" in
    // one read and "K" in the next.
    if (const int result = CheckResult(answer); result != 0) return result;
  }
  return 0;
}

// Sends a command and calls line once for each answer line with the prefix, passing the text after
// it. start is returned only when the command could not be written; otherwise the final result is,
// or 0 when none came.
template <class Line>
int CGSMInfo_Generic::MultiLineQuery(std::string_view command, std::string_view prefix, Line line, int start,
                                     bool ownTimeout) {
  // The optional lets a conditional timeout last until the method returns. A scope object declared
  // inside the if would end there, before anything is sent.
  std::optional<ReadTimeoutScope> timeout;
  if (ownTimeout) timeout.emplace(*this, kMultiLineReadMs);
  if (Send(command, true) == 0) return start;
  std::string answer;
  const int result = ReadWholeAnswer(answer);
  // The lines are handed over whatever the result was, so an answer that broke off still delivers
  // the lines it held.
  for (const std::string& text : gsminfo::AnswerLinesAfter(answer, prefix)) line(text);
  return result;
}

int CGSMInfo_Generic::GetFacilityLock(std::string_view facility) {
  if (!gsminfo::IsFacilityName(facility)) return 2;
  // 2 means that no status was learned, whether the name was refused, the write failed or no line
  // was readable. The result of the query is dropped, and with several readable lines the last one
  // decides.
  int status = 2;
  (void)MultiLineQuery(
      "+CLCK=\"" + std::string(facility) + "\",2", "+CLCK:",
      [&](const std::string& text) {
        if (const std::optional<int> s = gsminfo::FacilityStatusOf(text)) status = *s;
      },
      2, true);
  return status;
}

// --- radio, battery, signal, registration -------------------------------------------------------

int CGSMInfo_Generic::IsFunctionLevelSupported() { return GSMInfoGenericOkFlag(Execute("+CFUN=?")); }

int CGSMInfo_Generic::IsRadioOn() {
  char value[512];
  // A failed query counts as radio off, so 0 does not prove that the phone reported it.
  if (QueryValue("+CFUN?", value, sizeof value) != 1) return 0;
  return gsminfo::RadioOnOf(value);
}

int CGSMInfo_Generic::SetFunctionLevel(int level) { return Execute(plat::Format("+CFUN=%d", level)); }

int CGSMInfo_Generic::GetBatteryMode(int* mode) {
  // This default stays in place when the query fails or its value is empty, so the returned result
  // has to be looked at as well.
  if (mode != nullptr) *mode = 4;
  char value[64];
  const int result = QueryValue("_OSBM?", value, sizeof value);
  if (result == 1 && value[0] != '\0' && mode != nullptr) *mode = gsminfo::DecimalOf(value);
  return result;
}

int CGSMInfo_Generic::GetBattery(int* charge) {
  if (charge != nullptr) *charge = -1;
  char value[64];
  const int result = QueryValue("+CBC", value, sizeof value);
  if (result != 1) return result;
  const std::optional<int> reading = gsminfo::BatteryChargeOf(value);
  // An answer that arrived but cannot be read turns the result into 0. A readable one with a
  // connection status other than 0 keeps result 1 but gives -1: "0,80" yields 80, "1,80" yields
  // -1.
  if (!reading) return 0;
  if (charge != nullptr) *charge = *reading;
  return result;
}

int CGSMInfo_Generic::GetSignal(int* bars, int* flag) {
  if (bars != nullptr) *bars = -1;
  // Set to 1 before the query and not touched again, whatever the phone answers.
  if (flag != nullptr) *flag = 1;
  char value[63];
  const int result = QueryValue("+CSQ", value, sizeof value);
  if (result != 1) return result;
  // For example, "17,99" has a first item within 16 to 30 and gives 4 bars.
  const std::optional<int> reading = gsminfo::SignalBarsOf(value);
  if (!reading) return 0;
  if (bars != nullptr) *bars = *reading;
  return result;
}

int CGSMInfo_Generic::IsRoaming(int* roaming) {
  // Stays 0 when the query fails, so only a returned 1 makes "not roaming" a real answer.
  if (roaming != nullptr) *roaming = 0;
  char value[64];
  const int result = QueryValue("+CREG?", value, sizeof value);
  if (result == 1 && roaming != nullptr && gsminfo::IsRoamingValue(value)) *roaming = 1;
  return result;
}

// --- character sets -----------------------------------------------------------------------------

int CGSMInfo_Generic::CharSetCode(std::string_view name) { return gsminfo::CharSetCode(name); }
std::string_view CGSMInfo_Generic::CharSetName(int code) { return gsminfo::CharSetName(code); }
int CGSMInfo_Generic::IsUnicodeCharSet(int code) { return code == 1 || code == 2 ? 1 : 0; }
int CGSMInfo_Generic::NeedsUnicode(std::string_view text) { return gsminfo::NeedsUnicodeText(text) ? 1 : 0; }

int CGSMInfo_Generic::SupportsUnicode() {
  // Only chooses a character set and does not switch the phone to it. The choice is cached, so
  // later calls send nothing.
  const int choice = SelectCharSet(true);
  return choice == 1 || choice == 2 ? 1 : 0;
}

int CGSMInfo_Generic::GetCharSet(std::string* name) {
  std::vector<char> value(kGSMInfoGenericValueSize);
  const int result = QueryValue("+CSCS?", value.data(), kGSMInfoGenericValueSize);
  const std::optional<std::string> text = result == 1 ? gsminfo::FirstTextItem(value.data()) : std::nullopt;
  // Any failure, an error result included, comes back as 0, and currentCharSet_ keeps its old
  // value.
  if (!text) return 0;
  // A name without a code of its own is stored as code 0, while *name still receives the phone's
  // exact text.
  currentCharSet_ = CharSetCode(*text);
  LogTrace(LoggerOf(transport()), 'D', 1, "CGSMInfo_Generic::GetCharSet : %s - %d", text->c_str(), currentCharSet_);
  if (name != nullptr) *name = *text;
  return result;
}

int CGSMInfo_Generic::SetCharSet(std::string_view name) {
  const std::string text(name);
  LogTrace(LoggerOf(transport()), 'D', 1, "CGSMInfo_Generic::SetCharSet : %s - %d", text.c_str(), currentCharSet_);
  // A quote inside the name would close the parameter early and change the command.
  if (text.empty() || !gsminfo::IsQuotableName(text)) return 0;
  const int result = Execute("+CSCS=\"" + text + "\"");
  // Updated only after the phone has accepted the set, so the member keeps describing the phone
  // and not the request.
  if (result == 1) currentCharSet_ = CharSetCode(text);
  return result;
}

int CGSMInfo_Generic::SetCharSetCode(int code) {
  // Saves the command when the set is already active. While the member is still -1, none of the
  // codes 0 to 2 matches and the command is sent.
  if (code == currentCharSet_) return 1;
  return SetCharSet(CharSetName(code));
}

int CGSMInfo_Generic::GetCurrentCharSet() {
  if (currentCharSet_ != -1) return currentCharSet_;
  if (GetCharSet(nullptr) == 1) return currentCharSet_;
  // The fallback is stored, so later calls here do not ask again after a failed read. A successful
  // GetCharSet or SetCharSet replaces it.
  currentCharSet_ = CharSetCode("");
  return currentCharSet_;
}

int CGSMInfo_Generic::ListCharSets(char* out, std::uint32_t size) {
  if (out == nullptr || size == 0) return 0;
  std::vector<char> value(kGSMInfoGenericValueSize);
  const int result = QueryValue("+CSCS=?", value.data(), kGSMInfoGenericValueSize);
  std::size_t used = 0;
  if (result == 1) {
    for (const std::string& name : gsminfo::TextItems(value.data())) {
      // With a size of 10, "GSM" needs 0+3+2 bytes and leaves used at 4; "UCS2" then needs 4+4+2,
      // which just fits, and leaves 9 for the closing zero. The first name that does not fit ends
      // the list without changing the result.
      if (used + name.size() + 2 > size) break;  // the name, its zero and the list's
      std::memcpy(out + used, name.c_str(), name.size() + 1);
      used += name.size() + 1;
    }
  }
  // The test in the loop keeps used below size, so this write stays inside the buffer. Without any
  // names it leaves an empty list.
  out[used] = '\0';
  return result;
}

int CGSMInfo_Generic::SelectCharSet(bool preferUnicode) {
  // A reference, so that the assignment below lands in the member. The two preferences are cached
  // apart because the same list can give different choices.
  int& cached = preferUnicode ? unicodeChoice_ : plainChoice_;
  if (cached != -1) return cached;
  std::vector<char> list(kGSMInfoGenericValueSize);
  (void)ListCharSets(list.data(), kGSMInfoGenericValueSize);
  // A failed listing leaves an empty list and the choice 0, which is cached like any other, so the
  // phone is not asked again.
  cached = gsminfo::ChooseCharSet(gsminfo::NamesOfBuffer(list.data(), kGSMInfoGenericValueSize), preferUnicode);
  LogTrace(LoggerOf(transport()), 'D', 1, "CGSMInfo_Generic::SetCharSet : %d - %d - %x", cached, currentCharSet_,
           preferUnicode ? 1 : 0);
  return cached;
}

// --- IMSI and operators -------------------------------------------------------------------------------

int CGSMInfo_Generic::GetIMSI(char* out, std::uint32_t size) {
  std::vector<char> value(kGSMInfoGenericValueSize);
  const int result = QueryValue("+CIMI", value.data(), kGSMInfoGenericValueSize);
  // On failure the caller's buffer is emptied, so no earlier text can pass for an IMSI.
  GSMInfoGenericCopyOut(result == 1 ? std::string_view(value.data()) : std::string_view(), out, size);
  return result;
}

int CGSMInfo_Generic::SupportsIMSI() { return 1; }

int CGSMInfo_Generic::ListOperators(OperatorRecord* operators, int* count) {
  // The reader's third parameter carries the data pointer of ListOperatorsWith, which this reader
  // does not need.
  const OperatorReader generic = [](std::string_view answer, std::size_t limit, const void*) {
    return gsminfo::OperatorsOf(answer, limit);
  };
  return ListOperatorsWith(operators, count, generic, nullptr, 0);
}

int CGSMInfo_Generic::ListOperatorsWith(OperatorRecord* operators, int* count, OperatorReader reader, const void* data,
                                        int maxReads) {
  // *count is the capacity of the array on entry and the number of stored operators on return. A
  // null count or a negative value means room for none.
  const int capacity = count != nullptr ? std::max(*count, 0) : 0;
  if (count != nullptr) *count = 0;
  // +COPS=? makes the phone search for networks, which takes far longer than an ordinary query.
  // This timeout and the resend count of 1 hold until the method returns.
  ReadTimeoutScope slow(*this, kLongReadMs);
  ResendScope once(*this, 1);
  if (Send("+COPS=?", true) == 0) return 0;
  std::string answer;
  int result = 0;
  if (maxReads <= 0) {
    result = ReadWholeAnswer(answer);
  } else {
    char chunk[kChunkSize];
    // With a positive maxReads the wait is bounded by the number of reads; a failed read or a
    // final result ends it earlier.
    for (int read = 0; read < maxReads; ++read) {
      if (ReadResponse(chunk, sizeof chunk, false, false) == 0) break;
      answer += chunk;
      if ((result = CheckResult(answer)) != 0) break;
    }
  }
  // A text without any ':' holds no operator list and gives 2, even if a final result was found.
  // *count is then already 0.
  if (answer.find(':') == std::string::npos) return 2;
  // A null array gives the limit 0. The loop below writes without further checks, so it relies on
  // every reader keeping to its limit.
  const std::vector<OperatorRecord> found =
      reader(answer, operators != nullptr ? static_cast<std::size_t>(capacity) : 0, data);
  for (std::size_t i = 0; i < found.size(); ++i) {
    operators[i] = found[i];
    if (!found[i].shortName.empty() && transport() != nullptr && transport()->GetLogger() != nullptr) {
      transport()->GetLogger()->Write('T', 1, found[i].shortName);
    }
  }
  if (count != nullptr) *count = static_cast<int>(found.size());
  // Can be 0 although operators were stored, when the list arrived but no final result did.
  return result;
}

int CGSMInfo_Generic::SetOperator(int mode, int format, const char* name) {
  // The name goes between quotes in the command, so one that contains a quote is refused before
  // anything is sent.
  if (name != nullptr && !gsminfo::IsQuotableName(name)) return 0;
  ReadTimeoutScope slow(*this, kLongReadMs);
  std::string command = "+COPS=";
  // Negative numbers leave their field out: mode 1, format 2 and the name 00101 give
  // +COPS=1,2,"00101", while mode 0 with nothing else gives +COPS=0.
  if (mode >= 0) command += std::to_string(mode);
  if (format >= 0) command += "," + std::to_string(format);
  if (name != nullptr) command += ",\"" + std::string(name) + "\"";
  return Execute(command);
}

int CGSMInfo_Generic::SelectOperator(OperatorSelection selection) {
  const OperatorRecord& r = selection.record;
  // A status of -1 marks a selection without an operator, so only the mode is sent.
  if (r.status == -1) return SetOperator(selection.mode, -1, nullptr);
  // The first name present is used, numeric before long before short, and the format number must
  // match it: 2, 0 and 1. A record without any name sends nothing and returns 0.
  if (!r.numeric.empty()) return SetOperator(selection.mode, 2, r.numeric.c_str());
  if (!r.longName.empty()) return SetOperator(selection.mode, 0, r.longName.c_str());
  if (!r.shortName.empty()) return SetOperator(selection.mode, 1, r.shortName.c_str());
  return 0;
}

int CGSMInfo_Generic::GetOperator(char* out, std::uint32_t size) {
  // Emptied before the query, so a failure cannot leave an old operator name in the buffer.
  GSMInfoGenericCopyOut("", out, size);
  std::vector<char> value(kGSMInfoGenericValueSize);
  const int result = QueryValue("+COPS?", value.data(), kGSMInfoGenericValueSize);
  if (result == 1) GSMInfoGenericCopyOut(gsminfo::OperatorOf(value.data()), out, size);
  return result;
}

void CGSMInfo_Generic::LookupOperatorName(std::string_view code, std::string* out) const {
  if (out == nullptr) return;
  // An unknown code leaves *out as it was, so a caller can preset the text to show in that case.
  if (std::optional<std::string> name = gsminfo::LookupOperatorName(code)) *out = std::move(*name);
}

// --- clock -------------------------------------------------------------------------------------------------

int CGSMInfo_Generic::GetClock(plat::SystemTime* time, int* zone) {
  std::vector<char> value(kGSMInfoGenericValueSize);
  if (QueryValue("+CCLK?", value.data(), kGSMInfoGenericValueSize) != 1 || value[0] == '\0') return 0;
  // A null time only asks whether the phone gives a clock value; the text is not checked and *zone
  // is not written.
  if (time == nullptr) return 1;
  // A text that is no date is not reported as the phone's time.
  const std::optional<gsminfo::ClockReading> reading = gsminfo::ClockOf(value.data());
  if (!reading) return 0;
  *time = reading->time;
  if (zone != nullptr) *zone = reading->zone;
  return 1;
}

int CGSMInfo_Generic::SetClock(const plat::SystemTime* time, int zone) {
  // A null time means the computer's own local time.
  const plat::SystemTime local = time != nullptr ? *time : plat::LocalNow();
  if (zone == kZoneOfComputer) {
    // The offset in force at the time set, summer time included: the base
    // bias alone would put the phone an hour off all summer.
    const std::optional<plat::SystemTime> utc = plat::LocalToUtc(local);
    // When the given time cannot be converted, the offset in force at this moment is used instead.
    const std::optional<plat::FileTime> utcFile = utc ? plat::ToFileTime(*utc) : std::nullopt;
    // The bias is in minutes with the opposite sign: -120 becomes +8 quarter hours.
    zone = gsminfo::ZoneFromBias(plat::BiasAt(utcFile ? *utcFile : plat::FileTimeNow()));
  }
  // Some phones reject a zone in this command, so a failure is followed by a second try without
  // it, whose result is then the one returned.
  if (Execute(gsminfo::ClockCommand(local, zone, true)) == 1) return 1;
  return Execute(gsminfo::ClockCommand(local, zone, false));
}

// --- calls ---------------------------------------------------------------------------------------------------

int CGSMInfo_Generic::DialVoice(std::string_view number) {
  // Dial text only, and then as the phone dials it; nothing is left of a
  // number that was no number.
  const std::string normal = gsminfo::IsDialText(number) ? DialNumber(number) : std::string();
  // Covers both a text refused by the check and one that normalises to nothing, so a bare "D;" is
  // never sent.
  if (normal.empty()) return 0;
  ReadTimeoutScope dial(*this, kDialReadMs);
  std::vector<char> value(kGSMInfoGenericValueSize);
  // The semicolon makes this a voice call; without it the phone would try to set up a data call.
  const int result = QueryValue("D" + normal + ";", value.data(), kGSMInfoGenericValueSize);
  // A text sent along with the result is read as a number, which replaces the result. Text that
  // does not start with a number therefore gives 0.
  if (value[0] != '\0' && (result == 1 || result == 2)) return gsminfo::DecimalOf(value.data());
  return result;
}

int CGSMInfo_Generic::AnswerCall() {
  ReadTimeoutScope answer(*this, kAnswerReadMs);
  if (Send("A\r", true) == 0) return 1;
  std::vector<char> buffer(kGSMInfoGenericValueSize);
  if (ReadResponse(buffer.data(), kGSMInfoGenericValueSize, true, true) == 0) return 1;
  return CheckResult(buffer.data());
}

int CGSMInfo_Generic::HangUp(bool escapeFirst) {
  // "+++" takes the phone out of data mode so that it listens to ATH0. The text carries its own AT
  // and line ends, hence the false, which keeps the channel from framing it.
  if (escapeFirst) return Execute("+++\rATH0\r", false);
  ReadTimeoutScope hangUp(*this, kDialReadMs);
  return Execute("H");
}

int CGSMInfo_Generic::ListCalls(std::vector<CallRecord>* calls, int* count) {
  return ListCallsWith("+CLCC", "+CLCC:", calls, count);
}

int CGSMInfo_Generic::ListCallsWith(std::string_view command, std::string_view prefix, std::vector<CallRecord>* calls,
                                    int* count) {
  // The count restarts at 0 but calls are appended to the vector, so the two agree only if the
  // vector was empty.
  if (count != nullptr) *count = 0;
  return MultiLineQuery(
      command, prefix,
      [&](const std::string& text) {
        const std::optional<CallRecord> call = gsminfo::CallOf(text);
        if (!call) return;
        if (calls != nullptr) calls->push_back(*call);
        if (count != nullptr) ++*count;
      },
      kNotWritten, false);
}

int CGSMInfo_Generic::ParseCallerIdLine(std::string_view, std::string*) { return 0; }

// Runs a command whose refusal may carry a number. -1 in *error means that none was given, and a
// refusal with a number is returned as plain 2.
int CGSMInfo_Generic::ErrorNumberSetter(std::string_view command, std::uint32_t timeoutMs, int* error) {
  ReadTimeoutScope slow(*this, timeoutMs);
  if (error != nullptr) *error = -1;
  std::vector<char> value(kGSMInfoGenericValueSize);
  int result = QueryValue(command, value.data(), kGSMInfoGenericValueSize);
  // An error number is packed above the low 16 bits, which hold 2 for an error: 0x00100002 gives
  // error 16 and result 2. The first test leaves a plain 2 alone.
  if (result > 2 && (result & 0xFFFF) == 2) {
    if (error != nullptr) *error = result >> 16;
    result = 2;
  } else if (value[0] != '\0' && (result == 1 || result == 2)) {
    // The number can also arrive as text beside the result. Any such text makes the outcome 2,
    // even when the result itself was 1.
    if (error != nullptr) *error = gsminfo::DecimalOf(value.data());
    result = 2;
  }
  return result;
}

int CGSMInfo_Generic::HoldCall(std::string_view mode, int* error) {
  // The mode goes into the command without quotes, so only one to three digits are let through.
  // This also makes the mode.front() below valid.
  const bool digits = !mode.empty() && mode.size() <= 3 &&
                      std::all_of(mode.begin(), mode.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) {
    if (error != nullptr) *error = -1;
    return 0;
  }
  ResendScope resends(*this, 3);
  const int result = ErrorNumberSetter("+CHLD=" + std::string(mode), kAnswerReadMs, error);
  // Modes that begin with 1 release calls, so when the phone refuses one, hanging up is tried
  // instead. The returned value is then that of HangUp, while *error keeps the number from the
  // refusal.
  if (mode.front() == '1' && result == 2) return HangUp(false);
  return result;
}

int CGSMInfo_Generic::GetCallWaiting(int presentation, int classes, int* status) {
  // Stays 0 when no line matches the class, so only the returned result separates "off" from "not
  // learned". With several matching lines the last one wins.
  if (status != nullptr) *status = 0;
  return MultiLineQuery(
      plat::Format("+CCWA=%d,%d", presentation, 2), "+CCWA:",
      [&](const std::string& text) {
        const std::optional<int> s = gsminfo::CallWaitingStatusOf(text, classes);
        if (s && status != nullptr) *status = *s;
      },
      kNotWritten, true);
}

int CGSMInfo_Generic::SetCallWaiting(int presentation, int mode, int* error) {
  return ErrorNumberSetter(plat::Format("+CCWA=%d,%d", presentation, mode), kMultiLineReadMs, error);
}

int CGSMInfo_Generic::GetForwarding(int reason, int classes, ForwardingRecord* record) {
  return MultiLineQuery(
      plat::Format("+CCFC=%d,%d", reason, 2), "+CCFC:",
      [&](const std::string& text) {
        const std::optional<ForwardingRecord> found = gsminfo::ForwardingOf(text, reason, classes);
        // *record is written only for a matching line and has no default, so the caller should
        // fill it beforehand to recognise an answer without a match.
        if (found && record != nullptr) *record = *found;
      },
      kNotWritten, true);
}

int CGSMInfo_Generic::EraseForwarding(int reason, int mode, int* error) {
  return ErrorNumberSetter(plat::Format("+CCFC=%d,%d", reason, mode), kMultiLineReadMs, error);
}

int CGSMInfo_Generic::SetForwarding(ForwardingRecord record, int* error) {
  // The number is placed between quotes and must fit the 31 characters of the record. An empty one
  // fails the first test, so nothing is registered without a number.
  if (!gsminfo::IsDialText(record.number) || record.number.size() >= ForwardingRecord::kNumberSize) {
    if (error != nullptr) *error = -1;
    return 0;
  }
  const std::string command =
      record.reason == 2
          ? plat::Format("+CCFC=%d,%d,\"%s\",%d,%d,,,,%d", record.reason, 3, record.number.c_str(), record.type,
                         record.classes, record.time)
          : plat::Format("+CCFC=%d,%d,\"%s\",%d,%d", record.reason, 3, record.number.c_str(), record.type, record.classes);
  return ErrorNumberSetter(command, kMultiLineReadMs, error);
}

int CGSMInfo_Generic::GetCLIR(int* setting, int* status) {
  // Only the setting gets a default; *status keeps the caller's value until a readable line
  // arrives.
  if (setting != nullptr) *setting = 0;
  return MultiLineQuery(
      "+CLIR?", "+CLIR:",
      [&](const std::string& text) {
        const std::optional<std::pair<int, int>> found = gsminfo::ClirOf(text);
        if (!found) return;
        if (setting != nullptr) *setting = found->first;
        if (status != nullptr) *status = found->second;
      },
      kNotWritten, true);
}

int CGSMInfo_Generic::SetCLIR(int setting, int* error) {
  return ErrorNumberSetter(plat::Format("+CLIR=%d", setting), kMultiLineReadMs, error);
}

// Runs the full loop with default dialect settings apart from colpSetsUp, and without a number to
// report.
int CGSMInfo_Generic::CallWaitLoop(CallEventCallback callback, void* user, std::uint32_t flags, bool colpSetsUp) {
  CallLoopDialect dialect;
  dialect.colpSetsUp = colpSetsUp;
  return CallWaitLoop(callback, user, flags, dialect, std::string());
}

// Follows a call that has already been dialled or answered. Event 0 asks whether to go on, 3
// reports set-up, 2, 4 and 5 report error, end and busy, 7 and 8 a ring and a waiting call.
// However the loop ends, event 6, the hang-up and a final event 4 follow in that order. The result
// is the last progress code, or 0 if there was none.
int CGSMInfo_Generic::CallWaitLoop(CallEventCallback callback, void* user, std::uint32_t flags,
                                   const CallLoopDialect& d, const std::string& number) {
  // The poll reads are traced without their dates while the call is set up.
  CLogClient* log = LoggerOf(transport());
  if (log != nullptr) {
    log->SetDateFlag(false);
    log->SetTickFlag(true);
  }
  int last = 0;
  {
    // The enclosing block ends this short timeout before the hang-up below, which then runs with
    // the timeout in force outside.
    ReadTimeoutScope poll(*this, kCallPollReadMs);
    char chunk[128];
    const auto sendKey = [&](gsminfo::CallProgress progress) {
      // Bit 0 of flags asks for the key command. An empty one, as GetSendKeyCommand gives here,
      // sends nothing.
      if ((flags & 1u) == 0 || GetSendKeyCommand().empty()) return;
      if (d.keyOnConnectOnly && progress != gsminfo::CallProgress::kConnect) return;
      // The key command needs longer than a poll read for its answer, so the timeout is raised
      // around it and then set back for the loop.
      if (d.keyWrapped) {
        (void)SetTimeout(1500);
        plat::Sleep(500);
        (void)Execute(GetSendKeyCommand());
        (void)SetTimeout(kCallPollReadMs);
        return;
      }
      if (d.keyPauseMs != 0) plat::Sleep(d.keyPauseMs);
      (void)Execute(GetSendKeyCommand());
    };
    // The callback is asked before each read, so a caller can stop the call within about one poll
    // interval. A read that brings nothing just leads to the next question.
    while (callback(0, nullptr, user) != 0) {
      if (ReadResponse(chunk, sizeof chunk, true, false) == 0) continue;
      const bool colp = atanswer::FindAfter(chunk, "COLP") != atanswer::kNoMatch;
      const bool waiting = d.waitingEnds && atanswer::FindAfter(chunk, "CCWA") != atanswer::kNoMatch;
      // Tested before any result in the same text. The event is 7, and last keeps whatever was
      // recorded earlier.
      if (d.ringEnds && atanswer::FindAfter(chunk, "RING") != atanswer::kNoMatch) {
        (void)callback(7, nullptr, user);
        break;
      }
      gsminfo::CallProgress progress = gsminfo::CallProgressOf(chunk, CATChannel::CheckResult(chunk));
      // In this dialect the COLP line marks the moment the other side answers. It is recorded as 1
      // and reported as event 3, and the loop goes on to wait for the end unless a waiting call
      // arrived in the same text.
      if (d.colpAnswers && colp) {
        last = 1;
        if (callback(3, nullptr, user) == 0) break;
        if (waiting) {
          (void)callback(8, nullptr, user);
          break;
        }
        continue;
      }
      if (waiting) {
        (void)callback(8, nullptr, user);
        break;
      }
      if (d.colpAnswers && progress == gsminfo::CallProgress::kOk) continue;  // not answered yet
      // A COLP line without a result counts as connected, so it takes the same path as CONNECT
      // below, key command included.
      if (d.colpSetsUp && progress == gsminfo::CallProgress::kNothing && colp) progress = gsminfo::CallProgress::kConnect;
      if (progress == gsminfo::CallProgress::kNothing) continue;
      last = static_cast<int>(progress);
      if (progress == gsminfo::CallProgress::kOk || progress == gsminfo::CallProgress::kConnect) {
        sendKey(progress);
        // The number goes with an OK only; for CONNECT the callback gets null even in a dialect
        // that reports numbers.
        const bool withNumber = d.numberOnSetUp && progress == gsminfo::CallProgress::kOk;
        // A callback that returns 0 here ends the wait and so also the call, because the hang-up
        // follows.
        if (callback(3, withNumber ? number.c_str() : nullptr, user) == 0) break;
        continue;
      }
      // Here a lost carrier is told as error event 2, and the result becomes 2 instead of the code
      // for no carrier.
      if (progress == gsminfo::CallProgress::kNoCarrier && d.noCarrierIsError) {
        last = 2;
        (void)callback(2, nullptr, user);
        break;
      }
      // Only error, busy and no carrier get this far, and each ends the loop. No carrier sends
      // event 4 here and the common ending sends it once more, so a callback must accept it twice.
      if (progress == gsminfo::CallProgress::kError) (void)callback(2, nullptr, user);
      if (progress == gsminfo::CallProgress::kBusy) (void)callback(5, nullptr, user);
      if (progress == gsminfo::CallProgress::kNoCarrier) (void)callback(4, nullptr, user);
      break;
    }
    (void)callback(6, nullptr, user);
  }
  if (log != nullptr) {
    // Both flags are set to true, not to the values they had before the loop.
    log->SetDateFlag(true);
    log->SetTickFlag(true);
  }
  // Without a command of its own the dialect gets the escape and ATH0. Otherwise Execute also
  // takes the answer, while Send only writes.
  if (d.hangUp.empty()) {
    (void)HangUp(true);
  } else if (d.hangUpExecuted) {
    (void)Execute(d.hangUp, d.hangUpFramed);
  } else {
    (void)Send(d.hangUp, d.hangUpFramed);
  }
  (void)callback(4, nullptr, user);
  return last;
}

std::string CGSMInfo_Generic::DialNumber(std::string_view number) {
  // The cut to 31 characters comes before normalising, so digits beyond that are dropped without
  // notice.
  std::string normal(number.substr(0, 31));
  NormaliseDialString(normal);
  return normal;
}

int CGSMInfo_Generic::DialAndWaitWith(CallEventCallback callback, void* user, std::string_view number,
                                      std::uint32_t flags, const CallLoopDialect& dialect, bool colpFirst) {
  // Event 0 gives the caller a last chance to cancel. Up to the dial command any failure returns 0
  // with nothing dialled, so no hang-up and no closing events follow.
  if (callback == nullptr || callback(0, nullptr, user) == 0) return 0;
  const std::string normal = DialNumber(number);
  if (normal.empty()) return 0;
  // Has to be on before dialling, or the phone would not report the connected line for this call.
  // A refusal gives up the call.
  if (colpFirst && Execute("+COLP=1") != 1) return 0;
  // The callback sees the number as it will be dialled, after normalising, and can still stop the
  // call by returning 0.
  if (callback(1, normal.c_str(), user) == 0) return 0;
  if (Send("D" + normal + dialect.dialSuffix, true) == 0) return 0;
  return CallWaitLoop(callback, user, flags, dialect, normal);
}

int CGSMInfo_Generic::DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) {
  return DialAndWaitWith(callback, user, number, flags, CallLoopDialect{}, false);
}

int CGSMInfo_Generic::WaitConnected(CallEventCallback callback, void* user, std::uint32_t flags) {
  if (callback == nullptr || Send("A\r", true) == 0) return 0;
  // The answer command is already written, so the loop reads its result. COLP also counts as set
  // up here.
  return CallWaitLoop(callback, user, flags, true);
}

// Only listens: it sends no command and does not hang up, so ending the call is left to the
// caller. A ring is reported as event 7 and waiting goes on, whereas an error or busy ends it.
int CGSMInfo_Generic::WaitCallEvent(CallEventCallback callback, void* user) {
  if (callback == nullptr) return 0;
  ReadTimeoutScope poll(*this, kCallPollReadMs);
  char chunk[128];
  int last = 0;
  while (callback(0, nullptr, user) != 0) {
    if (ReadResponse(chunk, sizeof chunk, true, false) == 0) continue;
    const gsminfo::CallProgress progress = gsminfo::CallProgressOf(chunk, CATChannel::CheckResult(chunk));
    // A lost carrier is recorded here but raises no event, and the wait continues until the
    // callback returns 0.
    if (progress != gsminfo::CallProgress::kNothing) last = static_cast<int>(progress);
    if (progress == gsminfo::CallProgress::kOk || progress == gsminfo::CallProgress::kConnect) {
      if (callback(3, nullptr, user) == 0) break;
    } else if (progress == gsminfo::CallProgress::kError) {
      (void)callback(2, nullptr, user);
      break;
    } else if (progress == gsminfo::CallProgress::kBusy) {
      (void)callback(5, nullptr, user);
      break;
    } else if (progress == gsminfo::CallProgress::kNothing && atanswer::FindAfter(chunk, "RING") != atanswer::kNoMatch) {
      (void)callback(7, nullptr, user);
    }
  }
  return last;
}

int CGSMInfo_Generic::WaitIncoming(CallEventCallback callback, void* user) {
  if (callback == nullptr) return 0;
  for (;;) {
    if (Send("+CLCC", true) == 0) break;
    char answer[kChunkSize];
    if (ReadResponse(answer, sizeof answer, true, true) == 0) break;
    // A RING that slipped into the answer counts as well, because the phone sends it on its own
    // and it can arrive between the lines.
    bool ringing = atanswer::FindAfter(answer, "RING") != atanswer::kNoMatch;
    const std::vector<std::string> lines = gsminfo::AnswerLinesAfter(answer, "+CLCC:");
    if (!lines.empty()) {
      const std::optional<CallRecord> call = gsminfo::CallOf(lines.back());
      // State 4 is an incoming call that is still ringing. Only the last listed call is looked at.
      ringing = ringing || (call && call->state == 4);
    }
    // Ends when the ringing stops or the callback returns 0. Event 4 follows in both cases and the
    // result is 1, so the result does not tell them apart.
    if (!ringing || callback(7, nullptr, user) == 0) break;
    plat::Sleep(kIncomingPollMs);
  }
  (void)callback(4, nullptr, user);
  return 1;
}

int CGSMInfo_Generic::GetCallerId(std::string* out) {
  if (out != nullptr) out->clear();
  std::vector<char> answer(kGSMInfoGenericValueSize);
  // Sends nothing and only reads what the phone reports by itself, so the caller number has to be
  // switched on beforehand, as SetCLIP does.
  const int result = ReadResponse(answer.data(), kGSMInfoGenericValueSize, true, false);
  const std::optional<std::string> number = result != 0 ? gsminfo::CallerIdOf(answer.data()) : std::nullopt;
  if (!number) return 0;
  // Keeps at most 31 characters of the number.
  if (out != nullptr) *out = GSMInfoGenericCut(*number, 32);
  return result;
}

// --- audio and the rest -------------------------------------------------------------------------------------------

int CGSMInfo_Generic::SetHandsFree() { return 1; }
// The percentage is turned into a level of 0 to 4 first: 60 sends +CLVL=3.
int CGSMInfo_Generic::SetVolume(int percent) { return Execute(plat::Format("+CLVL=%d", gsminfo::VolumeLevel(percent))); }
int CGSMInfo_Generic::SetMute(bool on) { return Execute(plat::Format("+CMUT=%d", on ? 1 : 0)); }
std::string_view CGSMInfo_Generic::GetSendKeyCommand() { return {}; }
std::size_t CGSMInfo_Generic::CountEscapeBytes(const void* bytes, std::size_t length) {
  return gsminfo::CountEscapeBytes(bytes, length);
}
int CGSMInfo_Generic::SetCLIP(bool on) { return Execute(plat::Format("+CLIP=%d", on ? 1 : 0)); }
int CGSMInfo_Generic::SetRingIndicator(int) { return 1; }
int CGSMInfo_Generic::SetVoiceMailIndication(int) { return 0; }
int CGSMInfo_Generic::GetVoiceMail(int* first, int* second) {
  // Both outputs are cleared although nothing is asked, so a caller that ignores the 0 still finds
  // defined values.
  if (first != nullptr) *first = 0;
  if (second != nullptr) *second = 0;
  return 0;
}
std::string_view CGSMInfo_Generic::GetTapiModemName() { return {}; }
// Returns the caller's buffer unchanged; neither the text nor the number has any effect here.
std::string& CGSMInfo_Generic::FormatGprsAuth(std::string& buffer, int) { return buffer; }
int CGSMInfo_Generic::IsAuthTypeSupported(int) { return 1; }
// Like IsPinQuerySupported, this gives the raw result, so only 1 means supported; the same holds
// for IsMuteSupported.
int CGSMInfo_Generic::IsVolumeSupported() { return Execute("+CLVL=?"); }
int CGSMInfo_Generic::IsMuteSupported() { return Execute("+CMUT=?"); }
int CGSMInfo_Generic::ParseHexByte(const char*& text) { return gsminfo::ParseHexByte(text); }

}  // namespace nuvgprs
