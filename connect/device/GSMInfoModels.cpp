/*
 * Supplies the operations in which single devices depart from CGSMInfo_Generic. An override
 * usually hands itself to a helper in an unnamed namespace, which sends AT commands on the part's
 * one channel, lets the pure readers of modelanswers or gsminfo take the answer apart, and passes
 * back a result code. The identity texts live in the generic part's caches, so an override may
 * fill a cache first and let the generic getter return it. Some parts recognise their card by
 * comparing the port named in the registry with the open serial port. Supervised calls mostly
 * describe their differences in a CallLoopDialect and run the generic loop, while the CDMA module
 * and the M03's answer have loops of their own.
 */
#include "connect/device/GSMInfoModels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "connect/device/CardIdentities.h"
#include "connect/device/ChannelScopes.h"
#include "connect/device/DeviceStrings.h"
#include "connect/device/GSMModelAnswers.h"
#include "connect/device/SerialChannel.h"
#include "connect/network/MessagePump.h"
#include "platform/clock/Clock.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"

namespace nuvgprs {
namespace {

// The Motorola phones speak at 57600 bit/s only; 0 asks for no change.
int FixedSpeed57600(const std::uint32_t* speed) { return speed != nullptr && (*speed == 0 || *speed == 57600) ? 1 : 0; }

}  // namespace

// Every part is built on the transport t; the virtual bases named here are
// built by the part only when it is the most derived object (a part alone).
GSMInfo_MARVO_M01::GSMInfo_MARVO_M01(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MARVO_M01");
}
GSMInfo_MARVO_M02::GSMInfo_MARVO_M02(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MARVO_M02");
}
GSMInfo_MARVO_M03::GSMInfo_MARVO_M03(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MARVO_M03");
}
GSMInfo_MARVO_M04::GSMInfo_MARVO_M04(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MARVO_M04");
}
// This part stands on M04 and inherits its overrides. M04's constructor body runs first, so one
// object is traced under both names. The virtual bases have to be named here again, because C++
// ignores M04's own initialisers for them when M04 is not the most derived class.
GSMInfo_MARVO_M05::GSMInfo_MARVO_M05(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t), GSMInfo_MARVO_M04(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MARVO_M05");
}
CGSMInfo_KALDRUNQX3::CGSMInfo_KALDRUNQX3(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_KALDRUNQX3");
}
GSMInfo_KALDRUN_M01::GSMInfo_KALDRUN_M01(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_KALDRUN_M01");
}
GSMInfo_KALDRUN_M02::GSMInfo_KALDRUN_M02(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_KALDRUN_M02");
}
GSMInfo_KALDRUN_M03::GSMInfo_KALDRUN_M03(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_KALDRUN_M03");
}
GSMInfo_KALDRUN_M04::GSMInfo_KALDRUN_M04(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_KALDRUN_M04");
}
CGSMInfo_ZentaxMeldrixCombo::CGSMInfo_ZentaxMeldrixCombo(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_ZentaxMeldrixCombo");
}
GSMInfo_ZENTAX_M01::GSMInfo_ZENTAX_M01(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ZENTAX_M01");
}
GSMInfo_ZENTAX_M02::GSMInfo_ZENTAX_M02(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ZENTAX_M02");
}
CGSMInfo_MORLA_M01::CGSMInfo_MORLA_M01(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_MORLA_M01");
}
CGSMInfo_MORLA_M02::CGSMInfo_MORLA_M02(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_MORLA_M02");
}
CGSMInfo_Capitel_PCMCIA::CGSMInfo_Capitel_PCMCIA(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_Capitel_PCMCIA");
}
CGSMInfo_NOKIA12EDGE::CGSMInfo_NOKIA12EDGE(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_NOKIA12EDGE");
}
CGSMInfo_NOKIA7600::CGSMInfo_NOKIA7600(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_NOKIA7600");
}
GSMInfo_Capitel::GSMInfo_Capitel(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_Capitel");
}
GSMInfo_DBTel::GSMInfo_DBTel(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_DBTel");
}
GSMInfo_ERICSSONGC7x::GSMInfo_ERICSSONGC7x(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONGC7x");
}
GSMInfo_ERICSSONGC8x::GSMInfo_ERICSSONGC8x(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONGC8x");
}
GSMInfo_ERICSSONP800::GSMInfo_ERICSSONP800(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONP800");
}
GSMInfo_ERICSSONT300::GSMInfo_ERICSSONT300(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONT300");
}
GSMInfo_ERICSSONT39::GSMInfo_ERICSSONT39(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONT39");
}
GSMInfo_ERICSSONT610::GSMInfo_ERICSSONT610(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONT610");
}
GSMInfo_ERICSSONT68::GSMInfo_ERICSSONT68(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONT68");
}
GSMInfo_ERICSSONZ1010::GSMInfo_ERICSSONZ1010(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONZ1010");
}
GSMInfo_FISIO825::GSMInfo_FISIO825(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_FISIO825");
}
GSMInfo_LEGEND::GSMInfo_LEGEND(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_LEGEND");
}
GSMInfo_LGU8150::GSMInfo_LGU8150(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_LGU8150");
}
GSMInfo_LPGPRS160C::GSMInfo_LPGPRS160C(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_LPGPRS160C");
}
GSMInfo_MotorolaL::GSMInfo_MotorolaL(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MotorolaL");
}
GSMInfo_MOTOROLAV300::GSMInfo_MOTOROLAV300(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MOTOROLAV300");
}
GSMInfo_NOKIA6100::GSMInfo_NOKIA6100(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_NOKIA6100");
}
GSMInfo_NOKIA6230i::GSMInfo_NOKIA6230i(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_NOKIA6230i");
}
GSMInfo_NOKIA7210::GSMInfo_NOKIA7210(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_NOKIA7210");
}
GSMInfo_NOKIA8310::GSMInfo_NOKIA8310(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_NOKIA8310");
}
GSMInfo_Novatel::GSMInfo_Novatel(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_Novatel");
}
GSMInfo_NovatelU530::GSMInfo_NovatelU530(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_NovatelU530");
}
GSMInfo_NovatelU630::GSMInfo_NovatelU630(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_NovatelU630");
}
GSMInfo_Samsung::GSMInfo_Samsung(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_Samsung");
}
GSMInfo_SamsungD500::GSMInfo_SamsungD500(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_SamsungD500");
}
GSMInfo_TOSHIBATS21i::GSMInfo_TOSHIBATS21i(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_TOSHIBATS21i");
}
GSMInfo_TRIUM::GSMInfo_TRIUM(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_TRIUM");
}
GSMInfo_Voxson::GSMInfo_Voxson(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_Voxson");
}
GSMInfo_WaveCom::GSMInfo_WaveCom(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_WaveCom");
}
GSMInfo_WavecomCDMA::GSMInfo_WavecomCDMA(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_WavecomCDMA");
}
GSMInfo_WavecomX50::GSMInfo_WavecomX50(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_WavecomX50");
}

// --- the operations that are more than a value ---------------------------------------

// The Kaldrun phones take the new speed but do not always say so: the port
// has followed, so the change counts as made.
int GSMInfo_KALDRUN_M01::SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) {
  (void)CGSMInfo_Generic::SetSpeed(speed, phoneFollowsPort);
  return 1;
}
int GSMInfo_KALDRUN_M02::SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) {
  (void)CGSMInfo_Generic::SetSpeed(speed, phoneFollowsPort);
  return 1;
}
int GSMInfo_KALDRUN_M04::SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) {
  (void)CGSMInfo_Generic::SetSpeed(speed, phoneFollowsPort);
  return 1;
}

// Nothing is sent to the phone and the second argument is ignored; the answer only says whether
// the wish agrees with the fixed speed. 0 and 57600 give 1, while 115200 or a null pointer gives
// 0.
int GSMInfo_MotorolaL::SetSpeed(std::uint32_t* speed, bool) { return FixedSpeed57600(speed); }
int GSMInfo_MOTOROLAV300::SetSpeed(std::uint32_t* speed, bool) { return FixedSpeed57600(speed); }

// The phone leaves data mode on the escape and ends the call with +CHUP
// whether or not the caller asked for the escape.
int GSMInfo_NOKIA6230i::HangUp(bool) { return Execute("+++\rAT+CHUP\r", false); }

// The CDMA modules keep their one character set: asking for it again, or
// for the default (0), changes nothing.
int GSMInfo_WavecomCDMA::SetCharSetCode(int code) {
  // currentCharSet() starts at -1, so the first request for a set other than 0 does reach the
  // module. Code 0 is answered with 1 even when another set is in force, without switching back.
  if (code == 0 || code == currentCharSet()) return 1;
  return CGSMInfo_Generic::SetCharSetCode(code);
}

// --- shared steps of the parts ---------------------------------------------------------

namespace {

// The first size is that of a whole value or answer held in one buffer, the second that of one
// read when an answer is gathered piece by piece. Both include the closing zero, so a read brings
// at most 259 characters.
constexpr std::uint32_t kModelValueSize = 1024;
constexpr std::uint32_t kModelChunkSize = 260;

// One switch for the whole process, not one per device. It is atomic so that it can be set on one
// thread while another lists operators; GSMInfo_ERICSSONGC8x::ListOperators reads it once per
// listing.
std::atomic<bool> operatorListSwitchesCharSet{true};

// FindAfter gives the position behind the match, which the readers further down use as the start
// of the value. Here only its being found counts.
bool HoldsText(std::string_view text, std::string_view what) {
  return atanswer::FindAfter(text, what) != atanswer::kNoMatch;
}

// Copies as much as fits and closes it with a zero: "12345" into a field of 4 becomes "123". A
// null pointer or a size of 0 writes nothing; the size test must come first, because size - 1
// would wrap to a huge number.
void CopyModelText(std::string_view text, char* out, std::uint32_t size) {
  if (out == nullptr || size == 0) return;
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::memmove(out, text.data(), n);
  out[n] = '\0';
}

// Keeps a cached text within the length of its field, leaving room for a closing zero: with
// kRevisionSize at 64, at most 63 characters stay. The field size must be at least 1.
std::string CutModelText(std::string_view text, std::size_t fieldSize) {
  return std::string(text.substr(0, fieldSize - 1));
}

// Turns a channel result into an OK-flag. A silent device (0), "ERROR" (2) and "+CME ERROR: n" all
// become 0, so the error number is lost here; callers that need it must keep the raw result.
int OkOnly(int result) { return result == 1 ? 1 : 0; }

// A probe: QueryValue into a 1024-character buffer.
int ProbeCommand(CATChannel& channel, std::string_view command, std::string* value = nullptr) {
  // The buffer starts zeroed, so a query that writes nothing gives an empty text. The text is
  // handed over whatever the result was, therefore callers test for 1 before they believe it.
  std::vector<char> buffer(kModelValueSize);
  const int result = channel.QueryValue(command, buffer.data(), kModelValueSize);
  if (value != nullptr) *value = buffer.data();
  return result;
}

// Selecting the SIM's storage serves as a readiness test as well as a setting, since a phone
// refuses it while it cannot reach the SIM. The selection also has to precede "+CPBW=?", which
// speaks about the storage selected at that moment.
int SelectSimPhoneBook(CATChannel& channel) { return channel.Execute("+CPBS=\"SM\""); }
int SelectSimMessageStore(CATChannel& channel) { return channel.Execute("+CPMS=\"SM\""); }

// Runs step until it gives 1: once, then at most `more` times `pauseMs`
// apart. Whether it gave 1.
template <class Step>
bool RetryUntilDone(Step step, int more, std::uint32_t pauseMs) {
  // The first try is made without a pause, so a ready device costs no waiting. Any result other
  // than 1 counts as not yet done, an error just like silence. With more = 50 and 250 ms there are
  // up to 51 tries and 12.5 seconds of pauses, plus the time the commands themselves take.
  if (step() == 1) return true;
  for (int i = 0; i < more; ++i) {
    plat::Sleep(pauseMs);
    if (step() == 1) return true;
  }
  return false;
}

// The SIM phone book selected, then "+CPBW=?" probed until the SIM answers
// it, 50 more probes 250 ms apart at most.
int WaitForPhoneBook(CATChannel& channel) {
  (void)SelectSimPhoneBook(channel);
  (void)RetryUntilDone([&] { return ProbeCommand(channel, "+CPBW=?"); }, gsmmodels::kProbeRetries, gsmmodels::kProbePauseMs);
  // The 0 says that the wait is over, not that the SIM answered: it is also given after the last
  // probe has failed. Use SelectPhoneBookLoop where the caller has to learn of the failure.
  return 0;
}

// The same two commands without any waiting, for devices that are not to be held up at start. Both
// results are dropped and the answer is 0 in either case.
int ProbePhoneBookOnce(CATChannel& channel) {
  (void)SelectSimPhoneBook(channel);
  (void)ProbeCommand(channel, "+CPBW=?");
  return 0;
}

// The SIM phone book selected until it is, 200 more times 200 ms apart.
int SelectPhoneBookLoop(CATChannel& channel) {
  // Unlike WaitForPhoneBook this reports a failure: 0 once the phone book is selected, 2 after 201
  // refused tries, which include 40 seconds of pauses.
  return RetryUntilDone([&] { return SelectSimPhoneBook(channel); }, 200, 200) ? 0 : 2;
}

// GetSignal read until the level is not 0, 40 readings 250 ms apart at most.
int WaitForSignal(CGSMInfo_Generic& gsm) {
  // GetSignal is virtual, so the part's own way of reading the signal is used. Only a level of
  // exactly 0 keeps the loop going: a level of -1, the sign of no reading, ends it at once like a
  // real level. In the worst case the pauses add up to 10 seconds, and the answer is 0 even then.
  for (int reading = 0; reading < gsmmodels::kStartupReadings; ++reading) {
    int level = -1;
    int service = 1;
    (void)gsm.GetSignal(&level, &service);
    if (level != 0) break;
    plat::Sleep(gsmmodels::kProbePauseMs);
  }
  return 0;
}

// The first key of a pair (the NT form, else the 9x form) that opens: the
// port its driver declares in it.
std::optional<std::string> PortOfFirstOpenKey(std::string_view nt, std::string_view old, std::string_view value) {
  // The first key that opens decides. If it lacks the value, or holds a text of ten characters or
  // more, the search ends without a port and the second key is not tried. A port name such as
  // "COM12" is well below that bound.
  for (std::string_view path : {nt, old}) {
    const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, path);
    if (!key) continue;
    std::string text;
    if (key.QueryString(value, &text) != plat::err::Success || text.size() >= 10) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

// Whether the key pair declares the open serial port; never on another
// transport.
bool KeyPairNamesOpenPort(CATPhoneChannel& channel, std::string_view nt, std::string_view old) {
  // Without a transport, or on one that is not serial, there is no COM number to compare, so the
  // answer is false before the registry is touched. The cast is checked as well, for a transport
  // that calls itself serial but is of another class.
  if (channel.transport() == nullptr || channel.transport()->IsSerial() == 0) return false;
  const CSerialChannel* serial = dynamic_cast<CSerialChannel*>(channel.transport());
  if (serial == nullptr) return false;
  const std::optional<std::string> port = PortOfFirstOpenKey(nt, old, "PORTNAME");
  return port && cards::NamesPort(*port, serial->comNumber());
}

// cards::PcCardKeys builds both registry paths from the card's id, the NT form first; that order
// matters because the first key that opens decides.
bool PcCardNamesOpenPort(CATPhoneChannel& channel, std::string_view cardId) {
  const std::array<std::string, 2> keys = cards::PcCardKeys(cardId);
  return KeyPairNamesOpenPort(channel, keys[0], keys[1]);
}

// The serial number of a rebrand check: "+CGSN" answered OK and not empty.
std::optional<std::string> RebrandSerial(CATChannel& channel) {
  // The device is asked again on each call, as nothing is kept here. Silence, an error and an
  // empty serial number all give no value, and the phone then keeps the identity it reported
  // itself.
  std::string serial;
  if (ProbeCommand(channel, "+CGSN", &serial) != 1 || serial.empty()) return std::nullopt;
  return serial;
}

// The MARVO M03's shorter list of rebranded models.
std::string_view WonuModelOfShortList(std::string_view serial) {
  // Compares the start of the serial number with each entry: one that begins with "35140188" gives
  // "WGM-1895". An empty view means not listed. The views point at string literals, so they stay
  // valid after the function returns.
  struct ShortPrefix {
    std::string_view prefix;
    std::string_view model;
  };
  static constexpr ShortPrefix kShortPrefixes[] = {
      {"35268800", "WGM-1898A"}, {"35372000", "WGM-1898A"}, {"35140188", "WGM-1895"}, {"35357500", "WGM-1893C"}};
  for (const ShortPrefix& p : kShortPrefixes) {
    if (serial.starts_with(p.prefix)) return p.model;
  }
  return {};
}

// "+CPIN?" sent once and the answer collected read after read (as far as
// 259 characters) until it is complete or a read brings nothing.
int CollectedPinState(CGSMInfo_Generic& gsm, modelanswers::PinAnswerForm form) {
  // When the command cannot be written there is no answer to wait for, and the state is unknown at
  // once.
  if (gsm.Send("+CPIN?", true) == 0) return gsminfo::kPinUnknown;
  std::string text;
  char chunk[kModelChunkSize];
  // The room offered to each read shrinks by what is already held, so the text cannot pass 259
  // characters: after 200 characters the next read gets a size of 60, that is 59 characters and
  // the zero. The loop condition keeps that size at 2 or more.
  while (text.size() < kModelChunkSize - 1) {
    if (gsm.ReadResponse(chunk, static_cast<std::uint32_t>(kModelChunkSize - text.size()), false, false) == 0) break;
    text += chunk;
    // Complete once the state line has its line end (or the final result
    // came): a state cut after its first letters is no state.
    const std::size_t state = text.rfind("+CPIN:");
    const bool lineDone = state != std::string::npos && text.find("\r\n", state) != std::string::npos;
    if (gsm.IsPinAnswerComplete(text) != 0 && (lineDone || gsm.CheckResult(text) != 0)) break;
  }
  // Whatever was gathered is read, also after a silent read or a full buffer. The form tells the
  // reader how this family words and orders its answer.
  return modelanswers::CollectedPinStateOf(text, form);
}

// One command of the raw answer fallback: QueryValue, and when that fails
// one read of the answer whose second line is the value.
int QueryWithRawFallback(CATChannel& channel, std::string_view command, char* value, std::uint32_t size) {
  // The command may go out twice, so this is fit only for plain questions such as "+CBC" and
  // "+CCLK?". If the second way also brings nothing, the result of the first query is returned,
  // which keeps its error number. A value found in the raw answer counts as 1 although no OK was
  // seen.
  const int result = channel.QueryValue(command, value, size);
  if (result == 1) return 1;
  if (channel.Send(command, true) == 0) return result;
  std::vector<char> answer(size);
  if (channel.ReadResponse(answer.data(), size, true, true) == 0) return result;
  const std::optional<std::string> line = modelanswers::SecondLineOf(answer.data(), size);
  if (!line) return result;
  CopyModelText(*line, value, size);
  return 1;
}

// The data pointer has to point at an OperatorListForm, since it arrives as a bare pointer through
// the generic OperatorReader signature and is cast back unchecked.
std::vector<OperatorRecord> ReadOperatorsOfForm(std::string_view answer, std::size_t limit, const void* data) {
  return modelanswers::OperatorsOfForm(answer, *static_cast<const modelanswers::OperatorListForm*>(data), limit, false);
}
// This reader has its form built in and does not look at the data pointer, so its caller passes
// null. The last argument is what sets it apart from the reader above.
std::vector<OperatorRecord> ReadOperatorsWithTableNames(std::string_view answer, std::size_t limit, const void*) {
  return modelanswers::OperatorsOfForm(answer, modelanswers::OperatorListForm::kEveryColon, limit, true);
}

// ListOperatorsWith takes the form by address, and an enumerator has none. These constants have
// static storage, so a pointer to them holds for as long as a listing runs.
constexpr modelanswers::OperatorListForm kEmptyFieldsDropped = modelanswers::OperatorListForm::kEmptyFieldsDropped;
constexpr modelanswers::OperatorListForm kEveryColon = modelanswers::OperatorListForm::kEveryColon;
constexpr modelanswers::OperatorListForm kEveryCopsLine = modelanswers::OperatorListForm::kEveryCopsLine;
constexpr modelanswers::OperatorListForm kFirstLineJoined = modelanswers::OperatorListForm::kFirstLineJoined;
constexpr modelanswers::OperatorListForm kEveryLineJoined = modelanswers::OperatorListForm::kEveryLineJoined;

// The Kaldrun modules' flow control: "\Q0" none, "\Q3" hardware, "\Q1" software.
int KaldrunFlowControl(CATChannel& channel, int mode) {
  // The mode is the index into the table: 0 none, 1 and 3 hardware, 2 software. The range check
  // has to stand before the lookup; a mode outside 0 to 3 sends nothing and gives 0.
  static constexpr std::string_view kKaldrunFlow[] = {"\\Q0", "\\Q3", "\\Q1", "\\Q3"};
  if (mode < 0 || mode > 3) return 0;
  return OkOnly(channel.Execute(kKaldrunFlow[mode]));
}

// The packet-data authentication of the Kaldrun modules: nothing for type 0.
std::string& KaldrunAuth(std::string& buffer, int authType, std::string_view form) {
  // For type 0 the buffer comes back as it was passed, with any earlier text still in it.
  // Otherwise it is replaced: type 2 with the form "^sgauth=%u" gives "^sgauth=2". The form goes
  // to Format as its format string, so it must hold exactly one place for an unsigned number.
  if (authType == 0) return buffer;
  buffer = plat::Format(std::string(form).c_str(), static_cast<unsigned>(authType));
  return buffer;
}
int KaldrunAuthSupported(CGSMInfo_Generic& gsm, int authType) {
  // Support is found out by carrying the setting out, so asking about a type also sets it when the
  // module accepts it. FormatGprsAuth is virtual, which makes the test use the very text the part
  // uses in earnest. Type 0 needs no command and counts as supported.
  if (authType == 0) return 1;
  std::string command;
  return OkOnly(gsm.Execute(gsm.FormatGprsAuth(command, authType)));
}

// The hands-free audio path of the Kaldrun modules.
int KaldrunHandsFree(CATChannel& channel) {
  // The path is chosen first and its parameters set afterwards; when the first command is refused
  // the second is not sent. The texts bring their own "AT" and carriage return, hence the false
  // for the channel's framing. Silence is reported as 2 like a refusal, so 0 does not occur here.
  if (channel.Execute("AT^SNFS=4\r", false) != 1) return 2;
  return channel.Execute("AT^SNFO=1,4000,8000,12000,16000,20000,2,8192\r", false) == 1 ? 1 : 2;
}

// The Wavecom modules' flow control: none or hardware only.
int WavecomFlowControl(CATChannel& channel, int mode) {
  // Software flow control and any other mode give 0 without a command, so the module keeps its
  // present setting.
  if (mode == 0) return OkOnly(channel.Execute("+IFC=0,0"));
  if (mode == 1) return OkOnly(channel.Execute("+IFC=2,2"));
  return 0;
}

// The Wavecom modules' maker, with the makers that sell them told by their
// serial numbers; `word` replaces a maker text that holds it.
const std::string& WavecomManufacturer(CATChannel& channel, std::string& cache, std::string_view word) {
  // The maker is read anew on each call. If "+CGMI" fails, the cache is returned as it stands and
  // the serial number is not asked.
  std::string maker;
  if (ProbeCommand(channel, "+CGMI", &maker) != 1) return cache;
  cache = CutModelText(maker, CGSMInfo_Generic::kManufacturerSize);
  std::string serial;
  // The digits may stand anywhere in the serial number, not just at its start. A match replaces
  // the maker text read just before; without a serial number that text stays.
  if (ProbeCommand(channel, "+CGSN", &serial) == 1) {
    if (HoldsText(serial, "01234567")) {
      cache = "COM ONE";
    } else if (HoldsText(serial, "50025469")) {
      cache = "ITegno";
    }
  }
  // This comes last and looks at the text finally chosen: a longer maker text that holds the word
  // shrinks to the word alone, so that later comparisons meet one spelling.
  if (HoldsText(cache, word)) cache = std::string(word);
  return cache;
}

// A slow identity answer (the Novatel cards): one minute, one write, up to
// four reads gathered; the first line of what came after the leading line
// end, when the device answered OK.
void SlowIdentity(CGSMInfo_Generic& gsm, std::string_view command, std::string& cache, std::size_t size) {
  // Both scopes put the channel's settings back when the function is left, on each of its returns.
  // A single write matters with a device this slow: a repeated command would bring a second answer
  // into the one being gathered.
  ReadTimeoutScope slow(gsm, CGSMInfo_Generic::kLongReadMs);
  ResendScope once(gsm, 1);
  if (gsm.Send(command, true) == 0) return;
  std::string text;
  char chunk[kModelChunkSize];
  int result = 0;
  // The loop ends at the first final result, at a read that brings nothing or after four reads.
  // The result is taken from the whole text so far, because an OK may be split between two reads.
  for (int read = 0; read < 4 && result == 0; ++read) {
    if (gsm.ReadResponse(chunk, sizeof chunk, false, false) == 0) break;
    (void)PumpWaitingMessage();
    text += chunk;
    result = gsm.CheckResult(text);
  }
  if (result != 1 || text.empty()) return;
  std::string_view value(text);
  // From "\r\n1.2.3\r\n\r\nOK\r\n" the leading line end is dropped and the text cut at the next
  // one, which leaves "1.2.3". An empty first line leaves the cache untouched, so an earlier value
  // survives.
  if (value.starts_with("\r\n")) value.remove_prefix(2);
  value = value.substr(0, value.find("\r\n"));
  if (!value.empty()) cache = CutModelText(value, size);
}

}  // namespace

// A change takes effect with the next operator listing; one already running has read the switch at
// its start.
void gsmmodels::SetOperatorListSwitchesCharSet(bool on) { operatorListSwitchesCharSet = on; }
bool gsmmodels::OperatorListSwitchesCharSet() { return operatorListSwitchesCharSet; }

// --- MARVO: rebranded phones, indicators, object store ------------------------------------

#define NUV_MARVO_IDENTITY(Part)                                                                   \
  const std::string& Part::GetManufacturer() {                                                     \
    (void)CGSMInfo_Generic::GetManufacturer();                                                     \
    if (const std::optional<std::string> serial = RebrandSerial(*this);                           \
        serial && !cards::WonuModelForSerial(*serial).empty()) {                                   \
      manufacturerCache() = cards::kWonuManufacturer;                                              \
    }                                                                                              \
    return manufacturerCache();                                                                    \
  }                                                                                                \
  const std::string& Part::GetModel() {                                                            \
    (void)CGSMInfo_Generic::GetModel();                                                            \
    if (const std::optional<std::string> serial = RebrandSerial(*this)) {                         \
      if (const std::string_view model = cards::WonuModelForSerial(*serial); !model.empty()) {     \
        manufacturerCache() = cards::kWonuManufacturer;                                            \
        modelCache() = model;                                                                      \
      }                                                                                            \
    }                                                                                              \
    return modelCache();                                                                           \
  }                                                                                                \
  const std::string& Part::GetRevision() {                                                         \
    (void)CGSMInfo_Generic::GetRevision();                                                         \
    const std::optional<std::string> serial = RebrandSerial(*this);                               \
    if (serial && !cards::WonuModelForSerial(*serial).empty()) {                                   \
      if (std::optional<std::string> text = modelanswers::RebrandedRevision(revisionCache(), kRevisionSize)) { \
        revisionCache() = std::move(*text);                                                        \
      }                                                                                            \
    }                                                                                              \
    return revisionCache();                                                                        \
  }                                                                                                \
  int Part::GetBattery(int* charge) { return MarvoBattery(*this, charge); }                        \
  int Part::GetSignal(int* bars, int* flag) { return MarvoSignal(*this, bars, flag); }

namespace {

// The charge is set to -1 before anything can fail, so the caller finds -1 on each path that
// brings no reading. The pointer may be null when only the result matters.
int MarvoBattery(CATChannel& channel, int* charge) {
  if (charge != nullptr) *charge = -1;
  char value[64];
  int result = channel.QueryValue("+CIND?", value, sizeof value);
  if (result != 1) return result;
  if (const std::optional<int> reading = modelanswers::IndicatorChargeOf(value)) {
    if (charge != nullptr) *charge = *reading;
  } else {
    // The device said OK but its indicator list could not be read. The 1 is turned into 0, so a 1
    // from here means that there was a charge to hand over.
    result = 0;
  }
  return result;
}

// Level and service both come from a single "+CIND?" answer and therefore belong to the same
// moment. Until that answer is read the level is -1 and the flag 1, and these values remain when
// the query fails. An OK that cannot be read gives 0, as for the battery.
int MarvoSignal(CATChannel& channel, int* bars, int* flag) {
  if (bars != nullptr) *bars = -1;
  if (flag != nullptr) *flag = 1;
  char value[64];
  int result = channel.QueryValue("+CIND?", value, sizeof value);
  if (result != 1) return result;
  if (const std::optional<modelanswers::IndicatorSignal> reading = modelanswers::IndicatorSignalOf(value)) {
    if (bars != nullptr) *bars = reading->level;
    if (flag != nullptr) *flag = reading->service;
  } else {
    result = 0;
  }
  return result;
}

// "+KPSV?" asked once; the answer as a decimal number, -1.0 without one.
int ObjectStoreVersionOnce(CATChannel& channel, int& read, float& stored, float* version) {
  // Later calls are served from the part's own fields without a command: 1 with a stored version,
  // 2 when -1.0 is stored. A failed first query is remembered too, so the phone is not asked again
  // during the life of the object.
  if (read != 0) {
    if (version != nullptr) *version = stored;
    return stored >= 0.0f ? 1 : 2;
  }
  std::string value;
  const int result = ProbeCommand(channel, "+KPSV?", &value);
  stored = -1.0f;
  if (result == 1) {
    float parsed = 0.0f;
    const std::string text = atanswer::StripQuotes(std::string_view(value));
    // from_chars accepts no leading blanks, so they are skipped by hand. It also ignores the
    // locale: "1.5" is read the same way on a computer that writes decimals with a comma.
    const char* begin = text.data();
    while (begin < text.data() + text.size() && *begin == ' ') ++begin;
    const std::from_chars_result r = std::from_chars(begin, text.data() + text.size(), parsed);
    if (r.ec == std::errc{}) stored = parsed;
  }
  read = 1;
  if (version != nullptr) *version = stored;
  return result;
}

}  // namespace

// The three parts get the same identity, battery and signal functions. Each identity getter lets
// the generic part fill the cache, then asks for the serial number and overwrites the cache when
// it belongs to a rebranded phone. GetModel replaces the maker too, so the two texts agree
// whichever is asked first. The serial number is asked on each of these calls, even when the
// caches are full. M03 has its own versions below.
NUV_MARVO_IDENTITY(GSMInfo_MARVO_M01)
NUV_MARVO_IDENTITY(GSMInfo_MARVO_M02)
NUV_MARVO_IDENTITY(GSMInfo_MARVO_M04)
#undef NUV_MARVO_IDENTITY

int GSMInfo_MARVO_M01::CheckSimReady() { return WaitForPhoneBook(*this); }
int GSMInfo_MARVO_M04::CheckSimReady() { return WaitForPhoneBook(*this); }
// The read flag and the stored number are members of the part, so each device object asks its own
// phone once.
int GSMInfo_MARVO_M01::GetObjectStoreVersion(float* version) {
  return ObjectStoreVersionOnce(*this, versionRead_, objectStoreVersion_, version);
}
int GSMInfo_MARVO_M04::GetObjectStoreVersion(float* version) {
  return ObjectStoreVersionOnce(*this, versionRead_, objectStoreVersion_, version);
}

// Only the cached model is looked at and nothing is sent, so GetModel must have run before. The
// listed names may stand anywhere in the model text.
int GSMInfo_MARVO_M04::GsmFlagC() {
  const std::string& model = modelCache();
  return std::any_of(cards::designations::kMarvoListedModels.begin(), cards::designations::kMarvoListedModels.end(),
                     [&](std::string_view name) { return HoldsText(model, name); })
             ? 1
             : 0;
}

// The second series asks for the PIN state until the phone answers it.
int GSMInfo_MARVO_M02::CheckSimReady() {
  // There is no pause between the 30 tries, so the pace is set by how long each query takes. Any
  // non-empty state ends the wait with 0, also one that asks for a code: this tells that the SIM
  // is reachable, not that it is unlocked. After the last try the answer is 2.
  for (int probe = 0; probe < 30; ++probe) {
    char value[64];
    if (QueryValue("+CPIN?", value, sizeof value) == 1 && value[0] != '\0') return 0;
  }
  return 2;
}

// The M03 asks the phone each time and knows fewer rebranded models.
const std::string& GSMInfo_MARVO_M03::GetManufacturer() {
  // The fresh answer goes into the cache before the generic getter is called at the end. That
  // getter returns a filled cache as it is, and only when the cache is still empty does it send
  // the command itself. A failed query therefore keeps the text of an earlier call.
  if (std::string value; ProbeCommand(*this, "+CGMI", &value) == 1) manufacturerCache() = CutModelText(value, kManufacturerSize);
  if (const std::optional<std::string> serial = RebrandSerial(*this);
      serial && !cards::WonuModelForSerial(*serial).empty()) {
    manufacturerCache() = cards::kWonuManufacturer;
  }
  return CGSMInfo_Generic::GetManufacturer();
}
const std::string& GSMInfo_MARVO_M03::GetModel() {
  if (std::string value; ProbeCommand(*this, "+CGMM", &value) == 1) modelCache() = CutModelText(value, kModelSize);
  // The model comes from the short list, whereas GetManufacturer and GetRevision use the longer
  // one. For a serial number outside the short list the phone's own model text stays, and the
  // maker is not changed here.
  if (const std::optional<std::string> serial = RebrandSerial(*this)) {
    if (const std::string_view model = WonuModelOfShortList(*serial); !model.empty()) {
      manufacturerCache() = cards::kWonuManufacturer;
      modelCache() = model;
    }
  }
  return CGSMInfo_Generic::GetModel();
}
const std::string& GSMInfo_MARVO_M03::GetRevision() {
  // The revision is read again before it is rewritten, so the rewriting normally starts from what
  // the phone says. If RebrandedRevision gives no text, the phone's revision is returned as read.
  if (std::string value; ProbeCommand(*this, "+CGMR", &value) == 1) revisionCache() = CutModelText(value, kRevisionSize);
  const std::optional<std::string> serial = RebrandSerial(*this);
  if (serial && !cards::WonuModelForSerial(*serial).empty()) {
    if (std::optional<std::string> text = modelanswers::RebrandedRevision(revisionCache(), kRevisionSize)) {
      revisionCache() = std::move(*text);
    }
  }
  return revisionCache();
}
int GSMInfo_MARVO_M03::GetBattery(int* charge) { return MarvoBattery(*this, charge); }
int GSMInfo_MARVO_M03::GetSignal(int* bars, int* flag) { return MarvoSignal(*this, bars, flag); }
// The phone book is selected, the echo switched off and then the signal awaited through
// GetStartupState, which can take some 10 seconds. None of the three results is looked at, so the
// answer is 0 in each case.
int GSMInfo_MARVO_M03::CheckSimReady() {
  (void)SelectSimPhoneBook(*this);
  (void)Execute("E0");
  (void)GetStartupState();
  return 0;
}
int GSMInfo_MARVO_M03::GetStartupState() { return WaitForSignal(*this); }
int GSMInfo_MARVO_M03::EnterPin(std::string_view pin, std::string_view puk) {
  // The codes are checked before the generic part is called, so a malformed one returns at once:
  // nothing is sent and the pause below is saved. An empty PUK is allowed and means that only the
  // PIN is entered.
  if (!gsminfo::IsPinCode(pin) || (!puk.empty() && !gsminfo::IsPukCode(puk))) return 0;
  const int result = CGSMInfo_Generic::EnterPin(pin, puk);
  plat::Sleep(1000);  // the phone takes a moment before it answers again
  return result;
}
int GSMInfo_MARVO_M03::SetVolume(int percent) {
  // The percentage is mapped to one of the phone's own volume steps, because "+CLVL" takes a
  // device level and not a percentage.
  return Execute(plat::Format("+CLVL=%d", modelanswers::SevenStepVolume(percent)));
}

// --- Kaldrun modules and the Dunmor terminal ------------------------------------------------

int CGSMInfo_KALDRUNQX3::ListOperators(OperatorRecord* operators, int* count) {
  // The form travels by address to ReadOperatorsOfForm. The final 0 sets no limit on the number of
  // reads beyond the usual bound of a whole answer.
  return ListOperatorsWith(operators, count, ReadOperatorsOfForm, &kEveryLineJoined, 0);
}

int GSMInfo_KALDRUN_M01::SetFlowControl(int mode) { return KaldrunFlowControl(*this, mode); }
int GSMInfo_KALDRUN_M02::SetFlowControl(int mode) { return KaldrunFlowControl(*this, mode); }
int GSMInfo_KALDRUN_M03::SetFlowControl(int mode) { return KaldrunFlowControl(*this, mode); }
int GSMInfo_KALDRUN_M04::SetFlowControl(int mode) { return KaldrunFlowControl(*this, mode); }
// M03 is absent from these three, as it waits for the message store instead of the phone book.
int GSMInfo_KALDRUN_M01::CheckSimReady() { return WaitForPhoneBook(*this); }
int GSMInfo_KALDRUN_M02::CheckSimReady() { return WaitForPhoneBook(*this); }
int GSMInfo_KALDRUN_M04::CheckSimReady() { return WaitForPhoneBook(*this); }
std::string& GSMInfo_KALDRUN_M01::FormatGprsAuth(std::string& b, int type) { return KaldrunAuth(b, type, "^sgauth=%u"); }
std::string& GSMInfo_KALDRUN_M02::FormatGprsAuth(std::string& b, int type) { return KaldrunAuth(b, type, "^sgauth=%u"); }
std::string& GSMInfo_KALDRUN_M03::FormatGprsAuth(std::string& b, int type) { return KaldrunAuth(b, type, "^sgauth=%u"); }
std::string& GSMInfo_KALDRUN_M04::FormatGprsAuth(std::string& b, int type) { return KaldrunAuth(b, type, ";^sgauth=%u"); }
int GSMInfo_KALDRUN_M01::IsAuthTypeSupported(int type) { return KaldrunAuthSupported(*this, type); }
int GSMInfo_KALDRUN_M02::IsAuthTypeSupported(int type) { return KaldrunAuthSupported(*this, type); }
int GSMInfo_KALDRUN_M03::IsAuthTypeSupported(int type) { return KaldrunAuthSupported(*this, type); }
int GSMInfo_KALDRUN_M04::IsAuthTypeSupported(int type) { return KaldrunAuthSupported(*this, type); }
int GSMInfo_KALDRUN_M02::SetHandsFree() { return KaldrunHandsFree(*this); }
int GSMInfo_KALDRUN_M03::SetHandsFree() { return KaldrunHandsFree(*this); }

namespace {
// The port the terminal's USB-serial converter declares: the first of its
// four keys that opens and holds the value.
std::optional<std::string> TerminalDeclaredPort() {
  // This differs from PortOfFirstOpenKey: each entry names its own value, and a key that opens
  // without that value does not end the search. A value of ten characters or more does end it,
  // with no port.
  for (const cards::PortKey& k : cards::kTerminalKeys) {
    const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, k.path);
    if (!key) continue;
    std::string text;
    if (key.QueryString(k.value, &text) == plat::err::Success) {
      if (text.size() >= 10) return std::nullopt;
      return text;
    }
  }
  return std::nullopt;
}
bool TerminalOnOpenPort(CATPhoneChannel& channel) {
  // The registry is searched only when the cast has found a real serial channel. The declared name
  // is then compared with the number of the COM port that is open.
  if (channel.transport() == nullptr || channel.transport()->IsSerial() == 0) return false;
  const CSerialChannel* serial = dynamic_cast<CSerialChannel*>(channel.transport());
  const std::optional<std::string> port = serial != nullptr ? TerminalDeclaredPort() : std::nullopt;
  return port && cards::NamesPort(*port, serial->comNumber());
}
}  // namespace

const std::string& GSMInfo_KALDRUN_M02::GetManufacturer() {
  // When the terminal is recognised the device is not asked at all; its name comes from the port
  // alone. The registry is read on each call, and a match overwrites what the cache held.
  if (TerminalOnOpenPort(*this)) {
    manufacturerCache() = cards::kDunmorPartManufacturer;
    return manufacturerCache();
  }
  return CGSMInfo_Generic::GetManufacturer();
}
const std::string& GSMInfo_KALDRUN_M02::GetModel() {
  if (TerminalOnOpenPort(*this)) {
    modelCache() = cards::kDunmorModel;
    return modelCache();
  }
  return CGSMInfo_Generic::GetModel();
}
// The terminal answers its PIN state late after start.
int GSMInfo_KALDRUN_M02::GetPinState() {
  // The generic version is named outright, since a plain GetPinState() would call this override
  // again without end. Only an unknown state is asked again, up to 50 times with 250 ms between; a
  // state that asks for a PIN is an answer and is returned at once.
  int state = CGSMInfo_Generic::GetPinState();
  for (int reading = 0; reading < gsmmodels::kProbeRetries && state == gsminfo::kPinUnknown; ++reading) {
    plat::Sleep(gsmmodels::kProbePauseMs);
    state = CGSMInfo_Generic::GetPinState();
  }
  return state;
}

// The two port tests tell the card's two forms apart. They look only at the transport and the
// registry, so they can be called before the device has answered anything.
int GSMInfo_KALDRUN_M03::IsPcmciaCardPort() { return PcCardNamesOpenPort(*this, cards::kEdgeGenericCard) ? 1 : 0; }
int GSMInfo_KALDRUN_M03::IsUsbModemPort() {
  return KeyPairNamesOpenPort(*this, cards::kEdgeUsbKeys[0], cards::kEdgeUsbKeys[1]) ? 1 : 0;
}
const std::string& GSMInfo_KALDRUN_M03::GetManufacturer() {
  // Both forms have the same maker, so either test is enough here. GetModel has to keep them apart
  // and tries the PC card first.
  if (IsPcmciaCardPort() != 0 || IsUsbModemPort() != 0) {
    manufacturerCache() = cards::kEdgeCardManufacturer;
    return manufacturerCache();
  }
  return CGSMInfo_Generic::GetManufacturer();
}
const std::string& GSMInfo_KALDRUN_M03::GetModel() {
  if (IsPcmciaCardPort() != 0) {
    modelCache() = cards::kEdgePcCardModel;
    return modelCache();
  }
  if (IsUsbModemPort() != 0) {
    modelCache() = cards::kEdgeUsbModel;
    return modelCache();
  }
  return CGSMInfo_Generic::GetModel();
}
// The PC card form is answered by NoBattery without a command; the USB form still goes through the
// generic query.
int GSMInfo_KALDRUN_M03::GetBattery(int* charge) {
  if (IsPcmciaCardPort() != 0) return gsmmodels::NoBattery(charge);
  return CGSMInfo_Generic::GetBattery(charge);
}
// The phone book first, then the message store until the SIM gives it.
int GSMInfo_KALDRUN_M03::CheckSimReady() {
  (void)SelectSimPhoneBook(*this);
  (void)RetryUntilDone([this] { return SelectSimMessageStore(*this); }, 100, 500);
  // The 100 further tries at 500 ms allow 50 seconds of pauses. The answer is 0 even when the
  // message store was still refused after the last of them.
  return 0;
}

// --- Zentax cards ----------------------------------------------------------------------------------

int CGSMInfo_ZentaxMeldrixCombo::GetPinState() { return CollectedPinState(*this, modelanswers::PinAnswerForm::kMenuReady); }
int CGSMInfo_ZentaxMeldrixCombo::CheckSimReady() { return WaitForPhoneBook(*this); }
// Level 0, minimum functionality, is sent as 4, which only switches the radio off; the other
// levels pass unchanged. The ",1" asks for a reset before the level is set. So 0 becomes
// "+CFUN=4,1" and 1 becomes "+CFUN=1,1". The reset means that settings made earlier may have to be
// made again.
int CGSMInfo_ZentaxMeldrixCombo::SetFunctionLevel(int level) {
  return Execute(plat::Format("+CFUN=%d,1", level == 0 ? 4 : level));
}

const std::string& GSMInfo_ZENTAX_M01::GetExtraIdentity() {
  // Only an answer with OK fills the cache. After a failure it stays empty and the next call asks
  // again, while a text once read is kept without further commands.
  std::string& cache = extraIdentityCache();
  if (cache.empty()) {
    if (std::string value; ProbeCommand(*this, "%V", &value) == 1) cache = CutModelText(value, kExtraIdentitySize);
  }
  return cache;
}
int GSMInfo_ZENTAX_M01::CheckSimReady() { return ProbePhoneBookOnce(*this); }
int GSMInfo_ZENTAX_M01::SetRingIndicator(int value) { return Execute(plat::Format("_ONRI=%d", value != 0 ? 1 : 0)); }
int GSMInfo_ZENTAX_M01::SetVoiceMailIndication(int value) {
  return Execute(plat::Format("_OCVMI=%u", value != 0 ? 1u : 0u));
}
int GSMInfo_ZENTAX_M01::GetVoiceMail(int* first, int* second) {
  // Both numbers are cleared first, so a failed query or an empty value leaves zeros rather than
  // the caller's old contents. Either pointer may be null.
  if (first != nullptr) *first = 0;
  if (second != nullptr) *second = 0;
  std::string value;
  const int result = ProbeCommand(*this, "_OCVMI?", &value);
  if (result == 1 && !value.empty()) {
    const auto [one, two] = modelanswers::VoiceMailOf(value);
    if (first != nullptr) *first = one;
    if (second != nullptr) *second = two;
  }
  return result;
}

int GSMInfo_ZENTAX_M02::CheckSimReady() { return SelectPhoneBookLoop(*this); }
// The 4 limits the listing to four reads, each of which may last as long as the listing's
// 60-second time-out.
int GSMInfo_ZENTAX_M02::ListOperators(OperatorRecord* operators, int* count) {
  return ListOperatorsWith(operators, count, ReadOperatorsOfForm, &kEveryCopsLine, 4);
}

// --- Morla, Capitel, Nokia --------------------------------------------------------------------------

int CGSMInfo_MORLA_M01::CheckSimReady() { return WaitForPhoneBook(*this); }
int CGSMInfo_MORLA_M02::CheckSimReady() { return WaitForPhoneBook(*this); }
// The phone needs two seconds at the old speed after taking the new one.
int CGSMInfo_MORLA_M02::SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) {
  // The pause lies between the device's OK and the change of the port's speed, and it applies only
  // when phoneFollowsPort is false. Without it the port would already talk at the new speed while
  // the phone still listens at the old one.
  return SetSpeedPausing(speed, phoneFollowsPort, 2000);
}

// The mode is ignored: whatever was asked for, flow control is switched off in both directions. A
// 1 therefore means that "+IFC=0,0" was accepted, not that the wanted mode is in force.
int CGSMInfo_Capitel_PCMCIA::SetFlowControl(int) { return OkOnly(Execute("+IFC=0,0")); }
int GSMInfo_Capitel::SetFlowControl(int) { return OkOnly(Execute("+IFC=0,0")); }
int GSMInfo_TOSHIBATS21i::SetFlowControl(int) { return OkOnly(Execute("+IFC=0,0")); }

namespace {
// +CSQ sent and read in one answer of 64 characters.
int CapitelSignal(CATChannel& channel, int* bars, int* flag) {
  // The preset -1 and 1 remain on each path without a reading. The flag is not touched again,
  // because "+CSQ" says nothing about service.
  if (bars != nullptr) *bars = -1;
  if (flag != nullptr) *flag = 1;
  if (channel.Send("+CSQ", true) == 0) return 0;
  char answer[64];
  if (channel.ReadResponse(answer, sizeof answer, true, true) == 0) return 0;
  const int result = channel.CheckResult(answer);
  const std::size_t at = atanswer::FindAfter(answer, "+CSQ:");
  // A result other than OK is passed on as it is, with its error number. An OK without a "+CSQ:"
  // line gives 1 while the level stays at -1, so callers should look at the level as well.
  if (result != 1 || at == atanswer::kNoMatch) return result;
  const std::optional<int> reading = gsminfo::SignalBarsOf(atanswer::StripAnswer(std::string_view(answer).substr(at)));
  if (!reading) return 0;
  if (bars != nullptr) *bars = *reading;
  return result;
}
}  // namespace

int GSMInfo_Capitel::GetSignal(int* bars, int* flag) { return CapitelSignal(*this, bars, flag); }
int CGSMInfo_Capitel_PCMCIA::GetSignal(int* bars, int* flag) { return CapitelSignal(*this, bars, flag); }
// The card's SIM takes long after start: the message store until it opens.
int CGSMInfo_Capitel_PCMCIA::CheckSimReady() {
  (void)RetryUntilDone([this] { return SelectSimMessageStore(*this); }, 50, 1000);
  // Up to 51 tries a second apart are made, and the 0 follows whether or not the message store
  // opened.
  return 0;
}
int CGSMInfo_Capitel_PCMCIA::GetStartupState() { return WaitForSignal(*this); }
// The IMSI comes when the SIM is read: asked every 500 ms for 30 s at most.
int CGSMInfo_Capitel_PCMCIA::GetIMSI(char* out, std::uint32_t size) {
  // TickCount64 does not wrap in practice, so the plain difference below is the time that has
  // passed.
  const std::uint64_t start = plat::TickCount64();
  int result = 0;
  for (;;) {
    std::string value;
    result = ProbeCommand(*this, "+CIMI", &value);
    if (result == 1) {
      CopyModelText(value, out, size);
      return 1;
    }
    // The clock is looked at only after a failed query, so the SIM is asked at least once. The 30
    // seconds bound the start of a further round and not the whole call: a query already under way
    // may still run into its own time-out.
    if (plat::TickCount64() - start >= 30000) break;
    plat::Sleep(500);
  }
  // After the time is up the caller gets an empty text and the result of the last query.
  CopyModelText("", out, size);
  return result;
}
// The card lists its operators only once it has looked for them.
int CGSMInfo_Capitel_PCMCIA::ListOperators(OperatorRecord* operators, int* count) {
  // The wait comes before each listing, not just the first, and it blocks the calling thread for
  // 20 seconds.
  plat::Sleep(20000);
  return CGSMInfo_Generic::ListOperators(operators, count);
}

const std::string& CGSMInfo_NOKIA12EDGE::GetManufacturer() {
  // Writing the cache first is enough, because the generic getter returns a filled cache without
  // asking the card. When the port is not the card's, the generic part reads the maker as usual.
  if (PcCardNamesOpenPort(*this, cards::kNokiaCardId)) manufacturerCache() = cards::kEdgeCardManufacturer;
  return CGSMInfo_Generic::GetManufacturer();
}
const std::string& CGSMInfo_NOKIA12EDGE::GetModel() {
  if (PcCardNamesOpenPort(*this, cards::kNokiaCardId)) modelCache() = cards::kNokiaCardModel;
  return CGSMInfo_Generic::GetModel();
}
// The phone book until the card answers for it, then its status.
int CGSMInfo_NOKIA12EDGE::CheckSimReady() {
  // The selection itself is tried once. If it is refused, only the question "+CPBS?" is repeated,
  // a second apart and at most 51 times. The answer is 0 in either case.
  if (SelectSimPhoneBook(*this) != 1) (void)RetryUntilDone([this] { return Execute("+CPBS?"); }, 50, 1000);
  return 0;
}

// The phone keeps the speed of the port it is reached on.
int CGSMInfo_NOKIA7600::SetSpeed(std::uint32_t* speed, bool) {
  // The caller's wish is overwritten with the speed the port has now, so afterwards *speed holds
  // what is really in use. No command is sent. Without a serial transport the value stays as it
  // was, and the result is still 1.
  if (const CSerialChannel* serial = SerialTransport(); serial != nullptr && speed != nullptr) {
    *speed = serial->settings().dteSpeed;
  }
  return 1;
}
int CGSMInfo_NOKIA7600::SetFlowControl(int mode) {
  (void)CGSMInfo_Generic::SetFlowControl(mode);
  return 1;
}

// The revision spreads over several lines: they are joined with blanks.
const std::string& GSMInfo_NOKIA8310::GetRevision() {
  std::string& cache = revisionCache();
  // A revision already read is returned without a command. The cache is filled only at the end, so
  // each early return below leaves it empty and the next call tries again.
  if (!cache.empty() || Send("+CGMR", true) == 0) return cache;
  std::vector<char> answer(kModelValueSize);
  if (ReadResponse(answer.data(), kModelValueSize, true, false) == 0) return cache;
  // A refusal carries no revision; kept empty, the next call asks again.
  if ((CheckResult(answer.data()) & 0xFFFF) == 2) return cache;
  std::string_view text(answer.data());
  while (text.starts_with("\r\n")) text.remove_prefix(2);
  // The blank line separates the revision from the closing OK. If there is none, the whole text is
  // taken.
  text = text.substr(0, text.find("\r\n\r\n"));
  std::string joined;
  for (std::size_t at = 0; at < text.size();) {
    // Each line end inside the text becomes one blank: "V 05.11\r\nAB-1" turns into "V 05.11
    // AB-1". Both characters have to be skipped together, or a stray line feed would stay in the
    // revision.
    if (text.substr(at, 2) == "\r\n") {
      joined += ' ';
      at += 2;
    } else {
      joined += text[at++];
    }
  }
  while (!joined.empty() && joined.back() == ' ') joined.pop_back();
  cache = CutModelText(joined, kRevisionSize);
  return cache;
}

int GSMInfo_NOKIA6100::ListOperators(OperatorRecord* operators, int* count) {
  return ListOperatorsWith(operators, count, ReadOperatorsOfForm, &kFirstLineJoined, 0);
}

// --- Ericsson ------------------------------------------------------------------------------------------

int GSMInfo_ERICSSONGC7x::CheckSimReady() { return WaitForPhoneBook(*this); }
int GSMInfo_ERICSSONGC8x::CheckSimReady() { return WaitForPhoneBook(*this); }
int GSMInfo_ERICSSONGC7x::GetStartupState() { return WaitForSignal(*this); }
int GSMInfo_ERICSSONGC8x::GetStartupState() { return WaitForSignal(*this); }
int GSMInfo_ERICSSONGC7x::SetFunctionLevel(int level) { return Execute(plat::Format("+CFUN=%d,1", level == 0 ? 4 : level)); }
int GSMInfo_ERICSSONGC8x::SetFunctionLevel(int level) { return Execute(plat::Format("+CFUN=%d,1", level == 0 ? 4 : level)); }
int GSMInfo_ERICSSONGC7x::ListOperators(OperatorRecord* operators, int* count) {
  return ListOperatorsWith(operators, count, ReadOperatorsOfForm, &kEmptyFieldsDropped, 0);
}
// The card names its operators in the "GSM" set only.
int GSMInfo_ERICSSONGC8x::ListOperators(OperatorRecord* operators, int* count) {
  // With the switch off the character set is left alone and the list is read in whatever set is
  // selected.
  if (!gsmmodels::OperatorListSwitchesCharSet()) {
    return ListOperatorsWith(operators, count, ReadOperatorsOfForm, &kEmptyFieldsDropped, 0);
  }
  // The present set must be noted before the change, since the change replaces the record of it.
  // It is selected again before the function returns, whatever the listing brought, so later texts
  // are not read in the wrong set.
  const int before = GetCurrentCharSet();
  (void)SetCharSetCode(gsminfo::kCharSetGsm);
  const int result = ListOperatorsWith(operators, count, ReadOperatorsOfForm, &kEmptyFieldsDropped, 0);
  (void)SetCharSetCode(before);
  return result;
}

// The phone-book probe of the T39 family, bounded like the others'.
int GSMInfo_ERICSSONP800::CheckSimReady() { return WaitForPhoneBook(*this); }
int GSMInfo_ERICSSONT300::CheckSimReady() { return WaitForPhoneBook(*this); }
int GSMInfo_ERICSSONT39::CheckSimReady() { return WaitForPhoneBook(*this); }
int GSMInfo_ERICSSONT68::CheckSimReady() { return WaitForPhoneBook(*this); }
int GSMInfo_ERICSSONT610::CheckSimReady() { return ProbePhoneBookOnce(*this); }
int GSMInfo_ERICSSONP800::SetSpeed(std::uint32_t* speed, bool) {
  if (const CSerialChannel* serial = SerialTransport(); serial != nullptr && speed != nullptr) {
    *speed = serial->settings().dteSpeed;
  }
  return 1;
}
int GSMInfo_ERICSSONT300::ListOperators(OperatorRecord* operators, int* count) {
  return ListOperatorsWith(operators, count, ReadOperatorsOfForm, &kEveryColon, 0);
}
int GSMInfo_ERICSSONT39::ListOperators(OperatorRecord* operators, int* count) {
  return ListOperatorsWith(operators, count, ReadOperatorsOfForm, &kEveryColon, 0);
}
int GSMInfo_ERICSSONT610::ListOperators(OperatorRecord* operators, int* count) {
  return ListOperatorsWith(operators, count, ReadOperatorsOfForm, &kEveryColon, 0);
}
int GSMInfo_ERICSSONT68::ListOperators(OperatorRecord* operators, int* count) {
  return ListOperatorsWith(operators, count, ReadOperatorsOfForm, &kEveryColon, 0);
}
int GSMInfo_ERICSSONZ1010::ListOperators(OperatorRecord* operators, int* count) {
  return ListOperatorsWith(operators, count, ReadOperatorsWithTableNames, nullptr, 0);
}
// An operator is chosen by its name: long, else short; never by its code.
int GSMInfo_ERICSSONT610::SelectOperator(OperatorSelection selection) {
  const OperatorRecord& r = selection.record;
  // A status of -1 marks a selection without an operator: format and name are left out and only
  // the mode is sent, as for automatic selection. In the two lines below, format 0 announces a
  // long name and format 1 a short one. A record without either name sends nothing and gives 0.
  if (r.status == -1) return SetOperator(selection.mode, -1, nullptr);
  if (!r.longName.empty()) return SetOperator(selection.mode, 0, r.longName.c_str());
  if (!r.shortName.empty()) return SetOperator(selection.mode, 1, r.shortName.c_str());
  return 0;
}

// --- the other single parts --------------------------------------------------------------------------

// The serial number also when the phone leaves out the final OK.
const std::string& GSMInfo_FISIO825::GetSerialNumber() {
  std::string& cache = serialNumberCache();
  if (!cache.empty()) return cache;
  std::string value;
  if (ProbeCommand(*this, "+CGSN", &value) != 1 && ProbeCommand(*this, "+CGSN", &value) != 2) {
    if (Send("+CGSN", true) == 0) return cache;
    std::vector<char> answer(kModelValueSize);
    if (ReadResponse(answer.data(), kModelValueSize, true, true) == 0) return cache;
    const std::string_view text(answer.data());
    // The value is what stands between the first two line ends. In "\r\n350001\r\n\r\nOK\r\n" they
    // are at 0 and 8, so six characters are taken from position 2. They are kept only when an OK
    // followed by its own line end comes after them.
    const std::size_t first = text.find("\r\n");
    const std::size_t next = first == std::string_view::npos ? first : text.find("\r\n", first + 2);
    if (next == std::string_view::npos) return cache;
    const std::string_view rest = text.substr(next + 2);
    const std::size_t ok = rest.find("OK");
    if (ok != std::string_view::npos && rest.find("\r\n", ok) != std::string_view::npos) {
      cache = CutModelText(text.substr(first + 2, next - first - 2), kSerialSize);
    }
    return cache;
  }
  if (ProbeCommand(*this, "+CGSN", &value) == 1) cache = CutModelText(value, kSerialSize);
  return cache;
}

int GSMInfo_LPGPRS160C::GetPinState() { return CollectedPinState(*this, modelanswers::PinAnswerForm::kOkFirst); }
int GSMInfo_LPGPRS160C::CheckSimReady() { return WaitForPhoneBook(*this); }
int GSMInfo_LPGPRS160C::GetStartupState() { return WaitForSignal(*this); }
int GSMInfo_LPGPRS160C::SetFunctionLevel(int level) { return Execute(plat::Format("+CFUN=%d,1", level == 0 ? 4 : level)); }

// The Novatel cards answer the PIN state late once after start.
namespace {
int PinStateWithSecondLook(CGSMInfo_Generic& gsm) {
  // The generic version is called by its full name; through the virtual call this helper would end
  // up in itself again. Only an unknown state costs the four-second pause, and the second look is
  // returned whatever it says.
  const int state = gsm.CGSMInfo_Generic::GetPinState();
  if (state != gsminfo::kPinUnknown) return state;
  plat::Sleep(4000);
  return gsm.CGSMInfo_Generic::GetPinState();
}
}  // namespace
int GSMInfo_Novatel::GetPinState() { return PinStateWithSecondLook(*this); }
int GSMInfo_NovatelU530::GetPinState() { return PinStateWithSecondLook(*this); }
int GSMInfo_NovatelU630::GetPinState() { return PinStateWithSecondLook(*this); }
int GSMInfo_Novatel::CheckSimReady() { return ProbePhoneBookOnce(*this); }
int GSMInfo_NovatelU530::CheckSimReady() { return SelectPhoneBookLoop(*this); }
int GSMInfo_NovatelU630::CheckSimReady() { return SelectPhoneBookLoop(*this); }
// The device is asked on each call, although the answer is cached: the cache only supplies the
// last good text when a read fails. As one read may last a minute, callers should not ask for this
// repeatedly.
const std::string& GSMInfo_NovatelU530::GetRevision() {
  SlowIdentity(*this, "+CGMR", revisionCache(), kRevisionSize);
  return revisionCache();
}
const std::string& GSMInfo_NovatelU630::GetRevision() {
  SlowIdentity(*this, "+CGMR", revisionCache(), kRevisionSize);
  return revisionCache();
}
const std::string& GSMInfo_NovatelU630::GetModel() {
  SlowIdentity(*this, "+CGMM", modelCache(), kModelSize);
  return modelCache();
}
int GSMInfo_NovatelU530::ListOperators(OperatorRecord* operators, int* count) {
  return ListOperatorsWith(operators, count, ReadOperatorsOfForm, &kEveryCopsLine, 4);
}
int GSMInfo_NovatelU630::ListOperators(OperatorRecord* operators, int* count) {
  return ListOperatorsWith(operators, count, ReadOperatorsOfForm, &kEveryCopsLine, 4);
}

int GSMInfo_TOSHIBATS21i::CheckSimReady() { return WaitForPhoneBook(*this); }
// Battery and clock with the raw answer when the phone's OK goes missing.
int GSMInfo_TOSHIBATS21i::GetBattery(int* charge) {
  if (charge != nullptr) *charge = -1;
  char value[64];
  const int result = QueryWithRawFallback(*this, "+CBC", value, sizeof value);
  if (result != 1) return result;
  const std::optional<int> reading = gsminfo::BatteryChargeOf(value);
  if (!reading) return 0;
  if (charge != nullptr) *charge = *reading;
  return result;
}
int GSMInfo_TOSHIBATS21i::GetClock(plat::SystemTime* time, int* zone) {
  std::vector<char> value(kModelValueSize);
  if (QueryWithRawFallback(*this, "+CCLK?", value.data(), kModelValueSize) != 1 || value[0] == '\0') return 0;
  // Without a place for the time, the call only tests whether the phone has a clock to report: 1
  // is given before the text is read, and the zone is not written.
  if (time == nullptr) return 1;
  const std::optional<gsminfo::ClockReading> reading = gsminfo::ClockOf(value.data());
  if (!reading) return 0;
  *time = reading->time;
  if (zone != nullptr) *zone = reading->zone;
  return 1;
}

int GSMInfo_TRIUM::CheckSimReady() { return WaitForPhoneBook(*this); }

// --- Wavecom modules ----------------------------------------------------------------------------------

const std::string& GSMInfo_WaveCom::GetManufacturer() { return WavecomManufacturer(*this, manufacturerCache(), "WAVECOM"); }
const std::string& GSMInfo_WavecomX50::GetManufacturer() {
  return WavecomManufacturer(*this, manufacturerCache(), "WavecomX50");
}
int GSMInfo_WaveCom::SetSpeed(std::uint32_t* speed, bool follows) { return SetSpeedPausing(speed, follows, 2000); }
int GSMInfo_WavecomX50::SetSpeed(std::uint32_t* speed, bool follows) { return SetSpeedPausing(speed, follows, 2000); }
int GSMInfo_WaveCom::SetFlowControl(int mode) { return WavecomFlowControl(*this, mode); }
int GSMInfo_WavecomX50::SetFlowControl(int mode) { return WavecomFlowControl(*this, mode); }
int GSMInfo_WaveCom::GetPinState() { return CollectedPinState(*this, modelanswers::PinAnswerForm::kPlain); }
int GSMInfo_WavecomX50::GetPinState() { return CollectedPinState(*this, modelanswers::PinAnswerForm::kPlain); }
int GSMInfo_WaveCom::CheckSimReady() { return SelectPhoneBookLoop(*this); }
int GSMInfo_WavecomX50::CheckSimReady() { return SelectPhoneBookLoop(*this); }

// The CDMA module: its cards by their ports, its own identity commands.
namespace {
enum class CdmaCard { kNone, kUsb, kPcCard };
// The USB keys are tried before the PC card ids, and the first match decides. On anything but a
// serial port the answer is kNone.
CdmaCard CdmaCardOnOpenPort(CATPhoneChannel& channel) {
  if (KeyPairNamesOpenPort(channel, cards::kCdmaUsbKeys[0], cards::kCdmaUsbKeys[1])) return CdmaCard::kUsb;
  for (std::string_view id : cards::kCdmaCardIds) {
    if (PcCardNamesOpenPort(channel, id)) return CdmaCard::kPcCard;
  }
  return CdmaCard::kNone;
}
}  // namespace

const std::string& GSMInfo_WavecomCDMA::GetManufacturer() {
  std::string& cache = manufacturerCache();
  // A known card is named from its port on each call, over whatever the cache held. Only on other
  // ports is the module asked, and then just until an answer has filled the cache.
  if (CdmaCardOnOpenPort(*this) != CdmaCard::kNone) {
    cache = cards::kCdmaManufacturer;
  } else if (cache.empty()) {
    if (std::string value; ProbeCommand(*this, "+GMI", &value) == 1) cache = CutModelText(value, kManufacturerSize);
  }
  return cache;
}
const std::string& GSMInfo_WavecomCDMA::GetModel() {
  std::string& cache = modelCache();
  const CdmaCard card = CdmaCardOnOpenPort(*this);
  if (card == CdmaCard::kUsb) {
    cache = cards::kCdmaUsbModel;
  } else if (card == CdmaCard::kPcCard) {
    cache = cards::kCdmaPcCardModel;
  } else if (cache.empty()) {
    if (std::string value; ProbeCommand(*this, "+GMM", &value) == 1) cache = CutModelText(value, kModelSize);
  }
  return cache;
}
// The CDMA module uses the command names without the C ("+GMR", "+GSN"), while the generic part's
// names belong to GSM. CachedIdentity sends the command once and keeps the text.
const std::string& GSMInfo_WavecomCDMA::GetRevision() { return CachedIdentity(revisionCache(), "+GMR", kRevisionSize); }
const std::string& GSMInfo_WavecomCDMA::GetSerialNumber() {
  return CachedIdentity(serialNumberCache(), "+GSN", kSerialSize);
}
// This goes through GetRevision, so the first call may send "+GMR" and wait for it; later ones use
// the cached text.
int GSMInfo_WavecomCDMA::IsStandardFirmware() { return modelanswers::IsStandardFirmwareRevision(GetRevision()) ? 1 : 0; }

int GSMInfo_WavecomCDMA::GetPinState() {
  // One raw read is enough here, and its text goes to a reader for this module's own wording. A
  // command that cannot be written, a silent read and an empty answer all count as unknown.
  if (Send("+CPIN?", true) == 0) return gsminfo::kPinUnknown;
  char answer[256];
  if (ReadResponse(answer, sizeof answer, true, true) == 0 || answer[0] == '\0') return gsminfo::kPinUnknown;
  return modelanswers::UimPinStateOf(answer);
}

namespace {
// The module's restart report after a code: "+WIND: 8" (blanks allowed).
bool HoldsRestartReport(std::string_view text) {
  // The module may send several of these reports in one read, so each is looked at in turn. In
  // "+WIND: 3\r\n+WIND: 8\r\n" the first fails on its digit and the search goes on behind it to
  // the second.
  for (std::size_t at = atanswer::FindAfter(text, "WIND:"); at != atanswer::kNoMatch;
       at = atanswer::FindAfter(text, "WIND:", at)) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at < text.size() && text[at] == '8') return true;
  }
  return false;
}
}  // namespace

int GSMInfo_WavecomCDMA::EnterPin(std::string_view pin, std::string_view puk) {
  // Digits only: the module takes the codes unquoted, so anything else
  // would change the command.
  if (!gsminfo::IsPinCode(pin) || (!puk.empty() && !gsminfo::IsPukCode(puk))) return 0;
  // The PUK, when there is one, goes first: "+CPIN=1234" with a PIN alone, "+CPIN=12345678,1234"
  // with both. The code is written once and not repeated, as each wrong attempt counts against the
  // SIM.
  const std::string command =
      puk.empty() ? "+CPIN=" + std::string(pin) : "+CPIN=" + std::string(puk) + "," + std::string(pin);
  if (Send(command, true) == 0) return 0;
  std::vector<char> answer(kModelValueSize);
  const int result = ReadResponse(answer.data(), kModelValueSize, true, true) != 0 ? CheckResult(answer.data()) : 0;
  // A refused code returns at once, because no restart follows it and the reads below would only
  // waste time. The text is searched as well as the result code, and each refusal is given as
  // plain 2 without its error number.
  if ((result & 0xFFFF) == 2 || HoldsText(answer.data(), "ERROR")) return 2;
  // The module restarts after accepting a code. Up to ten reads, 250 ms apart, wait for its
  // report, so that the next command does not fall into the restart. A missing report does not
  // change the result, which remains the one of the code itself.
  for (int read = 0; read < 10; ++read) {
    if (read != 0) plat::Sleep(gsmmodels::kProbePauseMs);
    if (ReadResponse(answer.data(), kModelValueSize, true, false) != 0 && HoldsRestartReport(answer.data())) break;
  }
  return result;
}

// Ready at once when the card's applications are initialised ("+WAIP?"
// holds a 1) or on the module's "G" firmware; else the phone book until it
// opens.
int GSMInfo_WavecomCDMA::CheckSimReady() {
  std::string value;
  if (ProbeCommand(*this, "+WAIP?", &value) == 1 && value.find('1') != std::string::npos) return 0;
  if (IsStandardFirmware() == 0) return 0;
  return SelectPhoneBookLoop(*this);
}
int GSMInfo_WavecomCDMA::GetStartupState() { return WaitForSignal(*this); }

std::string_view GSMInfo_WavecomCDMA::CharSetName(int code) {
  // Code 0 and any unknown code fall to "GSM", so the caller gets a usable name for each number.
  switch (code) {
    case 1: return "UCS2";
    case 2: return "UTF-8";
    case 3: return "CDMA";
    default: return "GSM";
  }
}
// The module has no operator name to give.
int GSMInfo_WavecomCDMA::GetOperator(char* out, std::uint32_t size) {
  // The text is a single blank and the result is OK, so a caller that tests only for an empty text
  // will take it for a name.
  CopyModelText(" ", out, size);
  return 1;
}
int GSMInfo_WavecomCDMA::SetHandsFree() {
  // The volume is set first, and if that fails the speaker is not switched on; the caller gets the
  // volume command's result.
  const int result = SetVolume(25);
  if (result != 1) return result;
  return Execute("+SPEAKER=1");
}
// The receive gain in four steps.
int GSMInfo_WavecomCDMA::SetVolume(int percent) {
  if (Send(plat::Format("+VGR=%d", modelanswers::ReceiveGainLevel(percent)), true) == 0) return 0;
  std::vector<char> answer(kModelValueSize);
  if (ReadResponse(answer.data(), kModelValueSize, true, true) == 0) return 0;
  return CheckResult(answer.data());
}

// --- call operations ----------------------------------------------------------------------------

namespace {

using CallDialect = CGSMInfo_Generic::CallLoopDialect;

// The closing hang-up of a family: the text, executed or only written,
// framed by the channel or sent as it stands.
CallDialect ClosingHangUp(std::string text, bool executed, bool framed) {
  // The other fields keep their defaults: ";" after the number and no special handling of "COLP"
  // or "RING". Callers change what else they need after this call.
  CallDialect d;
  d.hangUp = std::move(text);
  d.hangUpExecuted = executed;
  d.hangUpFramed = framed;
  return d;
}
// The MARVO phones' dial: the key command given time, "H0" to close.
CallDialect MarvoDial() {
  // With keyWrapped the key command is sent 500 ms after the set-up and gets 1500 ms for its
  // answer.
  CallDialect d = ClosingHangUp("H0", true, true);
  d.keyWrapped = true;
  return d;
}
// The Novatel and Zentax cards report the answered call by its +COLP line.
CallDialect ConnectedLineDial(bool zentax) {
  // This works only if the card reports the connected line, so its callers also ask
  // DialAndWaitWith to send "+COLP=1" first. With zentax set, an incoming "RING" or a waiting call
  // ends the supervision too.
  CallDialect d = ClosingHangUp("ATH\r", true, false);
  d.colpAnswers = true;
  d.keyOnConnectOnly = true;
  d.ringEnds = zentax;
  d.waitingEnds = zentax;
  return d;
}
// The same line has another meaning when answering: it marks the call as set up and does not end
// the dial with result 1. WrittenHangUpAnswer differs only in not waiting for the answer to its
// hang-up.
CallDialect ConnectedLineAnswer() {
  CallDialect d = ClosingHangUp("ATH\r", true, false);
  d.colpSetsUp = true;
  return d;
}
CallDialect WrittenHangUpAnswer() {
  CallDialect d = ClosingHangUp("ATH\r", false, false);
  d.colpSetsUp = true;
  return d;
}

// A number from outside, refused when it holds anything but dial text,
// else normalised; empty when nothing dialable is left.
bool IsDialableText(std::string_view number) { return gsminfo::IsDialText(number); }

}  // namespace

// Escape and hang-up go out as one text with its own "AT" and carriage return, so the channel must
// not frame it. It is only written, and its answer is not awaited.
int GSMInfo_ERICSSONT39::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  return DialAndWaitWith(cb, user, number, flags, ClosingHangUp("+++ATH\r", false, false), false);
}
int GSMInfo_ERICSSONP800::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  return DialAndWaitWith(cb, user, number, flags, ClosingHangUp("+++ATH\r", false, false), false);
}
int GSMInfo_ERICSSONT300::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  return DialAndWaitWith(cb, user, number, flags, ClosingHangUp("+++ATH\r", false, false), false);
}
int GSMInfo_ERICSSONT610::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  return DialAndWaitWith(cb, user, number, flags, ClosingHangUp("+++ATH\r", false, false), false);
}

int GSMInfo_MARVO_M01::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  return DialAndWaitWith(cb, user, number, flags, MarvoDial(), false);
}
int GSMInfo_MARVO_M04::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  return DialAndWaitWith(cb, user, number, flags, MarvoDial(), false);
}
int GSMInfo_MARVO_M02::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  // The key command follows after a plain 500 ms pause instead of the wrapped form. A lost carrier
  // is reported as an error, with event 2 and result 2.
  CallDialect d = ClosingHangUp("H0", true, true);
  d.keyPauseMs = 500;
  d.noCarrierIsError = true;
  return DialAndWaitWith(cb, user, number, flags, d, false);
}
int GSMInfo_MARVO_M03::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  // It starts from the family's dialect and changes two things: "H" replaces "H0", still executed
  // and framed, and the set-up event carries the dialled number.
  CallDialect d = MarvoDial();
  d.hangUp = "H";
  d.numberOnSetUp = true;
  return DialAndWaitWith(cb, user, number, flags, d, false);
}
int GSMInfo_MARVO_M03::HangUp(bool) {
  // Hanging up may take the phone longer than an ordinary command. The scope puts the caller's
  // time-out back on return. The escape the caller may ask for is not sent.
  ReadTimeoutScope slow(*this, 5000);
  return Execute("H");
}
// The number the phone answers the dial with, else its result.
int GSMInfo_MARVO_M03::DialVoice(std::string_view number) {
  // The raw text is checked before DialNumber normalises it, so a number with other characters is
  // refused whole instead of being dialled without them. Nothing is sent for it and the result is
  // 0.
  const std::string normal = IsDialableText(number) ? DialNumber(number) : std::string();
  if (normal.empty()) return 0;
  ReadTimeoutScope dial(*this, kDialReadMs);
  if (Send("D" + normal + ";", true) == 0) return 0;
  std::vector<char> answer(kModelValueSize);
  if (ReadResponse(answer.data(), kModelValueSize, true, true) == 0) return 0;
  const int result = CheckResult(answer.data());
  const std::string value = atanswer::StripAnswer(std::string_view(answer.data()));
  // An answer that starts with a digit is returned as that number in place of the result code. Any
  // other text, such as a bare OK or an error, falls through to the code.
  if (!value.empty() && value.front() >= '0' && value.front() <= '9') return gsminfo::DecimalOf(value);
  return result;
}

// The Motorola phones dial a voice call without ';'.
int GSMInfo_MotorolaL::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  // The text begins with a carriage return, which closes any unfinished line before "ATH". It is
  // sent unframed and its answer is awaited.
  CallDialect d = ClosingHangUp("\rATH\r", true, false);
  d.dialSuffix.clear();
  return DialAndWaitWith(cb, user, number, flags, d, false);
}
int GSMInfo_MOTOROLAV300::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  CallDialect d = ClosingHangUp("\rATH\r", true, false);
  d.dialSuffix.clear();
  return DialAndWaitWith(cb, user, number, flags, d, false);
}

// Calls for parts that write their hang-up without waiting for an answer. HangUp gives the result
// of the write, so a 1 does not show that the phone has hung up. WaitConnected writes "A" and goes
// straight into the generic loop, where a refusal will show up; without a callback it sends
// nothing, and the incoming call stays unanswered.
#define NUV_WRITTEN_HANGUP_CALLS(Part)                                                                           \
  int Part::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {        \
    return DialAndWaitWith(cb, user, number, flags, ClosingHangUp("ATH\r", false, false), false);                \
  }                                                                                                              \
  int Part::WaitConnected(CallEventCallback cb, void* user, std::uint32_t flags) {                               \
    if (cb == nullptr || Send("A\r", true) == 0) return 0;                                                       \
    return CallWaitLoop(cb, user, flags, WrittenHangUpAnswer(), std::string());                                  \
  }                                                                                                              \
  int Part::HangUp(bool) { return Send("ATH\r", false); }
NUV_WRITTEN_HANGUP_CALLS(CGSMInfo_Capitel_PCMCIA)
NUV_WRITTEN_HANGUP_CALLS(CGSMInfo_MORLA_M01)
NUV_WRITTEN_HANGUP_CALLS(CGSMInfo_MORLA_M02)
#undef NUV_WRITTEN_HANGUP_CALLS

int GSMInfo_WaveCom::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  // Here the channel frames the "H", but it is still only written and not awaited.
  return DialAndWaitWith(cb, user, number, flags, ClosingHangUp("H", false, true), false);
}
int GSMInfo_WavecomX50::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  return DialAndWaitWith(cb, user, number, flags, ClosingHangUp("H", false, true), false);
}

int GSMInfo_Novatel::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  // The final true sends "+COLP=1" before the dial, without which the line this dialect waits for
  // would not come. If it is refused, nothing is dialled.
  return DialAndWaitWith(cb, user, number, flags, ConnectedLineDial(false), true);
}
// The answer is executed: a refusal is reported at once.
int GSMInfo_Novatel::WaitConnected(CallEventCallback cb, void* user, std::uint32_t flags) {
  if (cb == nullptr) return 0;
  // Execute waits for the answer, unlike the parts that only write "A". On a failure event 2 is
  // reported and the result returned directly; the wait loop with its closing hang-up is not
  // entered.
  const int result = Execute("A\r");
  if (result != 1) {
    (void)cb(2, nullptr, user);
    return result;
  }
  return CallWaitLoop(cb, user, flags, ConnectedLineAnswer(), std::string());
}

int GSMInfo_ZENTAX_M01::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t flags) {
  return DialAndWaitWith(cb, user, number, flags, ConnectedLineDial(true), true);
}
int GSMInfo_ZENTAX_M01::WaitConnected(CallEventCallback cb, void* user, std::uint32_t flags) {
  // The callback gets event 3 before the call is answered. When it returns 0 the "A" is not sent
  // and the result is 0.
  if (cb == nullptr || cb(3, nullptr, user) == 0) return 0;
  const int result = Execute("A\r");
  if (result != 1) {
    (void)cb(2, nullptr, user);
    return result;
  }
  return CallWaitLoop(cb, user, flags, ConnectedLineAnswer(), std::string());
}
int GSMInfo_ZENTAX_M01::HangUp(bool) { return Execute("ATH\r", false); }
// The card lists its calls with its own command.
int GSMInfo_ZENTAX_M01::ListCalls(std::vector<CallRecord>* calls, int* count) {
  return ListCallsWith("_OLCC", "_OLCC:", calls, count);
}

int GSMInfo_WavecomCDMA::HangUp(bool) { return Execute("H"); }

// The card is reset and its caller identity switched on before a dial.
int CGSMInfo_NOKIA12EDGE::DialVoice(std::string_view number) {
  // The number is tested before the commands below, so a refused one does not reset the card for
  // nothing. The order then matters: "Z" restores the stored settings, hence the echo is switched
  // off and caller identity switched on after it.
  if (!IsDialableText(number) || DialNumber(number).empty()) return 0;
  (void)Execute("Z");
  (void)Execute("E0");
  (void)InitCallSupport();
  return CGSMInfo_Generic::DialVoice(DialNumber(number));
}
int CGSMInfo_NOKIA12EDGE::InitCallSupport() { return OkOnly(Execute("+CLIP=1")); }

namespace {
// The Kaldrun modules' audio path is set before a dial; the number is
// dialled as the generic part does, without its longer time-out.
int KaldrunDialVoice(CGSMInfo_Generic& gsm, std::string_view number) {
  // The check comes before any command, so a number that is refused leaves the audio path as it
  // was.
  const std::string normal = IsDialableText(number) ? gsm.DialNumber(number) : std::string();
  if (normal.empty()) return 0;
  (void)gsm.Execute("AT^SM20=0\r", false);
  std::vector<char> value(kModelValueSize);
  const int result = gsm.QueryValue("D" + normal + ";", value.data(), kModelValueSize);
  // A text that comes with OK or a plain ERROR is read as a decimal number and returned in place
  // of the code. A numbered error is kept: "+CME ERROR: 30" stays (30 << 16) + 2, that is 1966082.
  if (value[0] != '\0' && (result == 1 || result == 2)) return gsminfo::DecimalOf(value.data());
  return result;
}
}  // namespace
int GSMInfo_KALDRUN_M02::DialVoice(std::string_view number) { return KaldrunDialVoice(*this, number); }
int GSMInfo_KALDRUN_M03::DialVoice(std::string_view number) { return KaldrunDialVoice(*this, number); }
// Nothing is switched on here; the call support is judged by whether the module accepts a request
// for its call list.
int GSMInfo_KALDRUN_M03::InitCallSupport() { return OkOnly(Execute("+CLCC")); }

// Releasing the held calls ("0") hangs up when the module refuses it; the
// device's error number is kept without changing the result.
int GSMInfo_KALDRUN_M03::HoldCall(std::string_view mode, int* error) {
  if (error != nullptr) *error = -1;
  // One to three digits are allowed, which covers an operation with a call number such as "21".
  // Anything else sends nothing, so the text cannot add to the command; the error number is then
  // -1.
  const bool digits = !mode.empty() && mode.size() <= 3 &&
                      std::all_of(mode.begin(), mode.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return 0;
  ReadTimeoutScope slow(*this, kAnswerReadMs);
  ResendScope resends(*this, 3);
  std::vector<char> value(kModelValueSize);
  int result = QueryValue("+CHLD=" + std::string(mode), value.data(), kModelValueSize);
  // The upper half of the result is the device's error number, and it is stored only when the
  // answer carried some text. It is taken before the fallback below replaces the result with that
  // of "H".
  if (value[0] != '\0' && error != nullptr) *error = result >> 16;
  if (result != 1 && mode == "0") result = Execute("H");
  return result;
}

// The no-reply time is the sixth parameter.
int GSMInfo_KALDRUN_M03::SetForwarding(ForwardingRecord record, int* error) {
  // Reason 2 is forwarding on no reply, the one that needs the waiting time. The other reasons go
  // to the generic part unchanged.
  if (record.reason != 2) return CGSMInfo_Generic::SetForwarding(record, error);
  // The number travels between quotes, so one with other characters could end them early. It is
  // refused before anything is sent, as is one too long for the record's field.
  if (!gsminfo::IsDialText(record.number) || record.number.size() >= ForwardingRecord::kNumberSize) {
    if (error != nullptr) *error = -1;
    return 0;
  }
  // The 3 registers the forwarding. Reason 2, number 12345, type 129, class 1 and 20 seconds give
  // +CCFC=2,3,"12345",129,1,20: the time follows the class at once, without the subaddress fields
  // of the standard form.
  return ErrorNumberSetter(plat::Format("+CCFC=%d,%d,\"%s\",%d,%d,%d", record.reason, 3, record.number.c_str(),
                                        record.type, record.classes, record.time),
                           kMultiLineReadMs, error);
}

// --- the CDMA module's calls, the M03's answer, the Nokia card's list ---------------------------

namespace {

constexpr std::size_t kCallListLimit = 64 * 1024;

// What the module sends until a read brings nothing (at most 260 characters
// per read, bounded in all).
std::string CollectQuietly(CATChannel& channel, std::size_t limit) {
  // The limit is tested between reads, so the text may pass it by up to one read. The count of 256
  // also ends the loop if the module never falls silent.
  std::string text;
  char chunk[kModelChunkSize];
  for (int read = 0; read < 256 && text.size() < limit; ++read) {
    if (channel.ReadResponse(chunk, sizeof chunk, false, false) == 0) break;
    text += chunk;
  }
  return text;
}

// The first items of the text after `prefix` at `at`.
std::vector<std::string> ItemsAfter(std::string_view text, std::size_t at) {
  // The value ends at the first carriage return or line feed, or at the end of the text when
  // neither follows. The position must lie within the text, which holds for what FindAfter returns
  // on a match.
  const std::size_t end = text.find_first_of("\r\n", at);
  return modelanswers::ValueItems(text.substr(at, end == std::string_view::npos ? end : end - at));
}

// The number of a "+CLIP:" line: its first item when that is quoted text.
std::optional<std::string> ClipNumberAt(std::string_view text, std::size_t at) {
  // The quotes are removed and the number cut to the record's field: "12345",129 gives 12345. An
  // unquoted first item gives no value, whereas an empty pair of quotes gives an empty number,
  // which counts as found.
  const std::vector<std::string> items = ItemsAfter(text, at);
  if (items.empty() || items[0].size() < 2 || items[0].front() != '"' || items[0].back() != '"') return std::nullopt;
  return items[0].substr(1, std::min<std::size_t>(items[0].size() - 2, CallRecord::kNumberSize - 1));
}

// The call state the CDMA module lists: the first of three numbers after
// "+CLCC:"; without the line 0 for an ended call, else 4 (none read).
constexpr int kNoCdmaState = 4;
int CdmaCallState(CATChannel& channel) {
  if (channel.Send("+CLCC", true) == 0) return kNoCdmaState;
  const std::string answer = CollectQuietly(channel, kModelChunkSize - 1);
  const std::size_t at = atanswer::FindAfter(answer, "+CLCC:");
  // The end texts are looked for only when no call is listed. A listed call wins even if an old
  // "ERROR" or "NO CARRIER" was gathered along with it.
  if (at == atanswer::kNoMatch) {
    for (std::string_view end : {"NO CARRIER", "WEND", "ERROR"}) {
      if (HoldsText(answer, end)) return 0;
    }
    return kNoCdmaState;
  }
  const std::vector<std::string> items = ItemsAfter(answer, at);
  const std::optional<int> state = modelanswers::NumberItem(items, 0);
  // All three numbers must be there. A line that was cut short gives the neutral state 4, so the
  // poll simply goes on instead of acting on half a line.
  if (!state || !modelanswers::NumberItem(items, 1) || !modelanswers::NumberItem(items, 2)) return kNoCdmaState;
  return *state;
}

// One look at the module's call list while it says nothing: false when the
// call ended or the caller stops. While dialling, state 2 repeats event 1
// with the number; an ended dial is 4.
bool PollCdmaCall(CATChannel& channel, CallEventCallback cb, void* user, const std::string* dialling, int& last) {
  // The variable last belongs to the caller's loop and becomes its result. State 0 ends the loop
  // and sets 4 only for a dial. State 1 reports event 3 at each poll, not once, so the callback
  // has to bear repetitions. Other states are only waited out.
  const int state = CdmaCallState(channel);
  if (state == 0) {
    if (dialling != nullptr) last = 4;
    return false;
  }
  if (state == 2 && dialling != nullptr && cb(1, dialling->c_str(), user) == 0) return false;
  if (state == 1) {
    last = 3;
    if (cb(3, nullptr, user) == 0) return false;
  }
  plat::Sleep(CGSMInfo_Generic::kCallPollReadMs);
  return true;
}

// The trace of the poll reads without their dates while a call is set up.
class CallTraceScope {
 public:
  // The transport or its logger may be missing; then the scope does nothing. The logger must
  // outlive the scope, as only its pointer is held. At the end both flags are switched on, not put
  // back to noted values.
  explicit CallTraceScope(IPortChannel* transport) : log_(transport != nullptr ? transport->GetLogger() : nullptr) {
    if (log_ != nullptr) {
      log_->SetDateFlag(false);
      log_->SetTickFlag(true);
    }
  }
  ~CallTraceScope() {
    if (log_ != nullptr) {
      log_->SetDateFlag(true);
      log_->SetTickFlag(true);
    }
  }
  CallTraceScope(const CallTraceScope&) = delete;
  CallTraceScope& operator=(const CallTraceScope&) = delete;

 private:
  CLogClient* log_;
};

}  // namespace

// The module reports its call as "+WORG:", "+WCNT" and "+WEND:" lines and
// in its call list; when it says nothing the list is asked.
int GSMInfo_WavecomCDMA::DialAndWait(CallEventCallback cb, void* user, std::string_view number, std::uint32_t) {
  {
    // Text left over from an earlier call is read away first, so an old "BUSY" is not taken for an
    // answer to this dial. The 64 reads keep a chattering module from holding the dial up for
    // ever.
    char stale[128];
    for (int read = 0; read < 64 && ReadResponse(stale, sizeof stale, true, false) != 0; ++read) {
    }
  }
  // The callback can stop the dial here with event 0 and again with event 1, which shows it the
  // number as it will be sent. Up to this point nothing has been dialled, so no hang-up follows
  // and events 6 and 4 are not given.
  if (cb == nullptr || cb(0, nullptr, user) == 0) return 0;
  const std::string normal = DialNumber(number);
  if (normal.empty() || cb(1, normal.c_str(), user) == 0) return 0;
  if (Send("D" + normal + ";", true) == 0) return 0;
  plat::Sleep(4000);
  // The result of the whole dial: 0 nothing decided, 2 an error, 3 set up, 4 ended according to
  // the call list, 5 busy. It keeps the last value assigned, so a call that was set up and then
  // ended is 4.
  int last = 0;
  {
    CallTraceScope trace(transport());
    ReadTimeoutScope poll(*this, kCallPollReadMs);
    char chunk[128];
    while (cb(0, nullptr, user) != 0) {
      // A read without text is the moment to ask the call list, as the module may not have
      // announced a change. The poll makes its own pause, so the loop does not spin.
      if (ReadResponse(chunk, sizeof chunk, true, false) == 0) {
        if (!PollCdmaCall(*this, cb, user, &normal, last)) break;
        continue;
      }
      const int result = CheckResult(chunk);
      // OK only confirms the command, hence event 1 again and not event 3. The call counts as set
      // up at "CONNECT" or "WCNT", and even then the loop goes on until the callback or an end of
      // the call stops it.
      if (result == 1) {
        if (cb(1, normal.c_str(), user) == 0) break;
      } else if ((result & 0xFFFF) == 2) {
        last = 2;
        (void)cb(2, nullptr, user);
        break;
      } else if (HoldsText(chunk, "BUSY")) {
        last = 5;
        (void)cb(5, nullptr, user);
        break;
      } else if (HoldsText(chunk, "CONNECT") || HoldsText(chunk, "WCNT")) {
        last = 3;
        if (cb(3, nullptr, user) == 0) break;
      } else if (HoldsText(chunk, "WORG:")) {
        if (cb(1, normal.c_str(), user) == 0) break;
      }
    }
    (void)cb(6, nullptr, user);
  }
  (void)Execute("H");
  (void)cb(4, nullptr, user);
  // By now "H" has been sent and event 4 given, however the loop ended, also after a call that was
  // set up. The block above is closed first, so the hang-up runs with the ordinary time-out and
  // not with the 500 ms of the polls.
  return last;
}

int GSMInfo_WavecomCDMA::WaitConnected(CallEventCallback cb, void* user, std::uint32_t) {
  if (cb == nullptr) return 0;
  // If the answer cannot be written, the callback learns of it by event 2 alone; there is no loop
  // to close, so events 6 and 4 are left out.
  if (Send("A\r", true) == 0) {
    (void)cb(2, nullptr, user);
    return 0;
  }
  int last = 0;
  {
    CallTraceScope trace(transport());
    ReadTimeoutScope poll(*this, kCallPollReadMs);
    char chunk[128];
    while (cb(0, nullptr, user) != 0) {
      if (ReadResponse(chunk, sizeof chunk, true, false) == 0) {
        // The null in place of a number tells the poll that this is no dial: state 2 gives no
        // event and an ended call leaves last as it is.
        if (!PollCdmaCall(*this, cb, user, nullptr, last)) break;
        continue;
      }
      const int result = CheckResult(chunk);
      if ((result & 0xFFFF) == 2) {
        last = 2;
        (void)cb(2, nullptr, user);
        break;
      }
      // Here a plain OK counts as set up, whereas DialAndWait takes it only as a sign that
      // dialling goes on. Errors are tested before, so a refusal cannot pass for a connection.
      if (result == 1 || HoldsText(chunk, "CONNECT") || HoldsText(chunk, "WCNT")) {
        last = 3;
        if (cb(3, nullptr, user) == 0) break;
      }
    }
    (void)cb(6, nullptr, user);
  }
  (void)Execute("H");
  (void)cb(4, nullptr, user);
  return last;
}

// Ringing while the module says "RING" or lists an incoming call (3); over
// at "+WEND:" or anything else.
int GSMInfo_WavecomCDMA::WaitIncoming(CallEventCallback cb, void* user) {
  if (cb == nullptr) return 0;
  for (;;) {
    // The list is asked once per round, and the same text is searched for "RING", since the module
    // may send it between the lines of its answer.
    if (Send("+CLCC", true) == 0) break;
    const std::string answer = CollectQuietly(*this, kModelChunkSize - 1);
    bool ringing = HoldsText(answer, "RING");
    if (!ringing && !HoldsText(answer, "+WEND:")) {
      const std::size_t at = atanswer::FindAfter(answer, "+CLCC:");
      if (at != atanswer::kNoMatch) {
        const std::vector<std::string> items = ItemsAfter(answer, at);
        // Comparing the optional with 3 is false when the item is missing or no number, so no
        // separate test is needed. The other two must merely be present, which rules out a line
        // cut short.
        ringing = modelanswers::NumberItem(items, 0) == 3 && modelanswers::NumberItem(items, 1) &&
                  modelanswers::NumberItem(items, 2);
      }
    }
    // The first round that finds no ringing ends the wait, so this has to be called while the
    // phone rings. The value returned below is the callback's own answer to event 4, not a channel
    // result.
    if (!ringing || cb(7, nullptr, user) == 0) break;
    plat::Sleep(kIncomingPollMs);
  }
  return cb(4, nullptr, user);
}

namespace {
// The call list read whole: the command once, the answer until complete.
int ReadCallList(CGSMInfo_Generic& gsm, std::string& text) {
  // A silent first read is reported like a command that was not written, with (100 << 16) + 2. The
  // callers test for exactly this value before they look for calls.
  if (gsm.Send("+CLCC", true) == 0) return CGSMInfo_Generic::kNotWritten;
  char chunk[kModelChunkSize];
  if (gsm.ReadResponse(chunk, sizeof chunk, false, false) == 0) return CGSMInfo_Generic::kNotWritten;
  text = chunk;
  for (int read = 0; read < 256 && text.size() < kCallListLimit; ++read) {
    // Both tests are needed: the part's own view of a complete list and a final result in the
    // text. After the first read the loop also ends on silence, and what was gathered is still
    // handed to the caller.
    if (gsm.IsCallListAnswerComplete(text) != 0 && gsm.CheckResult(text) != 0) break;
    if (gsm.ReadResponse(chunk, sizeof chunk, false, false) == 0) break;
    text += chunk;
  }
  return gsm.CheckResult(text);
}

// The number of the "+CLIP:" line nearest before `at`, else of the first
// one of the answer.
std::string ClipNumberFor(std::string_view text, std::size_t at) {
  // The walk keeps the latest number found before the call's position. With "+CLIP:" lines at 10
  // and 80 and the call at 50, the one at 10 is taken; with the call at 5, it is again the one at
  // 10, now as the first after it. Lines without a quoted number are passed over while the walk is
  // before the call. Without any number the text is empty.
  std::optional<std::string> number;
  for (std::size_t clip = atanswer::FindAfter(text, "+CLIP:"); clip != atanswer::kNoMatch;
       clip = atanswer::FindAfter(text, "+CLIP:", clip)) {
    if (clip > at && number) break;
    if (std::optional<std::string> found = ClipNumberAt(text, clip)) number = std::move(found);
    if (clip > at) break;
  }
  return number.value_or(std::string());
}
}  // namespace

int GSMInfo_WavecomCDMA::ListCalls(std::vector<CallRecord>* calls, int* count) {
  // The count starts at 0 here, while the vector is appended to and not cleared, so a caller that
  // reuses one must empty it.
  if (count != nullptr) *count = 0;
  std::string text;
  const int result = ReadCallList(*this, text);
  if (result == kNotWritten) return result;
  for (std::size_t at = atanswer::FindAfter(text, "+CLCC:"); at != atanswer::kNoMatch;
       at = atanswer::FindAfter(text, "+CLCC:", at)) {
    const std::vector<std::string> items = ItemsAfter(text, at);
    const std::optional<int> first = modelanswers::NumberItem(items, 0);
    const std::optional<int> mode = modelanswers::NumberItem(items, 1);
    // A line without its three numbers is skipped and the search goes on with the next.
    if (!first || !mode || !modelanswers::NumberItem(items, 2)) continue;
    CallRecord call;
    // The module's own states are put into those of the standard call list: 3 becomes an incoming
    // call (direction 1, state 4), 2 dialling (2), 1 active (0), and the rest 6. Mode 9 becomes
    // voice, 0. So "+CLCC: 3,9,0" is recorded as direction 1, state 4, mode 0.
    call.direction = *first == 3 ? 1 : 0;
    call.state = *first == 3 ? 4 : *first == 2 ? 2 : *first == 1 ? 0 : 6;
    call.mode = *mode == 9 ? 0 : *mode;
    call.number = ClipNumberFor(text, at);
    if (calls != nullptr) calls->push_back(call);
    if (count != nullptr) ++*count;
  }
  return result;
}

int GSMInfo_WavecomCDMA::ParseCallerIdLine(std::string_view given, std::string* out) {
  // The given text may stop in the middle of the line, so it is copied and extended from the
  // channel. The lambda holds the copy by reference and sees each addition.
  std::string text(given);
  const auto whole = [&text] {
    const std::size_t at = atanswer::FindAfter(text, "+CLIP:");
    return at != atanswer::kNoMatch && text.find("\r\n", at) != std::string::npos;
  };
  char chunk[kModelChunkSize];
  // The line counts as whole only with its line end, otherwise a number cut between two reads
  // would be taken as complete. At most 16 further reads are made, none if the text was whole from
  // the start.
  for (int read = 0; read < 16 && !whole(); ++read) {
    if (ReadResponse(chunk, sizeof chunk, false, false) == 0) break;
    text += chunk;
  }
  const std::size_t at = atanswer::FindAfter(text, "+CLIP:");
  if (at == atanswer::kNoMatch) return 0;
  const std::optional<std::string> number = ClipNumberAt(text, at);
  // A line whose number is missing or unquoted still gives 1, with an empty text: there was a
  // caller, but no number. Without any "+CLIP:" line the result is 0 and the caller's string is
  // not touched.
  if (out != nullptr) *out = number.value_or(std::string());
  return 1;
}

// Caller identity on; a module whose applications are up but whose SIM
// phone book cannot be opened is restarted without them.
int GSMInfo_WavecomCDMA::InitCallSupport() {
  // The result is 1 only when the module was restarted; the ordinary way through, with nothing to
  // repair, ends in one of the zeros below.
  if (Send("+CLIP=1", true) == 0) return 0;
  std::vector<char> answer(kModelValueSize);
  (void)ReadResponse(answer.data(), kModelValueSize, true, true);  // its OK is not the next command's
  std::string value;
  if (ProbeCommand(*this, "+WAIP?", &value) != 1 || value.find('1') == std::string::npos) return 0;
  // A phone book that opens shows that the SIM is reachable, and nothing needs changing. Otherwise
  // the applications are switched off first, and only if the module accepts that is it restarted.
  if (SelectSimPhoneBook(*this) == 1 || Execute("+WAIP=0") != 1) return 0;
  if (Send("+CFUN=1", true) == 0) return 0;
  // As after a PIN, up to ten reads wait for the restart report, so the next command meets a
  // module that is up again. The wait is bounded, and its running out does not change the result.
  for (int read = 0; read < 10; ++read) {
    if (read != 0) plat::Sleep(gsmmodels::kProbePauseMs);
    if (ReadResponse(answer.data(), kModelValueSize, true, false) != 0 && HoldsRestartReport(answer.data())) break;
  }
  return 1;
}

// The M03 answers in at most 40 passes; every line read is reported first.
int GSMInfo_MARVO_M03::WaitConnected(CallEventCallback cb, void* user, std::uint32_t flags) {
  if (cb == nullptr || Send("A\r", true) == 0) return 0;
  int last = 0;
  {
    CallTraceScope trace(transport());
    ReadTimeoutScope poll(*this, kCallPollReadMs);
    char chunk[128];
    // The pass limit ends the wait even if the callback never asks to stop.
    for (int pass = 0; pass < 40 && cb(0, nullptr, user) != 0; ++pass) {
      if (ReadResponse(chunk, sizeof chunk, true, false) == 0) {
        plat::Sleep(gsmmodels::kProbePauseMs);
        ++pass;
        continue;
      }
      // The line is reported as event 3 before its content is known, so this event does not prove
      // a connection here. A "CONNECT" or "COLP" line gives it a second time below.
      if (cb(3, nullptr, user) == 0) break;
      const bool connect = HoldsText(chunk, "CONNECT");
      if (HoldsText(chunk, "COLP") || connect) {
        last = 1;
        // The key command needs three things: the word "CONNECT", bit 0 of the flags and a part
        // that has such a command. A "COLP" line alone does not send it.
        if (connect && (flags & 1u) != 0 && !GetSendKeyCommand().empty()) (void)Execute(GetSendKeyCommand());
        if (cb(3, nullptr, user) == 0) break;
        continue;
      }
      const int result = CheckResult(chunk);
      if ((result & 0xFFFF) == 2) {
        last = 2;
        (void)cb(2, nullptr, user);
        break;
      }
      // The callback gets event 4 here and once more after the hang-up, so it must bear the end of
      // the call being told twice.
      if (HoldsText(chunk, "NO CARRIER")) {
        last = 4;
        (void)cb(4, nullptr, user);
        break;
      }
      if (HoldsText(chunk, "BUSY")) {
        last = 5;
        (void)cb(5, nullptr, user);
        break;
      }
    }
    (void)cb(6, nullptr, user);
  }
  (void)HangUp(false);
  (void)cb(4, nullptr, user);
  // The part's own HangUp has run with its 5 second time-out, after the 500 ms of the polls were
  // put back. It is sent on each way out of the loop, also when the callback stopped it.
  return last;
}

// The card lists the caller's number on its "+CLIP:" line.
int CGSMInfo_NOKIA12EDGE::ListCalls(std::vector<CallRecord>* calls, int* count) {
  if (count != nullptr) *count = 0;
  std::string text;
  const int result = ReadCallList(*this, text);
  if (result == kNotWritten) return result;
  for (const std::string& line : gsminfo::AnswerLinesAfter(text, "+CLCC:")) {
    // The call itself is read as the standard line; a line that cannot be read is left out of both
    // the list and the count.
    std::optional<CallRecord> call = gsminfo::CallOf(line);
    if (!call) continue;
    // The number from the "+CLIP:" line replaces whatever the call line held. When the answer has
    // no such line, the number ends up empty.
    call->number = ClipNumberFor(text, text.find(line));
    if (calls != nullptr) calls->push_back(*call);
    if (count != nullptr) ++*count;
  }
  return result;
}

}  // namespace nuvgprs
