/*
 * Adapts the generic AT-command queries to particular phones, modules and data cards. The helpers
 * at the top send commands over the channel, wait for a SIM or network, and parse answers that the
 * generic code does not expect; the classes below override generic methods mostly by calling one
 * of them or returning a fixed value. In queries and settings 1 usually means success, 2 a refusal
 * or something the phone does not offer, and 0 no usable answer, while the waiting functions
 * return 0 when they are done. Identity texts live in base-class members such as manufacturer_ and
 * model_, which the overrides fill, correct and return, so some methods depend on an earlier
 * identity call. Outputs are mostly preset before a command goes out, so a failed query leaves a
 * defined value.
 */
#include "phonemanager/access/info/InfoModels.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <optional>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/identify/ModelRule.h"
#include "phonemanager/access/info/AnswerFields.h"
#include "phonemanager/access/info/CardPortRecords.h"
#include "phonemanager/access/channel/ChannelSyntaxScope.h"
#include "phonemanager/access/info/ChannelTimeoutScope.h"
#include "connect/app/operators/OperatorTable.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/clock/Clock.h"
#include "platform/clock/TimeZone.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"

namespace dravinsel {
namespace {

using atresponse::FindAfter;
using atresponse::kNoMatch;

// Room for one answer value while it is being read; the text is cut to the width of its own field
// only afterwards, when it is stored.
constexpr std::size_t kIdentityBuffer = 1024;
// Characters taken by one read in the loops that collect an answer in up to four reads;
// ReadNovatelIdentity also uses it as the limit for the whole collected answer.
constexpr std::size_t kInfoModelsChunkSize = 260;

// Readiness loops: the SIM's phone book answers once the SIM is read.
constexpr int kReadyTries = 51;
// With 51 tries there are 50 pauses between them, so a phone that keeps refusing holds the caller
// for 50 x 250 ms = 12.5 s plus the time its answers take.
constexpr std::uint32_t kReadyPauseMs = 250;
// 201 tries with 200 pauses of 200 ms give the data cards about 40 s to make their SIM phone book
// selectable.
constexpr int kSelectTries = 201;
constexpr std::uint32_t kSelectPauseMs = 200;
// WaitForSignal sleeps after every reading, the last one included, so 40 readings take at least 40
// x 250 ms = 10 s.
constexpr int kSignalTries = 40;
constexpr std::uint32_t kSignalPauseMs = 250;

// The size is that of a C buffer including its terminating zero, so at most size - 1 characters
// stay: a size of 20 keeps 19. A size of 0 gives an empty text instead of wrapping around to a
// huge length.
std::string InfoModelsCut(std::string_view text, std::size_t size) { return std::string(text.substr(0, size > 0 ? size - 1 : 0)); }

bool InfoModelsContains(std::string_view text, std::string_view pattern) { return FindAfter(text, pattern) != kNoMatch; }

// A plain range test instead of std::isdigit, which depends on the locale and is undefined for
// negative char values such as bytes above 0x7F on platforms with a signed char.
bool InfoModelsIsDigit(char c) { return c >= '0' && c <= '9'; }

// The value query of the conventions, for the helpers below (the classes
// themselves use CGSMInfo_Generic::Query).
int QueryText(CATChannel& channel, std::string_view command, std::string* value, std::size_t size) {
  // One byte more than the requested size leaves room for the terminating zero, and the zero fill
  // keeps the buffer a valid C string even when the query writes nothing.
  std::vector<char> buffer(size + 1, '\0');
  const int result = channel.QueryValue(command, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  *value = buffer.data();
  // The value has been assigned whatever the result is, so callers must test for 1 before they use
  // it.
  return result;
}

// Runs `attempt` until it succeeds, at most `tries` times, pausing on the
// platform clock between two attempts.
bool Repeat(int tries, std::uint32_t pauseMs, const std::function<bool()>& attempt) {
  // A count of zero or less makes no attempt at all and reports failure.
  for (int i = 0; i < tries; ++i) {
    // The pause comes before the second and later attempts, so a first success costs no waiting
    // and no time is lost after the last failure. A pause of 0 repeats at once.
    if (i > 0 && pauseMs > 0) plat::Sleep(pauseMs);
    if (attempt()) return true;
  }
  return false;
}

// --- readiness -----------------------------------------------------------

// The SIM phone book selected, then "+CPBW=?" asked until the phone answers
// OK (at most `tries` times); a phone still reading its SIM refuses it.
int WaitPhoneBookWritable(CATChannel& channel, int tries, std::uint32_t pauseMs) {
  (void)channel.Execute("+CPBS=\"SM\"");
  // The list of phone book ranges that comes back is of no interest here; the variable exists
  // because the query needs somewhere to put it.
  std::string value;
  (void)Repeat(tries, pauseMs, [&] { return QueryText(channel, "+CPBW=?", &value, kIdentityBuffer) == 1; });
  // Also 0 when every try was refused: the caller goes on in either case and cannot tell a ready
  // phone from one that ran out of tries. WaitPhoneBookSelectable is the variant that reports
  // this.
  return 0;
}

// Executes `command` until it gives OK, at most `tries` times.
bool ExecuteUntilOk(CATChannel& channel, std::string_view command, int tries, std::uint32_t pauseMs) {
  // Any result other than 1 leads to another try, an explicit refusal as well as silence, because
  // a card that is still starting up may give either.
  return Repeat(tries, pauseMs, [&] { return channel.Execute(command) == 1; });
}

// The data cards whose SIM phone book must be selectable: 0 once it is, 2
// when it never was.
int WaitPhoneBookSelectable(CATChannel& channel) {
  // The selection itself is the test here, so on success the SIM phone book is also left selected
  // for the commands that follow.
  return ExecuteUntilOk(channel, "+CPBS=\"SM\"", kSelectTries, kSelectPauseMs) ? 0 : 2;
}

// Signal readings 250 ms apart until one shows a level (or fails), at most 40.
int WaitForSignal(CGSMInfo_Generic& info) {
  // Ends after the last reading without an error, so a phone in a place without coverage delays
  // the caller but does not stop it.
  for (int i = 0; i < kSignalTries; ++i) {
    // Set anew for each reading. Since only a level of 0 keeps the loop going, a reading that
    // leaves this -1 in place ends the wait in the same way as a real level does.
    int level = -1;
    int service = 1;
    (void)info.GetSignal(&level, &service);
    // The pause stands before the test, so even a first reading that shows a level costs 250 ms.
    plat::Sleep(kSignalPauseMs);
    if (level != 0) break;
  }
  return 0;
}

// The Novatel cards answer the first "+CPIN?" after a reset with nothing
// useful: one more try after 4 s.
int PinStateWithOneRetry(const std::function<int()>& read) {
  // The reader is passed in as a function so that the same retry serves several card classes, each
  // handing over its generic PIN query.
  int state = read();
  // Every recognised state is final, including a blocked SIM or a PUK request; an unknown state
  // alone is worth the wait.
  if (state != info::kSimUnknown) return state;
  plat::Sleep(4000);
  // The second reading is returned as it is, so the caller may still get the unknown state after
  // the 4 s.
  return read();
}

// --- identity -------------------------------------------------------------

// The serial number prefixes of the phones that another maker sells.
constexpr std::array<std::string_view, 8> kWonuPrefixes{"35268800", "35372000", "35140188", "35357500",
                                                        "35582400", "35470800", "35559300", "35582000"};

// Compares the first eight digits with the list. A shorter or empty serial number yields a shorter
// piece that equals no entry, so a failed serial query counts as not belonging to this maker.
bool IsWonuSerial(std::string_view serial) {
  return std::any_of(kWonuPrefixes.begin(), kWonuPrefixes.end(),
                     [&](std::string_view prefix) { return serial.substr(0, prefix.size()) == prefix; });
}

// Asks the phone on every call and neither reads nor fills the cached serial number. A failed
// query gives an empty text, so that a partial answer is not compared with the prefixes.
std::string SerialNow(CATChannel& channel) {
  std::string serial;
  if (QueryText(channel, "+CGSN", &serial, kIdentityBuffer) != 1) serial.clear();
  return serial;
}

// The model a WONU phone really is, by its serial number; nullopt for the
// others. The sixth family knows fewer of them.
std::optional<std::string_view> WonuModel(std::string_view serial, bool sixthFamily) {
  return cardports::WonuModelBySerial(serial, sixthFamily);
}

// Takes the name the phone gave and replaces it when the serial number belongs to the listed
// prefixes. This costs one +CGSN query per call, even when the name has already been corrected.
std::string WonuManufacturer(CATChannel& channel, const std::string& manufacturer) {
  return IsWonuSerial(SerialNow(channel)) ? std::string("WONU") : manufacturer;
}

// Keeps the phone's own model text unless the table knows the serial number; sixthFamily is handed
// through to the table to select the smaller set of models.
std::string WonuModelOf(CATChannel& channel, const std::string& model, bool sixthFamily) {
  const std::optional<std::string_view> wonu = WonuModel(SerialNow(channel), sixthFamily);
  return wonu ? std::string(*wonu) : model;
}

// "MARVO..." in the revision of a WONU phone becomes "WONU...".
std::string WonuRevision(CATChannel& channel, const std::string& revision, std::size_t width) {
  // FindAfter gives the position behind the match, which is where the part worth keeping starts.
  const std::size_t behind = FindAfter(revision, "MARVO");
  // The text is tested first, so the serial number is asked for only when there is something to
  // replace. On a second call with an already corrected revision this test ends the method without
  // any command.
  if (behind == kNoMatch || !IsWonuSerial(SerialNow(channel))) return revision;
  // Whatever stood before the old name is dropped along with it: "MARVO_V10" becomes "WONU_V10".
  // The cut keeps the result within the field width of the caller.
  return InfoModelsCut("WONU" + revision.substr(behind), width);
}

// A query into a cache on every call (the cache keeps the last answer).
void Refresh(CATChannel& channel, std::string& cache, std::string_view command, std::size_t width) {
  std::string value;
  // When the query fails, the cache keeps its earlier text, so a phone that is busy for a moment
  // does not lose an identity already known.
  if (QueryText(channel, command, &value, kIdentityBuffer) == 1) cache = InfoModelsCut(value, width);
}

// The lines of an answer joined by blanks, up to the first empty line or
// final result (leading empty lines skipped).
std::string JoinAnswerLines(std::string_view answer) {
  // For example "\r\nV 5.20\r\n12-03-01\r\n\r\nOK\r\n" gives "V 5.20 12-03-01": the first empty
  // line is skipped, two lines are joined, and the empty line before the OK ends the text.
  std::string joined;
  bool started = false;
  for (std::size_t at = 0; at <= answer.size();) {
    std::size_t end = answer.find_first_of("\r\n", at);
    // A last line without a line end is still taken; the position then moves past the end of the
    // answer, which ends the loop.
    if (end == std::string_view::npos) end = answer.size();
    const std::string_view line = answer.substr(at, end - at);
    at = end + 1;
    // A carriage return and the line feed behind it count as one line end. Taken separately they
    // would produce an empty line after the first text line and stop the joining there.
    if (end < answer.size() && answer[end] == '\r' && at < answer.size() && answer[at] == '\n') ++at;
    if (line.empty()) {
      // Before any text an empty line is just the framing of the answer; after text it separates
      // the value from the final result.
      if (started) break;
      continue;
    }
    // The whole line must equal the result word, so a revision text that merely contains these
    // letters is kept.
    if (line == "OK" || line == "ERROR") break;
    if (started) joined += ' ';
    joined += line;
    started = true;
  }
  return joined;
}

// The text between the first and the second line end; with `needOk`, only
// when a line "OK" follows it.
std::optional<std::string> TextBetweenLineEnds(std::string_view answer, bool needOk) {
  // The first line end opens the value and the second closes it: in "\r\n350123\r\n\r\nOK\r\n"
  // they are at 0 and 8, so the 6 characters from position 2 on are returned.
  const std::size_t first = answer.find("\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = answer.find("\r\n", first + 2);
  if (second == std::string_view::npos) return std::nullopt;
  // The search starts at the second line end, so the letters "OK" inside the value itself do not
  // pass for the final result.
  if (needOk && answer.find("OK", second) == std::string_view::npos) return std::nullopt;
  return std::string(answer.substr(first + 2, second - first - 2));
}

// --- port rules ------------------------------------------------------------

// "COM<n>" of a serial transport, empty for any other.
std::string ComNameOf(IPortChannel* transport) {
  // A missing transport, or one such as infrared or a network link that is not serial, gives the
  // empty name, and the port rules below are then asked with that.
  if (!transport || !transport->IsSerial()) return {};
  const auto* serial = dynamic_cast<const CSerialChannel*>(transport);
  // The number is available on the serial channel class alone, so the cast is needed besides
  // IsSerial, and a transport that fails the cast is treated like a non-serial one. Number 4 gives
  // "COM4".
  return serial ? "COM" + std::to_string(serial->comNumber()) : std::string();
}

// This and the next three helpers turn the transport into its COM name, by which the card records
// are looked up. The lookup happens on each call, without any command to the phone.
bool PcCardOnPort(IPortChannel* transport, std::string_view identity) {
  return cardports::PcCardNamesPort(identity, ComNameOf(transport));
}

bool KaldrunUsbAdapterOnPort(IPortChannel* transport) {
  return cardports::KaldrunUsbAdapterNamesPort(ComNameOf(transport));
}

bool UsbSerialModuleOnPort(IPortChannel* transport) { return cardports::UsbSerialModuleNamesPort(ComNameOf(transport)); }

using CdmaPort = cardports::CdmaCard;

CdmaPort CdmaCardPort(IPortChannel* transport) { return cardports::CdmaCardOnPort(ComNameOf(transport)); }

// --- speeds, flow control, authentication ---------------------------------------

// The serial port's own speed: the phones that follow the port by
// themselves.
int KeepPortSpeed(IPortChannel* transport, std::uint32_t* speed) {
  // Works without any command. The requested speed in *speed is overwritten with the one the port
  // already runs at, so the caller learns the true value; on a non-serial transport *speed stays
  // as it was and the result is still 1.
  auto* serial = transport && transport->IsSerial() ? dynamic_cast<CSerialChannel*>(transport) : nullptr;
  if (serial && speed) *speed = serial->GetSpeed();
  return 1;
}

// Modes 0 to 3 are translated through the table below, where modes 1 and 3 share the command \Q3.
// Any result other than OK is reported as 0, so a refusal and silence look alike to the caller.
int KaldrunFlowControl(CATChannel& channel, int mode) {
  static constexpr std::string_view kCommands[] = {"\\Q0", "\\Q3", "\\Q1", "\\Q3"};
  // The mode is used as an index into the table, so values outside 0 to 3 must be turned away
  // before anything is looked up or sent.
  if (mode < 0 || mode > 3) return 0;
  return channel.Execute(kCommands[mode]) == 1 ? 1 : 0;
}

// Switches flow control off in both directions.
int IfcOffFlowControl(CATChannel& channel) { return channel.Execute("+IFC=0,0") == 1 ? 1 : 0; }

// Knows two modes: 0 for no flow control and 1 for the hardware lines in both directions. Any
// other mode gives 0 without a command being sent.
int WavecomFlowControl(CATChannel& channel, int mode) {
  if (mode == 0) return IfcOffFlowControl(channel);
  if (mode == 1) return channel.Execute("+IFC=2,2") == 1 ? 1 : 0;
  return 0;
}

// For type 0 the buffer handed in comes back unchanged; for any other type its content is dropped
// and the command takes its place, so type 1 gives "^sgauth=1".
std::string KaldrunAuthCommand(std::string buffer, int type) {
  return type != 0 ? plat::Format("^sgauth=%u", static_cast<unsigned>(type)) : buffer;
}

int KaldrunSetAuth(CATChannel& channel, int type) {
  // Type 0 needs no command and counts as done. It also keeps the empty buffer below from ever
  // being sent as a command.
  if (type == 0) return 1;
  return channel.Execute(KaldrunAuthCommand({}, type)) == 1 ? 1 : 0;
}

// Level 0 switches these cards off only with 4 (no reset of the card).
int SetFunctionalityNoReset(CATChannel& channel, int level) {
  return channel.Execute(plat::Format("+CFUN=%d,1", level == 0 ? 4 : level));
}

// --- battery and signal ------------------------------------------------------------

int NoBattery(int* level) {
  // For devices without a battery of their own: -1 is the level that stands for external power,
  // and the result is success because this is a valid reading.
  if (level) *level = -1;
  return 1;
}

// For phones whose signal cannot be read: the level stays -1, the service is assumed present, and
// the result 2 tells the caller that nothing was measured.
int NoSignal(int* level, int* service) {
  if (level) *level = -1;
  if (service) *service = 1;
  return 2;
}

// "+CIND?": battery 0-5, then signal 0-5, then service.
int MarvoBattery(CATChannel& channel, int* level) {
  // Preset before the query, so a refused command or a value without a leading number leaves -1.
  // The result is that of the query alone, so a result of 1 can come with a level of -1.
  if (level) *level = -1;
  std::string value;
  const int result = QueryText(channel, "+CIND?", &value, 64);
  const info::AnswerFields f = info::SplitAnswerFields(value);
  // Each battery step is worth 20 percent: 3 gives 60 and 5 gives 100. The remainder keeps the
  // level from passing 100 when a phone reports more than 5 steps.
  if (result == 1 && level && info::NumberAt(f, 0)) *level = static_cast<int>((f[0].number * 20) % 101);
  return result;
}

int MarvoSignal(CATChannel& channel, int* level, int* service) {
  // Both outputs are preset before the query: no level known, service present. The service keeps
  // this 1 when the phone leaves the third field out.
  if (level) *level = -1;
  if (service) *service = 1;
  std::string value;
  const int result = QueryText(channel, "+CIND?", &value, 64);
  if (result != 1) return result;
  const info::AnswerFields f = info::SplitAnswerFields(value);
  // The level is the second field, so an answer without a number there has no reading and gives 0,
  // where MarvoBattery would pass on the query's result.
  if (f.empty() || !info::NumberAt(f, 1)) return 0;
  // The remainder keeps the level in 0 to 5, the range the other signal readers use. From "4,3,1"
  // the level is 3 and the service 1.
  if (level) *level = static_cast<int>(f[1].number % 6);
  if (service && info::NumberAt(f, 2)) *service = f[2].number != 0 ? 1 : 0;
  return result;
}

// "+CSQ" read once whole: these phones answer it in one piece that the
// value query does not take.
int SignalReadOnce(CATChannel& channel, int* level, int* service) {
  // The presets hold on every early return below, so the caller sees an unknown level with service
  // whenever the reading does not get through.
  if (level) *level = -1;
  if (service) *service = 1;
  if (!channel.Send("+CSQ", true)) return 0;
  // Up to 64 characters and the terminating zero; the zero fill matters because the buffer is
  // searched as a C string afterwards.
  char buffer[65] = {};
  if (!channel.ReadResponse(buffer, sizeof buffer, true, true)) return 0;
  const int result = channel.CheckResult(buffer);
  const std::size_t behind = FindAfter(buffer, "+CSQ:");
  // A refusal, a missing final result and an OK without the "+CSQ:" line all leave here with the
  // result as it was found. A result of 1 therefore does not guarantee a level other than -1.
  if (result != 1 || behind == kNoMatch) return result;
  // Takes the text behind the prefix, strips its framing and converts it to the 0 to 5 scale, so
  // "+CSQ: 20,99" gives level 4. A value that cannot be read leaves the preset -1.
  const std::optional<int> read = info::SignalLevelFromValue(atresponse::StripValue(std::string_view(buffer).substr(behind)));
  if (read && level) *level = *read;
  return result;
}

// --- operators ---------------------------------------------------------------------

using OperatorParser = std::function<std::optional<std::vector<OperatorEntry>>(std::string_view answer, std::size_t capacity)>;

// The common frame of the operator list: 60 s, sent once, read, parsed,
// the short names traced; 2 when nothing could be written, the phone
// refused or no list came.
int ListOperatorsBy(CGSMInfo_Generic& info, std::vector<OperatorEntry>* records, int* count,
                    const std::function<bool(std::string*)>& read, const OperatorParser& parse) {
  // On entry *count is the number of records the caller wants at most, on return the number found.
  // A null pointer or a count that is not positive gives a capacity of 0.
  const std::size_t capacity = count && *count > 0 ? static_cast<std::size_t>(*count) : 0;
  // Both outputs are emptied before anything is sent, so each early return below leaves an empty
  // list and not the one from an earlier call.
  if (count) *count = 0;
  if (records) records->clear();
  // A network scan takes far longer than an ordinary command. Both scopes must stand before the
  // command is sent and last until the function returns, when the channel gets its usual settings
  // back.
  ChannelTimeoutScope timeout(info, CGSMInfo_Generic::kOperatorListTimeoutMs);
  ChannelSyntaxScope once(info, 1);
  std::string answer;
  if (!read(&answer)) return 2;
  // Only a refusal ends here. An answer without a final result goes on to the parser, so a list
  // that arrived without its OK can still be used.
  if (info.CheckResult(answer) >= 2) return 2;  // refused: no list
  std::optional<std::vector<OperatorEntry>> found = parse(answer, capacity);
  // No value means that the answer held no list. An empty list is something else: it counts as
  // success with a count of 0.
  if (!found) return 2;
  nuvgprs::CLogClient* log = info.transport() ? info.transport()->GetLogger() : nullptr;
  for (const OperatorEntry& entry : *found) {
    if (!entry.shortName.empty()) nuvgprs::LogTrace(log, 'T', 1, "%s", entry.shortName);
  }
  // The count has to be taken before the next line moves the list out, because the size of a
  // moved-from vector is not to be relied on.
  if (count) *count = static_cast<int>(found->size());
  if (records) *records = std::move(*found);
  return 1;
}

// The list behind every ":" of the answer in turn (phones that repeat the
// "+COPS:" prefix on each line).
std::optional<std::vector<OperatorEntry>> OperatorsBehindEveryColon(std::string_view answer, std::size_t capacity) {
  // Without a colon there is no list to speak of; with one, the result is a list even if it stays
  // empty.
  if (answer.find(':') == std::string_view::npos) return std::nullopt;
  std::vector<OperatorEntry> all;
  for (std::size_t colon = answer.find(':'); colon != std::string_view::npos && all.size() < capacity;
       colon = answer.find(':', colon + 1)) {
    // The piece handed over starts at the colon, which the list reader expects to find. The
    // remaining room is passed on, and the loop condition guarantees that this subtraction stays
    // above zero.
    std::optional<std::vector<OperatorEntry>> part = info::OperatorsFromList(answer.substr(colon), capacity - all.size());
    // A colon with nothing usable behind it is skipped, and the search goes on with the next one.
    if (part) all.insert(all.end(), part->begin(), part->end());
  }
  return all;
}

// The list behind the first ":", then again behind each further "+COPS:".
std::optional<std::vector<OperatorEntry>> OperatorsBehindEveryPrefix(std::string_view answer, std::size_t capacity) {
  const std::size_t colon = answer.find(':');
  // A colon as the last character has no list behind it; leaving here also means that the text
  // taken below is not empty.
  if (colon == std::string_view::npos || colon + 1 >= answer.size()) return std::nullopt;
  std::optional<std::vector<OperatorEntry>> all = info::OperatorsFromList(answer.substr(colon), capacity);
  // The first part decides whether there is a list at all; later parts that cannot be read are
  // merely left out.
  if (!all) return std::nullopt;
  const std::string_view text = answer.substr(colon + 1);
  for (std::size_t at = FindAfter(text, "+COPS:"); at != kNoMatch && all->size() < capacity; at = FindAfter(text, "+COPS:", at)) {
    // The position lies just behind the prefix, so one step back is its colon, where the list
    // reader wants to start. As the prefix has six characters, the position is at least 6 and the
    // step cannot go below zero.
    std::optional<std::vector<OperatorEntry>> part = info::OperatorsFromList(text.substr(at - 1), capacity - all->size());
    if (part) all->insert(all->end(), part->begin(), part->end());
  }
  return all;
}

// Groups on separate lines joined into one line: the first "),\r\n(" or all.
std::string JoinGroupLines(std::string_view answer, bool all) {
  std::string text(answer);
  // The search resumes at the place just changed. The new text no longer matches there, so the
  // loop moves on and ends.
  for (std::size_t at = text.find("),\r\n("); at != std::string::npos; at = text.find("),\r\n(", at)) {
    // Both texts are five characters long: two blanks take the place of the line end, and the
    // positions of everything behind it stay the same.
    text.replace(at, 5, "),  (");
    // Some phones break the list once, others after each group; the flag chooses between the two.
    if (!all) break;
  }
  return text;
}

// One comma of every ",," dropped (a card that writes empty fields twice).
std::string DropDoubledCommas(std::string_view text) {
  std::string out;
  // Each comma takes at most one comma behind it along: (2,,"A",,"B") becomes (2,"A","B"), and a
  // run of four commas becomes two, which keeps a field that is really empty.
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == ',' && i + 1 < text.size() && text[i + 1] == ',') ++i;
  }
  return out;
}

// Reads the list as OperatorsBehindEveryColon does and then prefers the names of the operator
// table to those of the phone, because the numeric code identifies the network reliably.
std::optional<std::vector<OperatorEntry>> OperatorsWithTableNames(std::string_view answer, std::size_t capacity) {
  std::optional<std::vector<OperatorEntry>> found = OperatorsBehindEveryColon(answer, capacity);
  if (!found) return found;
  for (OperatorEntry& entry : *found) {
    const std::optional<std::string_view> name = nuvoperators::OperatorName(entry.numeric);
    // The cut takes a buffer size, hence the extra one: at most 19 characters remain. A code the
    // table does not know leaves the phone's own name in place.
    if (name) entry.longName = InfoModelsCut(*name, OperatorEntry::kLongNameMax + 1);
  }
  return found;
}

// Answers for phones that are not asked for a list at all. The outputs are emptied and the result
// is 2, the same picture as a refusal in ListOperatorsBy.
int NoOperatorList(std::vector<OperatorEntry>* records, int* count) {
  if (records) records->clear();
  if (count) *count = 0;
  return 2;
}

// Up to four reads of "+COPS=?" whatever they bring (these cards pause
// inside the list), ending early with a final result.
bool ReadOperatorsInFourReads(CATChannel& channel, std::string* answer) {
  answer->clear();
  if (!channel.Send("+COPS=?", true)) return false;
  // The result is checked before each read, so a complete answer ends the loop early, while a card
  // that pauses inside the list gets the remaining reads.
  for (int i = 0; i < 4 && channel.CheckResult(*answer) == 0; ++i) {
    char chunk[kInfoModelsChunkSize + 1] = {};
    // A read that times out adds nothing but still uses up one of the four tries, which bounds the
    // total waiting time.
    if (channel.ReadResponse(chunk, sizeof chunk, false, false)) answer->append(chunk);
  }
  // True means that the command went out, not that anything came back. An empty answer is sorted
  // out by the parser, which finds no colon in it.
  return true;
}

// --- the PIN state read whole -----------------------------------------------------

// "+CPIN?" read in a loop until its line is complete: these phones send the
// state and the OK in several pieces.
int PinStateRead(CGSMInfo_Generic& info, const std::function<bool(std::string*)>& read, bool okMeansReady) {
  std::string answer;
  // A read that failed and one that brought nothing are both reported as an unknown state, so
  // callers with a retry can treat them alike.
  if (!read(&answer) || answer.empty()) return info::kSimUnknown;
  // The complete answer is searched here, prefix and final result included, and not an extracted
  // value, because these phones break the usual framing.
  const int state = info::PinStateFromValue(answer);
  // A card that answers a ready SIM with "OK" alone; a state text it does
  // send wins over the OK behind it.
  if (state == info::kSimUnknown && okMeansReady && info.CheckResult(answer) == 1) return info::kSimReady;
  return state;
}

// "+KPSV?" once per object: later calls answer from the cache.
int CachedObjectStoreVersion(ObjectStoreVersionCache& cache, CATChannel& channel, float* version) {
  // From the second call on the phone is not asked again. The result is then judged by the stored
  // version, where a negative number stands for not available.
  if (cache.queried) {
    if (version) *version = cache.version;
    return cache.version >= 0.0F ? 1 : 2;
  }
  std::string value;
  const int result = QueryText(channel, "+KPSV?", &value, kIdentityBuffer);
  // The marker for no version is set first and replaced only when a number has really been read,
  // so a refusal and an unreadable text end up the same in the cache.
  cache.version = -1.0F;
  if (result == 1) {
    const std::string text = plat::Trim(value);
    float read = -1.0F;
    // from_chars takes a point as the decimal sign in every locale but does not skip leading
    // blanks, which is why the text is trimmed first. It stops at the first character that does
    // not fit, so "2.0 beta" is read as 2.0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    if (error == std::errc() && end != text.data()) cache.version = read;
  }
  // Set after a failed query too: a phone that does not know the command is not bothered with it
  // again during the life of this object.
  cache.queried = 1;
  if (version) *version = cache.version;
  return result;
}

}  // namespace

// =============================================================================
// MARVO and the phones another maker sells under its name

GSMInfo_MARVO_M01::GSMInfo_MARVO_M01(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_MARVO_M01");
}
int GSMInfo_MARVO_M01::GetObjectStoreVersion(float* version) { return CachedObjectStoreVersion(objectStore_, *this, version); }
// Asks and corrects the name in the member first and calls the generic method last, while GetModel
// and GetRevision below let the generic method fill their member and correct it afterwards. Either
// way the text returned has gone through the serial number check.
std::string GSMInfo_MARVO_M01::GetManufacturer() {
  Refresh(*this, manufacturer_, "+CGMI", kManufacturerSize);
  manufacturer_ = WonuManufacturer(*this, manufacturer_);
  return CGSMInfo_Generic::GetManufacturer();
}
std::string GSMInfo_MARVO_M01::GetModel() {
  (void)CGSMInfo_Generic::GetModel();
  // The generic method is called for its effect on model_, not for its return value. The corrected
  // name is stored back, so later readers of the member see it as well.
  return model_ = WonuModelOf(*this, model_, false);
}
std::string GSMInfo_MARVO_M01::GetRevision() {
  (void)CGSMInfo_Generic::GetRevision();
  return revision_ = WonuRevision(*this, revision_, kRevisionSize);
}
// Returns 0 even when the phone refuses for the full 12.5 s.
int GSMInfo_MARVO_M01::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }
int GSMInfo_MARVO_M01::GetBatteryLevel(int* level) { return MarvoBattery(*this, level); }
int GSMInfo_MARVO_M01::GetSignal(int* level, int* service) { return MarvoSignal(*this, level, service); }
int GSMInfo_MARVO_M01::SupportsHandsFree() { return 1; }

GSMInfo_MARVO_M02::GSMInfo_MARVO_M02(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_MARVO_M02");
}
std::string GSMInfo_MARVO_M02::GetManufacturer() {
  (void)CGSMInfo_Generic::GetManufacturer();
  return manufacturer_ = WonuManufacturer(*this, manufacturer_);
}
std::string GSMInfo_MARVO_M02::GetModel() {
  (void)CGSMInfo_Generic::GetModel();
  return model_ = WonuModelOf(*this, model_, false);
}
std::string GSMInfo_MARVO_M02::GetRevision() {
  (void)CGSMInfo_Generic::GetRevision();
  return revision_ = WonuRevision(*this, revision_, kRevisionSize);
}
std::uint32_t GSMInfo_MARVO_M02::GetDefaultSpeed() { return 0; }
// Asks for the PIN state up to 30 times without a pause and takes the first non-empty value as a
// sign of life. The state itself is not looked at, so a SIM that wants its PIN also counts as
// ready.
int GSMInfo_MARVO_M02::WaitSimReady() {
  std::string value;
  return Repeat(30, 0, [&] { return Query("+CPIN?", &value) == 1 && !value.empty(); }) ? 0 : 2;
}
int GSMInfo_MARVO_M02::GetBatteryLevel(int* level) { return MarvoBattery(*this, level); }
int GSMInfo_MARVO_M02::GetSignal(int* level, int* service) { return MarvoSignal(*this, level, service); }
int GSMInfo_MARVO_M02::SupportsHandsFree() { return 1; }

GSMInfo_MARVO_M04::GSMInfo_MARVO_M04(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_MARVO_M04");
}
int GSMInfo_MARVO_M04::GetObjectStoreVersion(float* version) { return CachedObjectStoreVersion(objectStore_, *this, version); }
std::string GSMInfo_MARVO_M04::GetManufacturer() {
  Refresh(*this, manufacturer_, "+CGMI", kManufacturerSize);
  manufacturer_ = WonuManufacturer(*this, manufacturer_);
  return CGSMInfo_Generic::GetManufacturer();
}
std::string GSMInfo_MARVO_M04::GetModel() {
  (void)CGSMInfo_Generic::GetModel();
  return model_ = WonuModelOf(*this, model_, false);
}
std::string GSMInfo_MARVO_M04::GetRevision() {
  (void)CGSMInfo_Generic::GetRevision();
  return revision_ = WonuRevision(*this, revision_, kRevisionSize);
}
// Works on model_ as it stands and sends nothing, so GetModel must have run before; with the
// member still empty the answer is 0. A listed designation may stand anywhere in the model text.
int GSMInfo_MARVO_M04::IsListedModel() {
  const auto& listed = designation::kMarvoListed;
  return std::any_of(listed.begin(), listed.end(), [&](std::string_view d) { return InfoModelsContains(model_, d); }) ? 1 : 0;
}
std::uint32_t GSMInfo_MARVO_M04::GetDefaultSpeed() { return 0; }
int GSMInfo_MARVO_M04::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }
int GSMInfo_MARVO_M04::GetBatteryLevel(int* level) { return MarvoBattery(*this, level); }
int GSMInfo_MARVO_M04::GetSignal(int* level, int* service) { return MarvoSignal(*this, level, service); }
int GSMInfo_MARVO_M04::SupportsHandsFree() { return 1; }

// Behaves as GSMInfo_MARVO_M04 apart from the name it traces. The common bases are initialised
// here again because in C++ the most derived class constructs the virtual bases.
GSMInfo_MARVO_M05::GSMInfo_MARVO_M05(IPortChannel* transport)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport), GSMInfo_MARVO_M04(transport) {
  TraceInstantiation("GSMInfo_MARVO_M05");
}

GSMInfo_MARVO_M06::GSMInfo_MARVO_M06(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_MARVO_M06");
}
// Unlike a cached identity this asks the phone again on each call; when the query fails, the
// earlier text remains and is checked once more.
std::string GSMInfo_MARVO_M06::GetManufacturer() {
  Refresh(*this, manufacturer_, "+CGMI", kManufacturerSize);
  return manufacturer_ = WonuManufacturer(*this, manufacturer_);
}
std::string GSMInfo_MARVO_M06::GetModel() {
  Refresh(*this, model_, "+CGMM", kModelSize);
  // The true selects the smaller model table of this family. The member is corrected before the
  // generic method gets its turn.
  model_ = WonuModelOf(*this, model_, true);
  return CGSMInfo_Generic::GetModel();
}
std::string GSMInfo_MARVO_M06::GetRevision() {
  Refresh(*this, revision_, "+CGMR", kRevisionSize);
  return revision_ = WonuRevision(*this, revision_, kRevisionSize);
}
int GSMInfo_MARVO_M06::SupportsIncomingCalls() { return 1; }
int GSMInfo_MARVO_M06::EnterPin(std::string_view code, std::string_view second) {
  // The generic entry does the work; its result is kept across the pause, which takes place after
  // a failure as well.
  const int result = CGSMInfo_Generic::EnterPin(code, second);
  plat::Sleep(1000);  // the card reads its SIM before it takes the next command
  return result;
}
// Selects the SIM phone book, switches the command echo off and then waits for a signal. The
// results of both commands are dropped: a phone that refuses them still gets its time to find the
// network.
int GSMInfo_MARVO_M06::WaitSimReady() {
  (void)Execute("+CPBS=\"SM\"");
  (void)Execute("E0");
  return WaitForNetwork();
}
int GSMInfo_MARVO_M06::WaitForNetwork() { return WaitForSignal(*this); }
int GSMInfo_MARVO_M06::GetBatteryLevel(int* level) { return MarvoBattery(*this, level); }
int GSMInfo_MARVO_M06::GetSignal(int* level, int* service) { return MarvoSignal(*this, level, service); }
int GSMInfo_MARVO_M06::SupportsHandsFree() { return 1; }
// Rounds up to the next step: 1 to 14 percent give level 1, 15 gives 2, 50 gives (50 + 13) / 14 =
// 4. From 99 on the division yields 8, which the limit brings back to 7. Zero and negative values
// are sent unchanged.
int GSMInfo_MARVO_M06::SetVolume(int volume) {
  // Seven levels of 14 percent each.
  const int level = volume <= 0 ? volume : std::min(7, (volume + 13) / 14);
  return Execute(plat::Format("+CLVL=%d", level));
}

// =============================================================================
// KALDRUN, TRAVIK and DUNMOR

GSMInfo_Kaldrun::GSMInfo_Kaldrun(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_Kaldrun");
}
int GSMInfo_Kaldrun::SupportsAutoBaud() { return 0; }
// Makes the generic attempt but reports success whatever came of it, so a phone that keeps its
// speed does not count as failed. The generic code may have changed *speed, which is what the
// caller should look at.
int GSMInfo_Kaldrun::SetSpeed(std::uint32_t* speed, bool renegotiate) {
  (void)CGSMInfo_Generic::SetSpeed(speed, renegotiate);
  return 1;
}
std::uint32_t GSMInfo_Kaldrun::GetMaxSpeed() { return 57600; }
int GSMInfo_Kaldrun::SetFlowControl(int mode) { return KaldrunFlowControl(*this, mode); }
std::uint32_t GSMInfo_Kaldrun::GetDefaultSpeed() { return 57600; }
int GSMInfo_Kaldrun::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }
// The string is moved through because the helper may hand the caller's own buffer back for type 0.
std::string GSMInfo_Kaldrun::FormatGprsAuthCommand(std::string buffer, int type) { return KaldrunAuthCommand(std::move(buffer), type); }
int GSMInfo_Kaldrun::SetGprsAuth(int type) { return KaldrunSetAuth(*this, type); }

GSMInfo_KaldrunRB1::GSMInfo_KaldrunRB1(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_KaldrunRB1");
}
// When the port belongs to the known USB serial module, a fixed name is returned at once: no
// command is sent and the cached member is left alone. GetModel uses the same test, so the two
// names fit together.
std::string GSMInfo_KaldrunRB1::GetManufacturer() {
  if (UsbSerialModuleOnPort(transport())) return std::string(designation::kKaldrunUsbSerialMaker);
  return CGSMInfo_Generic::GetManufacturer();
}
std::string GSMInfo_KaldrunRB1::GetModel() {
  // This class takes entry 1 of the module names and GSMInfo_KaldrunRB2 takes entry 0; the rest of
  // the two methods is the same.
  if (UsbSerialModuleOnPort(transport())) return std::string(designation::kKaldrunModules[1]);
  return CGSMInfo_Generic::GetModel();
}
int GSMInfo_KaldrunRB1::SupportsAutoBaud() { return 0; }
int GSMInfo_KaldrunRB1::SetSpeed(std::uint32_t* speed, bool renegotiate) {
  (void)CGSMInfo_Generic::SetSpeed(speed, renegotiate);
  return 1;
}
std::uint32_t GSMInfo_KaldrunRB1::GetMaxSpeed() { return 57600; }
int GSMInfo_KaldrunRB1::SetFlowControl(int mode) { return KaldrunFlowControl(*this, mode); }
std::uint32_t GSMInfo_KaldrunRB1::GetDefaultSpeed() { return 57600; }
// Repeats the generic query while the state is unknown, up to 51 times with 250 ms between them.
// The lambda stores each state in the outer variable, so the last one is returned even when all
// tries were in vain.
int GSMInfo_KaldrunRB1::GetPinState() {
  int state = info::kSimUnknown;
  (void)Repeat(kReadyTries, kReadyPauseMs, [&] { return (state = CGSMInfo_Generic::GetPinState()) != info::kSimUnknown; });
  return state;
}
int GSMInfo_KaldrunRB1::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }
int GSMInfo_KaldrunRB1::GetBatteryLevel(int* level) { return NoBattery(level); }
std::string GSMInfo_KaldrunRB1::FormatGprsAuthCommand(std::string buffer, int type) {
  return KaldrunAuthCommand(std::move(buffer), type);
}
int GSMInfo_KaldrunRB1::SetGprsAuth(int type) { return KaldrunSetAuth(*this, type); }

GSMInfo_KaldrunRB2::GSMInfo_KaldrunRB2(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_KaldrunRB2");
}
std::string GSMInfo_KaldrunRB2::GetManufacturer() {
  if (UsbSerialModuleOnPort(transport())) return std::string(designation::kKaldrunUsbSerialMaker);
  return CGSMInfo_Generic::GetManufacturer();
}
std::string GSMInfo_KaldrunRB2::GetModel() {
  if (UsbSerialModuleOnPort(transport())) return std::string(designation::kKaldrunModules[0]);
  return CGSMInfo_Generic::GetModel();
}
int GSMInfo_KaldrunRB2::SupportsAutoBaud() { return 0; }
int GSMInfo_KaldrunRB2::SupportsIncomingCalls() { return 1; }
int GSMInfo_KaldrunRB2::SetSpeed(std::uint32_t* speed, bool renegotiate) {
  (void)CGSMInfo_Generic::SetSpeed(speed, renegotiate);
  return 1;
}
std::uint32_t GSMInfo_KaldrunRB2::GetMaxSpeed() { return 57600; }
int GSMInfo_KaldrunRB2::SetFlowControl(int mode) { return KaldrunFlowControl(*this, mode); }
std::uint32_t GSMInfo_KaldrunRB2::GetDefaultSpeed() { return 57600; }
// Waits over the unknown state like its counterpart in GSMInfo_KaldrunRB1; a PIN or PUK request
// ends the wait at once, because it is an answer the caller must act on.
int GSMInfo_KaldrunRB2::GetPinState() {
  int state = info::kSimUnknown;
  (void)Repeat(kReadyTries, kReadyPauseMs, [&] { return (state = CGSMInfo_Generic::GetPinState()) != info::kSimUnknown; });
  return state;
}
int GSMInfo_KaldrunRB2::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }
int GSMInfo_KaldrunRB2::GetBatteryLevel(int* level) { return NoBattery(level); }
std::string GSMInfo_KaldrunRB2::FormatGprsAuthCommand(std::string buffer, int type) {
  return KaldrunAuthCommand(std::move(buffer), type);
}
int GSMInfo_KaldrunRB2::SetGprsAuth(int type) { return KaldrunSetAuth(*this, type); }

CGSMInfo_KALDRUNQX3::CGSMInfo_KALDRUNQX3(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("CGSMInfo_KALDRUNQX3");
}
// These phones put each group on a line of its own, so all line breaks between groups are replaced
// before the list is read. The joined text lives until the reader returns, and the records hold
// their own copies.
int CGSMInfo_KALDRUNQX3::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  return ListOperatorsBy(
      *this, records, count, [this](std::string* a) { return ReadLoop("+COPS=?", a, nullptr); },
      [](std::string_view answer, std::size_t capacity) { return info::OperatorsFromList(JoinGroupLines(answer, true), capacity); });
}

GSMInfo_KaldrunRB3::GSMInfo_KaldrunRB3(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_KaldrunRB3");
}
std::string GSMInfo_KaldrunRB3::GetManufacturer() {
  // Two kinds of port are known by their records, and both get the same fixed maker; GetModel then
  // tells them apart. Any other port is left to the phone's own answer.
  if (PcCardOnPort(transport(), "CF_CARD-GENERIC-A569") || KaldrunUsbAdapterOnPort(transport())) return "EDGE Modem";
  return CGSMInfo_Generic::GetManufacturer();
}
std::string GSMInfo_KaldrunRB3::GetModel() {
  // The PC card is tested before the USB adapter, so it wins if both records should name the same
  // port.
  if (PcCardOnPort(transport(), "CF_CARD-GENERIC-A569")) return "PCMCIA Card";
  if (KaldrunUsbAdapterOnPort(transport())) return std::string(designation::kKaldrunUsbAdapter);
  return CGSMInfo_Generic::GetModel();
}
int GSMInfo_KaldrunRB3::SupportsAutoBaud() { return 0; }
// Decided by the port and not by the phone's answers, and looked up again on each call. ModelFlagA
// and GetBatteryLevel follow this decision.
int GSMInfo_KaldrunRB3::IsDataCard() { return PcCardOnPort(transport(), "CF_CARD-GENERIC-A569") ? 1 : 0; }
int GSMInfo_KaldrunRB3::ModelFlagA() { return IsDataCard(); }
// The list of calls in the answer is not used; what counts is that the phone accepts the command.
int GSMInfo_KaldrunRB3::PrepareAfterPin() { return Execute("+CLCC") == 1 ? 1 : 0; }
int GSMInfo_KaldrunRB3::SupportsIncomingCalls() { return 1; }
std::uint32_t GSMInfo_KaldrunRB3::GetMaxSpeed() { return 115200; }
int GSMInfo_KaldrunRB3::SetFlowControl(int mode) { return KaldrunFlowControl(*this, mode); }
std::uint32_t GSMInfo_KaldrunRB3::GetDefaultSpeed() { return 115200; }
// The SIM message store serves as the test of readiness here: up to 101 tries half a second apart,
// thus about 50 s. The result is 0 even if the store never became selectable.
int GSMInfo_KaldrunRB3::WaitSimReady() {
  (void)Execute("+CPBS=\"SM\"");
  (void)ExecuteUntilOk(*this, "+CPMS=\"SM\"", 101, 500);
  return 0;
}
int GSMInfo_KaldrunRB3::GetBatteryLevel(int* level) {
  // As a PC card the device runs on the power of the computer and has no level to report;
  // otherwise the phone is asked in the generic way.
  return IsDataCard() ? NoBattery(level) : CGSMInfo_Generic::GetBatteryLevel(level);
}
std::string GSMInfo_KaldrunRB3::FormatGprsAuthCommand(std::string buffer, int type) {
  return KaldrunAuthCommand(std::move(buffer), type);
}
int GSMInfo_KaldrunRB3::SetGprsAuth(int type) { return KaldrunSetAuth(*this, type); }

// =============================================================================
// Ericsson

GSMInfo_EricssonT18::GSMInfo_EricssonT18(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_EricssonT18");
}
// One try and no pause: the phone book is selected and asked about once, and the method does not
// wait for a SIM that is still being read.
int GSMInfo_EricssonT18::WaitSimReady() { return WaitPhoneBookWritable(*this, 1, 0); }
int GSMInfo_EricssonT18::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  // The phone repeats its prefix within the answer, so the list is gathered behind each colon. The
  // null argument means that ReadLoop gets no completeness test of its own, unlike the PIN queries
  // of the Wavecom classes.
  return ListOperatorsBy(
      *this, records, count, [this](std::string* a) { return ReadLoop("+COPS=?", a, nullptr); }, OperatorsBehindEveryColon);
}

GSMInfo_ERICSSONT39::GSMInfo_ERICSSONT39(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_ERICSSONT39");
}
// Nothing is sent; success is reported so that the setup of the connection goes on.
int GSMInfo_ERICSSONT39::SetFlowControl(int /*mode*/) { return 1; }
std::uint32_t GSMInfo_ERICSSONT39::GetDefaultSpeed() { return 0; }
// Bounded as the other phones: a phone without a SIM never answers OK.
int GSMInfo_ERICSSONT39::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }
int GSMInfo_ERICSSONT39::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  return ListOperatorsBy(
      *this, records, count, [this](std::string* a) { return ReadLoop("+COPS=?", a, nullptr); }, OperatorsBehindEveryColon);
}

GSMInfo_ERICSSONT300::GSMInfo_ERICSSONT300(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_ERICSSONT300");
}
int GSMInfo_ERICSSONT300::SupportsAutoBaud() { return 0; }
int GSMInfo_ERICSSONT300::SetFlowControl(int /*mode*/) { return 1; }
int GSMInfo_ERICSSONT300::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }
int GSMInfo_ERICSSONT300::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  return ListOperatorsBy(
      *this, records, count, [this](std::string* a) { return ReadLoop("+COPS=?", a, nullptr); }, OperatorsBehindEveryColon);
}

GSMInfo_ERICSSONP800::GSMInfo_ERICSSONP800(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_ERICSSONP800");
}
int GSMInfo_ERICSSONP800::SupportsAutoBaud() { return 0; }
// The requested speed is not applied: the phone follows the port, and the caller gets the port's
// present speed back.
int GSMInfo_ERICSSONP800::SetSpeed(std::uint32_t* speed, bool /*renegotiate*/) { return KeepPortSpeed(transport(), speed); }
std::uint32_t GSMInfo_ERICSSONP800::GetMaxSpeed() { return 0; }
int GSMInfo_ERICSSONP800::SetFlowControl(int /*mode*/) { return 1; }
std::uint32_t GSMInfo_ERICSSONP800::GetDefaultSpeed() { return 0; }
int GSMInfo_ERICSSONP800::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }

GSMInfo_ERICSSONT610::GSMInfo_ERICSSONT610(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_ERICSSONT610");
}
int GSMInfo_ERICSSONT610::WaitSimReady() { return WaitPhoneBookWritable(*this, 1, 0); }
int GSMInfo_ERICSSONT610::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  return ListOperatorsBy(
      *this, records, count, [this](std::string* a) { return ReadLoop("+COPS=?", a, nullptr); }, OperatorsBehindEveryColon);
}
// Tries the forms in a fixed order: automatic, then the long name as format 0, then the short name
// as format 1. An entry with nothing but a numeric code gives 0 and no command is sent, so the
// caller has to supply a name.
int GSMInfo_ERICSSONT610::SelectOperator(const OperatorEntry& entry, int mode) {
  if (entry.status == OperatorEntry::kAutomatic) return SelectOperatorRaw(mode, -1, nullptr);
  if (!entry.longName.empty()) return SelectOperatorRaw(mode, 0, &entry.longName);
  if (!entry.shortName.empty()) return SelectOperatorRaw(mode, 1, &entry.shortName);
  return 0;
}
std::uint32_t GSMInfo_ERICSSONT610::GetWriteDelay() { return 3000; }

GSMInfo_ERICSSONGC7x::GSMInfo_ERICSSONGC7x(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_ERICSSONGC7x");
}
int GSMInfo_ERICSSONGC7x::NeedsRadioOnCheck() { return 1; }
int GSMInfo_ERICSSONGC7x::IsDataCard() { return 1; }
int GSMInfo_ERICSSONGC7x::ModelFlagA() { return 1; }
int GSMInfo_ERICSSONGC7x::SupportsVoiceCalls() { return 0; }
std::uint32_t GSMInfo_ERICSSONGC7x::GetDefaultSpeed() { return 115200; }
int GSMInfo_ERICSSONGC7x::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }
int GSMInfo_ERICSSONGC7x::WaitForNetwork() { return WaitForSignal(*this); }
int GSMInfo_ERICSSONGC7x::SetFunctionality(int level) { return SetFunctionalityNoReset(*this, level); }
int GSMInfo_ERICSSONGC7x::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  return ListOperatorsBy(
      *this, records, count, [this](std::string* a) { return ReadLoop("+COPS=?", a, nullptr); },
      [](std::string_view answer, std::size_t capacity) {
        // Two repairs in a row: commas are put between groups written without them, then doubled
        // commas are reduced. (2,,"A")(1,,"B") becomes (2,"A"),(1,"B"), which the common reader
        // understands.
        return info::OperatorsFromList(DropDoubledCommas(info::SeparateGroups(answer)), capacity);
      });
}

GSMInfo_ERICSSONGC8x::GSMInfo_ERICSSONGC8x(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_ERICSSONGC8x");
}
int GSMInfo_ERICSSONGC8x::NeedsRadioOnCheck() { return 1; }
int GSMInfo_ERICSSONGC8x::IsDataCard() { return 1; }
int GSMInfo_ERICSSONGC8x::ModelFlagA() { return 1; }
std::uint32_t GSMInfo_ERICSSONGC8x::GetDefaultSpeed() { return 115200; }
int GSMInfo_ERICSSONGC8x::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }
int GSMInfo_ERICSSONGC8x::WaitForNetwork() { return WaitForSignal(*this); }
int GSMInfo_ERICSSONGC8x::SetFunctionality(int level) { return SetFunctionalityNoReset(*this, level); }

GSMInfo_ERICSSONZ1010::GSMInfo_ERICSSONZ1010(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_ERICSSONZ1010");
}
// The list is read as for the other phones with repeated prefixes, but known numeric codes get
// their long name from the operator table.
int GSMInfo_ERICSSONZ1010::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  return ListOperatorsBy(
      *this, records, count, [this](std::string* a) { return ReadLoop("+COPS=?", a, nullptr); }, OperatorsWithTableNames);
}

// =============================================================================
// Nokia

GSMInfo_NOKIA6100::GSMInfo_NOKIA6100(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_NOKIA6100");
}
int GSMInfo_NOKIA6100::TestPin() { return 2; }
// Joins just the first line break between two groups, in contrast to the Kaldrun variant, which
// joins all of them.
int GSMInfo_NOKIA6100::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  return ListOperatorsBy(
      *this, records, count, [this](std::string* a) { return ReadLoop("+COPS=?", a, nullptr); },
      [](std::string_view answer, std::size_t capacity) { return info::OperatorsFromList(JoinGroupLines(answer, false), capacity); });
}

CGSMInfo_NOKIA7600::CGSMInfo_NOKIA7600(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("CGSMInfo_NOKIA7600");
}
int CGSMInfo_NOKIA7600::SupportsAutoBaud() { return 0; }
int CGSMInfo_NOKIA7600::SetSpeed(std::uint32_t* speed, bool /*renegotiate*/) { return KeepPortSpeed(transport(), speed); }
std::uint32_t CGSMInfo_NOKIA7600::GetMaxSpeed() { return 57600; }
// The generic command is sent, but a refusal is not passed on, so it cannot stop the setup.
int CGSMInfo_NOKIA7600::SetFlowControl(int mode) {
  (void)CGSMInfo_Generic::SetFlowControl(mode);
  return 1;
}
std::uint32_t CGSMInfo_NOKIA7600::GetDefaultSpeed() { return 57600; }

GSMInfo_NOKIA8310::GSMInfo_NOKIA8310(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_NOKIA8310");
}
std::string GSMInfo_NOKIA8310::GetRevision() {
  // A text read once is kept for the life of the object; an empty one is not, so a failed reading
  // is tried again on the next call.
  if (!revision_.empty()) return revision_;
  std::vector<char> buffer(kResponseBufferSize, '\0');
  // The answer is read whole because this phone spreads its revision over several lines, which a
  // single-value query would lose. The lines end up in one text joined by blanks.
  if (Send("+CGMR", true) && ReadResponse(buffer.data(), kResponseBufferSize, true, false)) {
    revision_ = InfoModelsCut(JoinAnswerLines(buffer.data()), kRevisionSize);
  } else {
    // Records that the phone did not answer, as opposed to having answered with an empty text,
    // which leaves the flag alone.
    identityReadFailed_ = true;
  }
  return revision_;
}
std::uint32_t GSMInfo_NOKIA8310::GetDefaultSpeed() { return 0; }
// The phone is not asked. The output is emptied so that an identity from another device does not
// linger, and 2 reports it as not available.
int GSMInfo_NOKIA8310::GetIMSI(std::string* imsi, std::size_t /*size*/) {
  if (imsi) imsi->clear();
  return 2;
}

GSMInfo_NOKIA7210::GSMInfo_NOKIA7210(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_NOKIA7210");
}
int GSMInfo_NOKIA7210::TestPin() { return 2; }
int GSMInfo_NOKIA7210::GetIMSI(std::string* imsi, std::size_t /*size*/) {
  if (imsi) imsi->clear();
  return 2;
}

GSMInfo_NOKIA6230i::GSMInfo_NOKIA6230i(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_NOKIA6230i");
}

// =============================================================================
// Alcatel

GSMInfo_ALCATEL500::GSMInfo_ALCATEL500(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_ALCATEL500");
}
int GSMInfo_ALCATEL500::GetPasswordFacilities(PasswordFacilities* /*out*/) { return 0; }
int GSMInfo_ALCATEL500::TestPin() { return 1; }
// A shorter pause than for the other phones: 50 pauses of 100 ms make about 5 s at most.
int GSMInfo_ALCATEL500::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, 100); }
// This phone keeps its clock in UTC and shows it in the zone it is given.
int GSMInfo_ALCATEL500::SetClock(const plat::SystemTime* time, int zone) {
  // Without a time the computer's present UTC time is used. A given local time is converted, and
  // if that fails, no command is sent and the result is 0.
  std::optional<plat::SystemTime> utc = time ? plat::LocalToUtc(*time) : std::optional<plat::SystemTime>(plat::UtcNow());
  if (!utc) return 0;
  // Only the special value asks for the computer's zone; a zone given by the caller is used as it
  // is. With a bias of -60 minutes and a daylight bias of -60 the result is 4 quarter hours in
  // winter and 4 + 4 = 8 in summer.
  if (zone == kZoneOfComputer) {
    plat::TimeZoneInfo current;
    const plat::DaylightState state = plat::CurrentTimeZone(current);
    // The daylight offset only while it is in force: in winter the zone is
    // the standard one.
    zone = info::ZoneFromBias(current.bias) +
           (state == plat::DaylightState::Daylight ? info::ZoneFromBias(current.daylightBias) : 0);
  }
  const int result = Execute(info::ClockCommand(*utc, zone, true));
  // A phone that does not take the zone refuses the first form, so the same UTC time is sent once
  // more without it. The second result is then the one that counts.
  if (result == 1) return result;
  return Execute(info::ClockCommand(*utc, zone, false));
}

// =============================================================================
// Wavecom modules and the CDMA card

GSMInfo_WaveCom::GSMInfo_WaveCom(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_WaveCom");
}

namespace {

// The module's maker by its serial number, and its own name normalised.
std::string WavecomManufacturer(CATChannel& channel, std::string manufacturer, std::string_view ownName) {
  // One serial number query decides about two resellers whose digits may stand anywhere in the
  // number. A failed query gives an empty serial number, which matches neither.
  const std::string serial = SerialNow(channel);
  if (serial.find("01234567") != std::string::npos) manufacturer = "COM ONE";
  if (serial.find("50025469") != std::string::npos) manufacturer = "ITegno";
  // Replaces a longer text that contains the name by the plain name of the class. A reseller set
  // above does not contain it and is therefore kept.
  if (InfoModelsContains(manufacturer, "WAVECOM")) manufacturer = std::string(ownName);
  return manufacturer;
}

}  // namespace

std::string GSMInfo_WaveCom::GetManufacturer() {
  // Asked anew on each call, so that the replacement starts from the phone's own text whenever the
  // query succeeds, not from an earlier result.
  Refresh(*this, manufacturer_, "+CGMI", kManufacturerSize);
  return manufacturer_ = WavecomManufacturer(*this, manufacturer_, "WAVECOM");
}
int GSMInfo_WaveCom::SupportsAutoBaud() { return 0; }
std::uint32_t GSMInfo_WaveCom::GetMaxSpeed() { return 9600; }
int GSMInfo_WaveCom::SetFlowControl(int mode) { return WavecomFlowControl(*this, mode); }
std::uint32_t GSMInfo_WaveCom::GetDefaultSpeed() { return 115200; }
// Reads until the class's own test finds the answer complete, since state and final result may
// come in pieces. The false means that a bare OK without a state text stays unknown.
int GSMInfo_WaveCom::GetPinState() {
  return PinStateRead(
      *this, [this](std::string* a) { return ReadLoop("+CPIN?", a, [this](std::string_view t) { return IsPinAnswerComplete(t) == 1; }); },
      false);
}
int GSMInfo_WaveCom::TestPin() { return 1; }
// Can take about 40 s, and unlike most of the other waits it reports 2 when the SIM phone book
// never became selectable.
int GSMInfo_WaveCom::WaitSimReady() { return WaitPhoneBookSelectable(*this); }
int GSMInfo_WaveCom::GetBatteryLevel(int* level) { return NoBattery(level); }

GSMInfo_WavecomX50::GSMInfo_WavecomX50(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_WavecomX50");
}
std::string GSMInfo_WavecomX50::GetManufacturer() {
  Refresh(*this, manufacturer_, "+CGMI", kManufacturerSize);
  return manufacturer_ = WavecomManufacturer(*this, manufacturer_, "WavecomX50");
}
int GSMInfo_WavecomX50::SupportsAutoBaud() { return 0; }
int GSMInfo_WavecomX50::IsDataCard() { return 1; }
int GSMInfo_WavecomX50::ModelFlagA() { return 1; }
std::uint32_t GSMInfo_WavecomX50::GetMaxSpeed() { return 9600; }
int GSMInfo_WavecomX50::SetFlowControl(int mode) { return WavecomFlowControl(*this, mode); }
std::uint32_t GSMInfo_WavecomX50::GetDefaultSpeed() { return 115200; }
// Reads the state in the same way as GSMInfo_WaveCom: piece by piece until complete, with no
// meaning given to an OK that stands alone.
int GSMInfo_WavecomX50::GetPinState() {
  return PinStateRead(
      *this, [this](std::string* a) { return ReadLoop("+CPIN?", a, [this](std::string_view t) { return IsPinAnswerComplete(t) == 1; }); },
      false);
}
int GSMInfo_WavecomX50::TestPin() { return 1; }
int GSMInfo_WavecomX50::WaitSimReady() { return WaitPhoneBookSelectable(*this); }
int GSMInfo_WavecomX50::GetBatteryLevel(int* level) { return NoBattery(level); }

GSMInfo_WavecomCDMA::GSMInfo_WavecomCDMA(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_WavecomCDMA");
}

namespace {

// Reads after a command until "WIND:8" (the card's SIM-ready indication)
// came, at most `reads` reads 250 ms apart; true when it came.
bool WaitSimIndication(CATChannel& channel, int reads, bool waitFinal) {
  return Repeat(reads, 250, [&] {
    // A new zero-filled buffer for each read, so text from an earlier read cannot be taken for the
    // indication. Other text that arrives during the wait is dropped.
    std::vector<char> buffer(CATChannel::kResponseBufferSize, '\0');
    return channel.ReadResponse(buffer.data(), CATChannel::kResponseBufferSize, true, waitFinal) &&
           InfoModelsContains(buffer.data(), "WIND:8");
  });
}

bool WaipOn(CATChannel& channel) {
  std::string value;
  // A failed query counts as off. Any digit 1 in the value counts as on, so no particular form of
  // the answer is needed.
  return QueryText(channel, "+WAIP?", &value, kIdentityBuffer) == 1 && value.find('1') != std::string::npos;
}

}  // namespace

// Looks at the letter behind the version number: in "WISMOQ 4.31G" the first loop skips to the 4,
// the second passes "4.31", and the G gives 0. Every other case gives 1: no revision, no such
// prefix, another letter, or the end of the text.
int GSMInfo_WavecomCDMA::CheckFirmware() {
  const std::string revision = GetRevision();
  std::size_t at = FindAfter(revision, "WISMOQ");
  if (revision.empty() || at == kNoMatch) return 1;
  while (at < revision.size() && !InfoModelsIsDigit(revision[at])) ++at;
  while (at < revision.size() && (InfoModelsIsDigit(revision[at]) || revision[at] == '.')) ++at;
  return at < revision.size() && (revision[at] == 'G' || revision[at] == 'g') ? 0 : 1;
}
// A card recognised by its port gets a fixed name without a command. Otherwise +GMI is used, the
// form without the C, as in the other identity queries of this class, and the answer is cached.
std::string GSMInfo_WavecomCDMA::GetManufacturer() {
  if (CdmaCardPort(transport()) != CdmaPort::None) return "CDMA Modem";
  return CachedIdentity(manufacturer_, "+GMI", kManufacturerSize);
}
std::string GSMInfo_WavecomCDMA::GetModel() {
  // The kind of port is looked up once and then compared, so both tests work on the same answer.
  const CdmaPort port = CdmaCardPort(transport());
  if (port == CdmaPort::PcCard) return "PCMCIA Card";
  if (port == CdmaPort::Usb) return "USB";
  return CachedIdentity(model_, "+GMM", kModelSize);
}
std::string GSMInfo_WavecomCDMA::GetRevision() { return CachedIdentity(revision_, "+GMR", kRevisionSize); }
std::string GSMInfo_WavecomCDMA::GetSerialNumber() { return CachedIdentity(serialNumber_, "+GSN", kSerialSize); }
int GSMInfo_WavecomCDMA::SupportsAutoBaud() { return 0; }
int GSMInfo_WavecomCDMA::IsDataCard() { return 1; }
int GSMInfo_WavecomCDMA::ModelFlagA() { return 1; }
int GSMInfo_WavecomCDMA::PrepareAfterPin() {
  // The caller-number indication is switched on first; its answer is read
  // so that it is not taken for the answer of the next query.
  (void)Execute("+CLIP=1");
  // Three conditions must hold before the card is restarted: the setting is on, the SIM phone book
  // cannot be selected, and the card accepts switching the setting off. If one fails, the method
  // ends with 0 and leaves the card running as it is.
  if (!WaipOn(*this)) return 0;
  if (Execute("+CPBS=\"SM\"") == 1) return 0;
  if (Execute("+WAIP=0") != 1) return 0;
  (void)Send("+CFUN=1", true);
  (void)WaitSimIndication(*this, 10, false);
  // Reports that the switch was made, whether or not the indication came within the ten reads. The
  // restart command is only sent above; its answer is read by the wait, which is looking for the
  // indication in it.
  return 1;
}
std::uint32_t GSMInfo_WavecomCDMA::GetMaxSpeed() { return 9600; }
std::uint32_t GSMInfo_WavecomCDMA::GetDefaultSpeed() { return 115200; }
int GSMInfo_WavecomCDMA::GetPasswordFacilities(PasswordFacilities* /*out*/) { return 0; }
int GSMInfo_WavecomCDMA::GetPinState() {
  // This card says UIM where others say SIM, so the state texts of the common reader do not fit
  // and the answer is searched here with a table of its own.
  if (!Send("+CPIN?", true)) return info::kSimUnknown;
  char buffer[257] = {};
  if (!ReadResponse(buffer, sizeof buffer, true, true)) return info::kSimUnknown;
  struct State {
    std::string_view text;
    int state;
  };
  // The longer texts before the shorter ones they contain.
  static constexpr State kStates[] = {{"READY", info::kSimReady},   {"UIM PIN2", info::kSimPin2}, {"PH-UIM PIN", info::kSimPhonePin},
                                      {"UIM PIN", info::kSimPin},   {"UIM PUK2", info::kSimPuk2}, {"UIM PUK", info::kSimPuk},
                                      {"BLOCKED", info::kSimBlocked}};
  // The first entry that occurs in the answer decides, which is why the order of the table must be
  // kept when one is added.
  for (const State& s : kStates) {
    if (InfoModelsContains(buffer, s.text)) return s.state;
  }
  return info::kSimUnknown;
}
int GSMInfo_WavecomCDMA::EnterPin(std::string_view code, std::string_view second) {
  // Unquoted, so only digits may go (a code of anything else would end or
  // extend the command line).
  if (!atcommand::IsValidCode(code) || (!second.empty() && !atcommand::IsValidCode(second))) return 0;
  // With two codes the second argument goes first on the line and the first one becomes the new
  // PIN: code 1234 with second 12345678 gives "+CPIN=12345678,1234".
  const std::string line = second.empty() ? plat::Format("+CPIN=%s", code) : plat::Format("+CPIN=%s,%s", second, code);
  std::string answer;
  // Sent once and not repeated, because each wrong entry uses up one of the few attempts a SIM
  // allows.
  const int result = SendOnce(line, &answer);
  // Silence is told apart from an answer without a final result: with some text received, the
  // method goes on and looks into it.
  if (result == 0 && answer.empty()) return 0;
  // An error text counts as a refusal even when the result code did not show one. Leaving here
  // also avoids waiting for an indication that a refused code does not bring.
  if (result == 2 || InfoModelsContains(answer, "ERROR")) return 2;
  (void)WaitSimIndication(*this, 10, false);
  // After a plain OK the SIM lock can be switched off with the code just accepted, provided that
  // the object is set to do so. The result of that second command then replaces the result of the
  // entry.
  if (result == 1 && ClearsPinLockAfterEntry() == 1) return SendOnce(plat::Format("+CLCK=\"SC\",0,%s", code));
  return result;
}
// Depends on the firmware: 2 for a revision with the letter G behind its version, otherwise 1.
int GSMInfo_WavecomCDMA::TestPin() { return CheckFirmware() == 1 ? 1 : 2; }
int GSMInfo_WavecomCDMA::ModelValueA() { return 2; }
int GSMInfo_WavecomCDMA::WaitSimReady() {
  // In both cases the phone book is not tested and the card counts as ready at once, which saves a
  // wait of up to 40 s.
  if (WaipOn(*this) || CheckFirmware() == 0) return 0;
  return WaitPhoneBookSelectable(*this);
}
int GSMInfo_WavecomCDMA::WaitForNetwork() { return WaitForSignal(*this); }
int GSMInfo_WavecomCDMA::GetBatteryLevel(int* level) { return NoBattery(level); }
int GSMInfo_WavecomCDMA::GetBestCharSet(bool /*unicode*/) { return info::kCharSetCdma; }
int GSMInfo_WavecomCDMA::IsUnicodeCapable() { return 1; }
// The GSM set is accepted without a command; any other code is passed to the generic method, which
// asks CharSetName for the extra CDMA name this class adds.
int GSMInfo_WavecomCDMA::SetCharSetCode(int code) {
  return code == info::kCharSetGsm ? 1 : CGSMInfo_Generic::SetCharSetCode(code);
}
std::string GSMInfo_WavecomCDMA::CharSetName(int code) {
  return code == info::kCharSetCdma ? std::string("CDMA") : CGSMInfo_Generic::CharSetName(code);
}
// Gives a single blank and success without asking the card, so callers that test for an empty name
// still find one.
int GSMInfo_WavecomCDMA::GetOperator(std::string* name, std::size_t /*size*/) {
  if (name) *name = " ";
  return 1;
}
// Each test looks at the volume and not at the level already chosen, so the ranges do not affect
// each other: 1 to 33 give 1, 34 to 66 give 2, 67 to 99 give 3, and 100 gives 4. Values outside 1
// to 100 are sent unchanged.
int GSMInfo_WavecomCDMA::SetVolume(int volume) {
  int level = volume;
  if (volume >= 1 && volume <= 33) level = 1;
  if (volume >= 34 && volume <= 66) level = 2;
  if (volume >= 67 && volume <= 99) level = 3;
  if (volume == 100) level = 4;
  return SendOnce(plat::Format("+VGR=%d", level));
}
int GSMInfo_WavecomCDMA::GetEMSAbility() { return 2; }

// =============================================================================
// Zentax and Novatel cards

GSMInfo_Zentax::GSMInfo_Zentax(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_Zentax");
}
std::string GSMInfo_Zentax::GetExtraVersion() { return CachedIdentity(extraVersion_, "%V", kExtraVersionSize); }
int GSMInfo_Zentax::NeedsRadioOnCheck() { return 1; }
std::uint32_t GSMInfo_Zentax::GetDefaultSpeed() { return 115200; }
int GSMInfo_Zentax::WaitSimReady() { return WaitPhoneBookWritable(*this, 1, 0); }
int GSMInfo_Zentax::GetBatteryLevel(int* level) { return NoBattery(level); }
int GSMInfo_Zentax::GetOperator(std::string* name, std::size_t size) {
  if (name) name->clear();
  std::string value;
  const int result = Query("+COPS?", &value, kResponseBufferSize);
  // Without an output the command is still sent, so a caller can use the method just to learn
  // whether the phone answers.
  if (result != 1 || !name) return result;
  const info::AnswerFields f = info::SplitAnswerFields(value);
  // The second field is the format of the name: in 0,2,"26201" the 2 announces a numeric code,
  // which must go through the operator table and must not lose its first two digits.
  const bool numericFormat = info::NumberAt(f, 1) && f[1].number == 2;
  // Only a name in text form has the two extra characters. A text of two characters or fewer has
  // nothing behind them and gives an empty name; taking substr(2) of a single character would
  // throw.
  if (!numericFormat && info::NumberAt(f, 0) && info::NumberAt(f, 1) && info::TextAt(f, 2)) {
    // The card puts two characters in front of the name.
    *name = InfoModelsCut(f[2].text.size() > 2 ? std::string_view(f[2].text).substr(2) : std::string_view(), size);
  } else {
    *name = InfoModelsCut(info::OperatorFromValue(value), size);
  }
  return result;
}
int GSMInfo_Zentax::SupportsHandsFree() { return 1; }
int GSMInfo_Zentax::SetVoiceMailIndication(bool on) { return Execute(plat::Format("_OCVMI=%u", on ? 1U : 0U)); }
// The first number of the answer must be there but is not returned: the state is the second and
// the count the third, so "1,1,3" gives state 1 and count 3.
int GSMInfo_Zentax::GetVoiceMailIndication(int* state, int* count) {
  if (state) *state = 0;
  if (count) *count = 0;
  std::string value;
  const int result = Query("_OCVMI?", &value, kResponseBufferSize);
  const info::AnswerFields f = info::SplitAnswerFields(value);
  if (result == 1 && info::NumberAt(f, 0) && info::NumberAt(f, 1)) {
    if (state) *state = static_cast<int>(f[1].number);
    // The count is optional in the answer and is 0 when the card leaves it out.
    if (count) *count = info::NumberAt(f, 2) ? static_cast<int>(f[2].number) : 0;
  }
  // The query's own result is returned even if the fields were missing, in which case both outputs
  // keep their 0.
  return result;
}

GSMInfo_ZentaxMeldrixUMTS::GSMInfo_ZentaxMeldrixUMTS(IPortChannel* transport)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_ZentaxMeldrixUMTS");
}
int GSMInfo_ZentaxMeldrixUMTS::SupportsAutoBaud() { return 0; }
int GSMInfo_ZentaxMeldrixUMTS::NeedsRadioOnCheck() { return 1; }
int GSMInfo_ZentaxMeldrixUMTS::IsDataCard() { return 1; }
int GSMInfo_ZentaxMeldrixUMTS::ModelFlagA() { return 1; }
std::uint32_t GSMInfo_ZentaxMeldrixUMTS::GetMaxSpeed() { return 115200; }
std::uint32_t GSMInfo_ZentaxMeldrixUMTS::GetDefaultSpeed() { return 115200; }
int GSMInfo_ZentaxMeldrixUMTS::WaitSimReady() { return WaitPhoneBookSelectable(*this); }
int GSMInfo_ZentaxMeldrixUMTS::GetBatteryLevel(int* level) { return NoBattery(level); }
int GSMInfo_ZentaxMeldrixUMTS::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  // The card pauses inside its list, so up to four reads collect it, and the parts behind repeated
  // prefixes are put together.
  return ListOperatorsBy(
      *this, records, count, [this](std::string* a) { return ReadOperatorsInFourReads(*this, a); }, OperatorsBehindEveryPrefix);
}

GSMInfo_Novatel::GSMInfo_Novatel(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_Novatel");
}
int GSMInfo_Novatel::SupportsAutoBaud() { return 1; }
std::uint32_t GSMInfo_Novatel::GetMaxSpeed() { return 57600; }
std::uint32_t GSMInfo_Novatel::GetDefaultSpeed() { return 57600; }
int GSMInfo_Novatel::GetPinState() {
  // The generic query is wrapped so that an unknown first answer costs 4 s and is asked again
  // once.
  return PinStateWithOneRetry([this] { return CGSMInfo_Generic::GetPinState(); });
}
int GSMInfo_Novatel::WaitSimReady() { return WaitPhoneBookWritable(*this, 1, 0); }
int GSMInfo_Novatel::GetBatteryLevel(int* level) { return NoBattery(level); }
int GSMInfo_Novatel::SupportsHandsFree() { return 1; }

namespace {

// The identity of the Novatel UMTS cards: one answer line, read in up to
// four reads under a long time-out (the card answers late after a reset).
// The channel's time-out and resend count are put back afterwards.
void ReadNovatelIdentity(CATChannel& channel, std::string_view command, std::string& cache, std::size_t width) {
  ChannelTimeoutScope timeout(channel, 60000);
  ChannelSyntaxScope once(channel, 1);
  if (!channel.Send(command, true)) return;
  std::string answer;
  // Three limits end the collection: four reads, a final result, or a full 260 characters. The
  // last one also keeps the size calculation below above zero.
  for (int i = 0; i < 4 && channel.CheckResult(answer) == 0 && answer.size() < kInfoModelsChunkSize; ++i) {
    // The buffer shrinks with the room that is left: after 200 characters it holds 60 and the
    // terminating zero, so the whole answer stays within 260.
    std::vector<char> chunk(kInfoModelsChunkSize - answer.size() + 1, '\0');
    if (channel.ReadResponse(chunk.data(), static_cast<std::uint32_t>(chunk.size()), false, false)) answer.append(chunk.data());
  }
  // Two characters or fewer hold nothing but the leading line end, so the cache keeps its earlier
  // text.
  if (answer.size() <= 2) return;
  const std::string_view text = std::string_view(answer).substr(2);
  // Behind the leading line end the text runs up to the next one: "\r\n1.20\r\n\r\nOK\r\n" gives
  // "1.20". Without a second line end the rest is taken whole, and the cut bounds it.
  cache = InfoModelsCut(text.substr(0, text.find("\r\n")), width);
}

}  // namespace

GSMInfo_NovatelU530::GSMInfo_NovatelU530(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_NovatelU530");
}
std::string GSMInfo_NovatelU530::GetRevision() {
  // Sent on every call, unlike a cached identity; if nothing comes back, the text of an earlier
  // call is returned.
  ReadNovatelIdentity(*this, "+CGMR", revision_, kRevisionSize);
  return revision_;
}
int GSMInfo_NovatelU530::SupportsAutoBaud() { return 0; }
int GSMInfo_NovatelU530::IsDataCard() { return 1; }
int GSMInfo_NovatelU530::ModelFlagA() { return 1; }
std::uint32_t GSMInfo_NovatelU530::GetMaxSpeed() { return 115200; }
std::uint32_t GSMInfo_NovatelU530::GetDefaultSpeed() { return 115200; }
int GSMInfo_NovatelU530::GetPinState() {
  return PinStateWithOneRetry([this] { return CGSMInfo_Generic::GetPinState(); });
}
int GSMInfo_NovatelU530::WaitSimReady() { return WaitPhoneBookSelectable(*this); }
int GSMInfo_NovatelU530::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  return ListOperatorsBy(
      *this, records, count, [this](std::string* a) { return ReadOperatorsInFourReads(*this, a); }, OperatorsBehindEveryPrefix);
}

GSMInfo_NovatelU630::GSMInfo_NovatelU630(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_NovatelU630");
}
std::string GSMInfo_NovatelU630::GetModel() {
  // Model and revision both go through the slow reader, so either call can take minutes on a card
  // that stays silent.
  ReadNovatelIdentity(*this, "+CGMM", model_, kModelSize);
  return model_;
}
std::string GSMInfo_NovatelU630::GetRevision() {
  ReadNovatelIdentity(*this, "+CGMR", revision_, kRevisionSize);
  return revision_;
}
int GSMInfo_NovatelU630::SupportsAutoBaud() { return 0; }
int GSMInfo_NovatelU630::NeedsRadioOnCheck() { return 1; }
int GSMInfo_NovatelU630::IsDataCard() { return 1; }
int GSMInfo_NovatelU630::ModelFlagA() { return 1; }
std::uint32_t GSMInfo_NovatelU630::GetMaxSpeed() { return 115200; }
std::uint32_t GSMInfo_NovatelU630::GetDefaultSpeed() { return 115200; }
int GSMInfo_NovatelU630::GetPinState() {
  return PinStateWithOneRetry([this] { return CGSMInfo_Generic::GetPinState(); });
}
int GSMInfo_NovatelU630::WaitSimReady() { return WaitPhoneBookSelectable(*this); }
int GSMInfo_NovatelU630::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  return ListOperatorsBy(
      *this, records, count, [this](std::string* a) { return ReadOperatorsInFourReads(*this, a); }, OperatorsBehindEveryPrefix);
}

// =============================================================================
// Motorola

GSMInfo_MotorolaL::GSMInfo_MotorolaL(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_MotorolaL");
}
int GSMInfo_MotorolaL::IsSpeedSupported(std::uint32_t speed) { return speed == 57600 ? 1 : 0; }
int GSMInfo_MotorolaL::SupportsVoiceCalls() { return 0; }
// The speed is fixed at 57600, so nothing is sent: that value and 0, which leaves the choice to
// the phone, are accepted. *speed is not changed, so after a 0 the caller still holds 0; a null
// pointer gives 0.
int GSMInfo_MotorolaL::SetSpeed(std::uint32_t* speed, bool /*renegotiate*/) {
  return speed && (*speed == 0 || *speed == 57600) ? 1 : 0;
}
std::uint32_t GSMInfo_MotorolaL::GetMaxSpeed() { return 57600; }
std::uint32_t GSMInfo_MotorolaL::GetDefaultSpeed() { return 57600; }
int GSMInfo_MotorolaL::TestPin() { return 2; }
// Success without a command: the clock of this phone is left as it is, and the caller has no error
// to deal with.
int GSMInfo_MotorolaL::SetClock(const plat::SystemTime* /*time*/, int /*zone*/) { return 1; }

GSMInfo_MOTOROLAV300::GSMInfo_MOTOROLAV300(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_MOTOROLAV300");
}
int GSMInfo_MOTOROLAV300::IsSpeedSupported(std::uint32_t speed) { return speed == 57600 ? 1 : 0; }
int GSMInfo_MOTOROLAV300::SupportsVoiceCalls() { return 0; }
int GSMInfo_MOTOROLAV300::SetSpeed(std::uint32_t* speed, bool /*renegotiate*/) {
  return speed && (*speed == 0 || *speed == 57600) ? 1 : 0;
}
std::uint32_t GSMInfo_MOTOROLAV300::GetMaxSpeed() { return 57600; }
std::uint32_t GSMInfo_MOTOROLAV300::GetDefaultSpeed() { return 57600; }
int GSMInfo_MOTOROLAV300::TestPin() { return 2; }
// No scan is started, so the caller gets the empty list at once instead of waiting for the long
// time-out.
int GSMInfo_MOTOROLAV300::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  return NoOperatorList(records, count);
}
int GSMInfo_MOTOROLAV300::SetClock(const plat::SystemTime* /*time*/, int /*zone*/) { return 1; }
int GSMInfo_MOTOROLAV300::GetEMSAbility() { return 2; }

GSMInfo_MOTOROLAA835::GSMInfo_MOTOROLAA835(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_MOTOROLAA835");
}
int GSMInfo_MOTOROLAA835::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  return NoOperatorList(records, count);
}
int GSMInfo_MOTOROLAA835::GetEMSAbility() { return 2; }

// =============================================================================
// The other phones

GSMInfo_TRIUM::GSMInfo_TRIUM(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_TRIUM");
}
std::uint32_t GSMInfo_TRIUM::GetDefaultSpeed() { return 115200; }
int GSMInfo_TRIUM::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }

GSMInfo_PANASONICGD67::GSMInfo_PANASONICGD67(IPortChannel* transport)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_PANASONICGD67", 'L');
}

GSMInfo_FISIO825::GSMInfo_FISIO825(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_FISIO825");
}
// The phone answers the first "+CGSN" after a while with a stale answer:
// the value of a later query is the one to keep.
std::string GSMInfo_FISIO825::GetSerialNumber() {
  // Only a non-empty number is remembered, so after a failure the next call goes through the whole
  // sequence again.
  if (!serialNumber_.empty()) return serialNumber_;
  std::string value;
  const int first = Query("+CGSN", &value, kIdentityBuffer);
  // The second query is sent only if the first did not succeed. When the first answered or the
  // second was refused outright, one more query supplies the number to keep.
  if (first == 1 || Query("+CGSN", &value, kIdentityBuffer) == 2) {
    if (Query("+CGSN", &value, kIdentityBuffer) == 1) {
      serialNumber_ = InfoModelsCut(value, kSerialSize);
    } else {
      identityReadFailed_ = true;
    }
    return serialNumber_;
  }
  // Reached when the first query failed and the second was not refused. The command then goes out
  // through SendBinary, and the number is cut from the raw answer between its first two line ends,
  // with an OK required behind them.
  std::vector<char> buffer(kResponseBufferSize, '\0');
  std::optional<std::string> text;
  if (SendBinary("+CGSN", true) && ReadResponse(buffer.data(), kResponseBufferSize, true, true)) {
    text = TextBetweenLineEnds(buffer.data(), true);
  }
  if (text) {
    serialNumber_ = InfoModelsCut(*text, kSerialSize);
  } else {
    // Covers a failed send, a failed read and an answer of the wrong form alike; the number stays
    // empty.
    identityReadFailed_ = true;
  }
  return serialNumber_;
}

GSMInfo_LEGEND::GSMInfo_LEGEND(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_LEGEND");
}

GSMInfo_Voxson::GSMInfo_Voxson(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_Voxson");
}
int GSMInfo_Voxson::SupportsAutoBaud() { return 0; }
std::uint32_t GSMInfo_Voxson::GetMaxSpeed() { return 115200; }
std::uint32_t GSMInfo_Voxson::GetDefaultSpeed() { return 115200; }
std::string GSMInfo_Voxson::GetTapiModemName() { return "Mobile 33600 Gallowin"; }

GSMInfo_TOSHIBATS21i::GSMInfo_TOSHIBATS21i(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_TOSHIBATS21i");
}

namespace {

// The phone repeats the information prefix inside its value and sometimes
// answers only a second, unframed request: the value read either way.
int ValueReadTwice(CGSMInfo_Generic& info, std::string_view command, std::size_t size, std::string* value,
                   const std::function<int(std::string*)>& query) {
  int result = query(value);
  if (result == 1) {
    // The last character of the value is dropped before the framing is stripped. The test is
    // needed because pop_back on an empty string is undefined.
    if (!value->empty()) value->pop_back();
    *value = atresponse::StripValue(*value);
    return result;
  }
  // From here on each failure returns the result of the first query, so the caller sees the
  // original reason and not that of the second request.
  if (!info.SendBinary(command, true)) return result;
  std::vector<char> buffer(size + 1, '\0');
  if (!info.ReadResponse(buffer.data(), static_cast<std::uint32_t>(buffer.size()), true, true)) return result;
  // No OK is asked for here, because this request may be answered without the usual frame; two
  // line ends are enough.
  const std::optional<std::string> text = TextBetweenLineEnds(buffer.data(), false);
  if (!text) return result;
  *value = atresponse::StripValue(InfoModelsCut(*text, size + 1));
  // The second way succeeded, so the failure of the first query is replaced by a success.
  return 1;
}

}  // namespace

int GSMInfo_TOSHIBATS21i::SupportsAutoBaud() { return 0; }
std::uint32_t GSMInfo_TOSHIBATS21i::GetMaxSpeed() { return 19200; }
// The mode asked for is ignored: flow control is switched off whatever the caller wants, in
// keeping with the modem name below.
int GSMInfo_TOSHIBATS21i::SetFlowControl(int /*mode*/) { return IfcOffFlowControl(*this); }
int GSMInfo_TOSHIBATS21i::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }
int GSMInfo_TOSHIBATS21i::GetBatteryLevel(int* level) {
  if (level) *level = -1;
  std::string value;
  const int result = ValueReadTwice(*this, "+CBC", 64, &value, [this](std::string* v) { return Query("+CBC", v); });
  if (result != 1) return result;
  const std::optional<int> charge = info::BatteryChargeFromValue(value);
  // An answer that came but holds no charge is reported as 0, with the level still at its preset
  // -1.
  if (!charge) return 0;
  if (level) *level = *charge;
  return result;
}
int GSMInfo_TOSHIBATS21i::GetClock(plat::SystemTime* time, int* zone) {
  std::string value;
  const int result = ValueReadTwice(*this, "+CCLK?", kResponseBufferSize, &value,
                                    [this](std::string* v) { return Query("+CCLK?", v, kResponseBufferSize); });
  if (result != 1 || value.empty()) return 0;
  // A caller that passes no time just learns that the phone has a clock that answers; the text is
  // not examined.
  if (!time) return 1;
  *time = plat::SystemTime{};
  const std::optional<ClockReading> reading = info::ClockFromValue(value);
  // The time was cleared before the reading, so an incomplete or impossible date leaves it zeroed.
  // The zone is written only on success.
  if (!reading) return 0;
  *time = reading->time;
  if (zone) *zone = reading->zone;
  return 1;
}
std::string GSMInfo_TOSHIBATS21i::GetTapiModemName() { return "Mobile 19200 NoFlowCtrl"; }

GSMInfo_SHARP::GSMInfo_SHARP(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_SHARP");
}

GSMInfo_Mobicom::GSMInfo_Mobicom(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_Mobicom");
}
int GSMInfo_Mobicom::TestPin() { return 2; }
int GSMInfo_Mobicom::GetBestCharSet(bool /*unicode*/) { return info::kCharSetUtf8; }
// Goes with the fixed UTF-8 above: nothing is sent, and the phone is taken to use that set
// already.
int GSMInfo_Mobicom::SetCharSetCode(int /*code*/) { return 1; }

GSMInfo_Samsung::GSMInfo_Samsung(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_Samsung");
}
// This and several of the methods below give fixed answers in place of queries: no attachment, no
// signal reading, no clock. The results 0 and 2 tell callers that nothing was obtained.
int GSMInfo_Samsung::IsGprsAttached() { return 0; }
int GSMInfo_Samsung::SupportsCallProgress() { return 0; }
int GSMInfo_Samsung::TestPin() { return 2; }
int GSMInfo_Samsung::GetSignal(int* level, int* service) { return NoSignal(level, service); }
int GSMInfo_Samsung::GetClock(plat::SystemTime* /*time*/, int* /*zone*/) { return 0; }
int GSMInfo_Samsung::SetClock(const plat::SystemTime* /*time*/, int /*zone*/) { return 2; }
int GSMInfo_Samsung::GetEMSAbility() { return 1; }

GSMInfo_SamsungD500::GSMInfo_SamsungD500(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_SamsungD500");
}
int GSMInfo_SamsungD500::SupportsCallProgress() { return 0; }
int GSMInfo_SamsungD500::GetPasswordFacilities(PasswordFacilities* /*out*/) { return 0; }
int GSMInfo_SamsungD500::GetSignal(int* level, int* service) { return NoSignal(level, service); }
std::uint32_t GSMInfo_SamsungD500::GetWriteDelay() { return 3000; }

GSMInfo_DBTel::GSMInfo_DBTel(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_DBTel");
}
std::uint32_t GSMInfo_DBTel::GetDefaultSpeed() { return 115200; }

GSMInfo_Capitel::GSMInfo_Capitel(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_Capitel");
}
int GSMInfo_Capitel::SupportsAutoBaud() { return 0; }
std::uint32_t GSMInfo_Capitel::GetMaxSpeed() { return 115200; }
int GSMInfo_Capitel::SetFlowControl(int /*mode*/) { return IfcOffFlowControl(*this); }
std::uint32_t GSMInfo_Capitel::GetDefaultSpeed() { return 115200; }
// The answer comes in one piece that the value query does not take, so it is read whole by the
// shared helper, as for the PCMCIA card of this maker.
int GSMInfo_Capitel::GetSignal(int* level, int* service) { return SignalReadOnce(*this, level, service); }
int GSMInfo_Capitel::GetBestCharSet(bool /*unicode*/) { return info::kCharSetUtf8; }
int GSMInfo_Capitel::SetCharSet(std::string_view /*name*/) { return 1; }
std::string GSMInfo_Capitel::GetTapiModemName() { return "Mobile 115200 NoFlowCtrl"; }

CGSMInfo_Capitel_PCMCIA::CGSMInfo_Capitel_PCMCIA(IPortChannel* transport)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("CGSMInfo_Capitel_PCMCIA");
}
int CGSMInfo_Capitel_PCMCIA::SupportsAutoBaud() { return 0; }
int CGSMInfo_Capitel_PCMCIA::NeedsRadioOnCheck() { return 1; }
int CGSMInfo_Capitel_PCMCIA::IsDataCard() { return 1; }
std::uint32_t CGSMInfo_Capitel_PCMCIA::GetMaxSpeed() { return 115200; }
int CGSMInfo_Capitel_PCMCIA::SetFlowControl(int /*mode*/) { return IfcOffFlowControl(*this); }
std::uint32_t CGSMInfo_Capitel_PCMCIA::GetDefaultSpeed() { return 115200; }
// Up to 51 tries a second apart, about 50 s, until the SIM message store can be selected. The
// result is 0 in any case.
int CGSMInfo_Capitel_PCMCIA::WaitSimReady() {
  (void)ExecuteUntilOk(*this, "+CPMS=\"SM\"", kReadyTries, 1000);
  return 0;
}
int CGSMInfo_Capitel_PCMCIA::WaitForNetwork() { return WaitForSignal(*this); }
int CGSMInfo_Capitel_PCMCIA::GetBatteryLevel(int* level) { return NoBattery(level); }
int CGSMInfo_Capitel_PCMCIA::GetSignal(int* level, int* service) { return SignalReadOnce(*this, level, service); }
// The card gives its subscriber identity only some seconds after the PIN.
int CGSMInfo_Capitel_PCMCIA::GetIMSI(std::string* imsi, std::size_t size) {
  // The 64-bit tick count does not wrap in practice, so the plain difference below measures the
  // elapsed time.
  const std::uint64_t start = plat::TickCount64();
  int result = CGSMInfo_Generic::GetIMSI(imsi, size);
  // The limit is tested before each further try and not during it, so the total can exceed 30 s by
  // one pause and one query. A first success returns without any pause.
  while (result != 1 && plat::TickCount64() - start < 30000) {
    plat::Sleep(500);
    result = CGSMInfo_Generic::GetIMSI(imsi, size);
  }
  return result;
}
int CGSMInfo_Capitel_PCMCIA::ModelFlagB() { return 0; }
int CGSMInfo_Capitel_PCMCIA::ListOperators(std::vector<OperatorEntry>* records, int* count) {
  // The caller is held for the full 20 s before the command is even sent, and the scan itself
  // comes on top of that.
  plat::Sleep(20000);  // the card lists only once it has scanned the bands
  return CGSMInfo_Generic::ListOperators(records, count);
}
std::string CGSMInfo_Capitel_PCMCIA::GetTapiModemName() { return "Mobile 115200"; }

GSMInfo_LGU8150::GSMInfo_LGU8150(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_LGU8150");
}
int GSMInfo_LGU8150::TestPin() { return 2; }

GSMInfo_LG_F2400::GSMInfo_LG_F2400(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_LG_F2400");
}
int GSMInfo_LG_F2400::GetPasswordFacilities(PasswordFacilities* /*out*/) { return 0; }
// The wish for Unicode is ignored: the generic choice is made as if it had not been expressed, so
// "GSM" is looked for first.
int GSMInfo_LG_F2400::GetBestCharSet(bool /*unicode*/) { return CGSMInfo_Generic::GetBestCharSet(false); }

GSMInfo_LPGPRS160C::GSMInfo_LPGPRS160C(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMInfo_LPGPRS160C");
}
int GSMInfo_LPGPRS160C::NeedsRadioOnCheck() { return 1; }
std::uint32_t GSMInfo_LPGPRS160C::GetMaxSpeed() { return 56000; }
std::uint32_t GSMInfo_LPGPRS160C::GetDefaultSpeed() { return 56000; }
// The true makes an answer that consists of OK alone count as a ready SIM; otherwise the reading
// is the same as for the Wavecom modules.
int GSMInfo_LPGPRS160C::GetPinState() {
  return PinStateRead(
      *this, [this](std::string* a) { return ReadLoop("+CPIN?", a, [this](std::string_view t) { return IsPinAnswerComplete(t) == 1; }); },
      true);
}
int GSMInfo_LPGPRS160C::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }
int GSMInfo_LPGPRS160C::WaitForNetwork() { return WaitForSignal(*this); }
int GSMInfo_LPGPRS160C::SetFunctionality(int level) { return SetFunctionalityNoReset(*this, level); }
int GSMInfo_LPGPRS160C::GetBatteryLevel(int* level) { return NoBattery(level); }

CGSMInfo_MORLAKL3::CGSMInfo_MORLAKL3(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("CGSMInfo_MORLAKL3");
}
int CGSMInfo_MORLAKL3::SupportsAutoBaud() { return 0; }
// As the generic speed change, with a pause after the phone took "+IPR":
// it switches its own port only some time after its OK.
int CGSMInfo_MORLAKL3::SetSpeed(std::uint32_t* speed, bool renegotiate) {
  auto* serial = transport() && transport()->IsSerial() ? dynamic_cast<CSerialChannel*>(transport()) : nullptr;
  // On a transport that is not a serial port there is no speed to change, so this counts as done
  // and nothing is sent.
  if (!serial || !speed) return 1;
  // Remembered before anything changes, because both the phone and the port must find their way
  // back if the new speed does not work.
  const std::uint32_t previous = serial->settings().dteSpeed;
  // The port moves first, and the synchronisation then proves that the phone is heard at that
  // speed. If the port refuses, the phone is not addressed at all.
  const auto moveTo = [&](std::uint32_t to) { return serial->SetSpeed(to) && Synchronise(true) == 1; };
  // With a speed of 0 the phone is told to detect the speed by itself, and the highest one is then
  // tried. A refusal is not an error, it just saves the pause. With another speed no command is
  // sent in this mode and only the port is moved.
  if (renegotiate && *speed == 0) {
    if (Execute("+IPR=0") == 1) plat::Sleep(2000);
    *speed = GetMaxSpeed();
  }
  if (!renegotiate) {
    if (*speed == 0) *speed = GetMaxSpeed();
    // Must go out while both sides still use the old speed. A refusal ends the method with 0
    // before the port has been touched.
    if (Execute(plat::Format("+IPR=%lu", static_cast<unsigned long>(*speed))) != 1) return 0;
    plat::Sleep(2000);
  }
  if (moveTo(*speed)) return 1;
  *speed = previous;
  // The port may already be at the new speed, and so may the phone, so the way back is ordered
  // before the port itself returns; its result is ignored because the phone may not hear it.
  if (!renegotiate) (void)Execute(plat::Format("+IPR=%lu", static_cast<unsigned long>(previous)));
  // Success here means that the port is back at its old speed, not that the request was met.
  // Callers have to read *speed to learn which speed is in force.
  return serial->SetSpeed(previous);
}
std::uint32_t CGSMInfo_MORLAKL3::GetDefaultSpeed() { return 0; }
int CGSMInfo_MORLAKL3::WaitSimReady() { return WaitPhoneBookWritable(*this, kReadyTries, kReadyPauseMs); }

CGSMInfo_NOKIA12EDGE::CGSMInfo_NOKIA12EDGE(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("CGSMInfo_NOKIA12EDGE");
}
std::string CGSMInfo_NOKIA12EDGE::GetManufacturer() {
  // The port record decides between a fixed name and the phone's own answer; GetModel uses the
  // same record, so maker and model belong together.
  return PcCardOnPort(transport(), "CF_CARD-GENERIC-091C") ? std::string("EDGE Modem") : CGSMInfo_Generic::GetManufacturer();
}
std::string CGSMInfo_NOKIA12EDGE::GetModel() {
  return PcCardOnPort(transport(), "CF_CARD-GENERIC-091C") ? std::string("PCMCIA Card 100N") : CGSMInfo_Generic::GetModel();
}
int CGSMInfo_NOKIA12EDGE::IsDataCard() { return 1; }
int CGSMInfo_NOKIA12EDGE::ModelFlagA() { return 1; }
int CGSMInfo_NOKIA12EDGE::PrepareAfterPin() { return Execute("+CLIP=1") == 1 ? 1 : 0; }
int CGSMInfo_NOKIA12EDGE::SupportsIncomingCalls() { return 1; }
int CGSMInfo_NOKIA12EDGE::WaitSimReady() {
  // If the phone book can be selected at once, there is no wait. Otherwise the card is asked up to
  // 51 times, a second apart, which store is selected until it answers OK, and the result is 0
  // either way.
  if (Execute("+CPBS=\"SM\"") != 1) (void)ExecuteUntilOk(*this, "+CPBS?", kReadyTries, 1000);
  return 0;
}

}  // namespace dravinsel
