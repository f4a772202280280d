/*
 * Finds a speed at which the device answers and then asks it who it is. Synchronising runs up to
 * three phases, each more forceful than the one before, and stops at the first OK; the port's
 * settings are saved before and put back after, except for a speed that worked. Identification
 * asks the general modem commands first and the phone commands last, so that the phone's non-empty
 * answers replace the earlier ones. Steps that need a serial port are skipped on other transports,
 * where SerialTransport gives null.
 */
#include "phonemanager/access/channel/ATModemChannel.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "phonemanager/access/channel/ChannelSyntaxScope.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/clock/Clock.h"
#include "platform/serial/SerialTypes.h"

namespace dravinsel {
namespace {

// Bounds a whole answer, not one line: ExecuteCollect reads into this buffer and leaves the packed
// lines in it.
constexpr std::uint32_t kIdentityBufferSize = 256;

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// An identity answer's value: behind its information prefix ("+CGMI: ",
// "Manufacturer: "), but a colon inside a value such as a build time
// ("V 5.10 12:30") is kept.
std::string_view IdentityValue(std::string_view line) {
  const std::size_t colon = line.find(':');
  // A digit before the first colon marks a time, so "V 5.10 12:30" stays whole while "+CGMI: X"
  // gives "X". The test for position 0 keeps the index from going below the line's start.
  if (colon != std::string_view::npos && (colon == 0 || !std::isdigit(static_cast<unsigned char>(line[colon - 1]))))
    line.remove_prefix(colon + 1);
  return TrimBlanks(line);
}

// Stores a non-empty value, cut to its field; an empty one leaves the field.
bool Store(std::string_view value, std::string* out, std::size_t width) {
  // The width counts a closing zero, so a width of 16 stores at most 15 characters; it must be at
  // least 1.
  if (value.empty()) return false;
  *out = std::string(value.substr(0, width - 1));
  return true;
}


// Changes the read time-out, and the speed when one is given, within the current settings, so that
// the other settings stay as they are.
void ApplyTimeout(CSerialChannel* serial, std::uint16_t readTimeout, std::optional<std::uint32_t> speed) {
  CSerialChannel::Settings settings = serial->settings();
  settings.readTimeout = readTimeout;
  if (speed) settings.dteSpeed = *speed;
  serial->SetSettings(settings);
  serial->ApplySettings();
}

}  // namespace

CSerialChannel* CATModemChannel::SerialTransport() const {
  IPortChannel* port = transport();
  if (port == nullptr || port->IsSerial() == 0) return nullptr;
  return dynamic_cast<CSerialChannel*>(port);
}

void CATModemChannel::Purge(CSerialChannel* serial) {
  if (serial != nullptr) serial->PurgeComm(plat::purge::kAll);
}

int CATModemChannel::SetEcho(bool on) { return Execute(on ? "E1" : "E0", true); }

int CATModemChannel::Synchronise(bool keepSpeed) {
  // The 57600 is the speed LastPhase sets; with both flags off, flow control is left alone and no
  // pause follows a success.
  return RunSynchronise(keepSpeed, SyncPlan{kModemSpeeds, 57600, false, false});
}

int CATModemChannel::RunSynchronise(bool keepSpeed, const SyncPlan& plan) {
  ChannelSyntaxScope syntax(*this);
  CSerialChannel* serial = SerialTransport();
  // Taken before the phases, because each of them changes the read time-out and, without
  // keepSpeed, the speed.
  const CSerialChannel::Settings saved = serial != nullptr ? serial->settings() : CSerialChannel::Settings{};

  bool answered = false;
  if (serial != nullptr) {
    syntax.Resends(1);
    answered = QuickPhase(serial, keepSpeed, plan);
    if (!answered && serial->IsOpen()) {
      syntax.Resends(2);
      answered = ProbePhase(serial, keepSpeed, plan);
    }
  }
  if (!answered) {
    syntax.Resends(2);
    answered = LastPhase(serial, keepSpeed, plan);
  }

  if (serial != nullptr) {
    CSerialChannel::Settings restore = saved;
    if (answered) {
      // A search that began at 115200 and was answered at 19200 ends at 19200 with the old
      // time-out; without an answer 115200 comes back too. The settling pause comes before the
      // purge, so that late bytes are thrown away with the rest.
      restore.dteSpeed = serial->GetSpeed();
      if (plan.settleAfterSuccess) plat::Sleep(kSettleMs);
    }
    Purge(serial);
    if (plan.flowControl) serial->SetFlowControl(CSerialPort::kFlowHard, true, true);
    serial->SetSettings(restore);
    serial->ApplySettings();
  }
  return answered ? 1 : 0;
}

// Needs a serial port that is not null. With keepSpeed there is a single try at the present speed.
bool CATModemChannel::QuickPhase(CSerialChannel* serial, bool keepSpeed, const SyncPlan& plan) {
  if (plan.flowControl) {
    // Flow control is off for the search; RunSynchronise sets the hardware kind at the end, also
    // when nothing answered.
    serial->SetFlowControl(CSerialPort::kFlowSoft, true, true);
    serial->SetFlowControl(CSerialPort::kFlowNone, true, true);
  }
  (void)serial->SetReadTimeout(kQuickReadTimeoutMs);
  for (const std::uint32_t speed : plan.speeds) {
    if (!serial->IsOpen()) return false;
    Purge(serial);
    if (!keepSpeed) (void)serial->SetSpeed(speed);
    // An empty command is framed to a bare "AT" line, which asks for an OK and changes nothing.
    if (Execute("", true) == 1) return true;
    if (keepSpeed) return false;
  }
  return false;
}

bool CATModemChannel::WriteSlowAT() {
  // Typed one character at a time, as a person would, for devices whose
  // speed detection needs the gaps.
  static constexpr std::string_view kKeys[] = {"\r", "A", "T", "\r"};
  // The first CR ends anything half typed, so that "AT" starts a new line. Pauses lie between the
  // keys only, three for the four of them.
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    if (i != 0) plat::Sleep(kProbeCharGapMs);
    if (WriteTyped(kKeys[i]) == 0) return false;
  }
  return true;
}

bool CATModemChannel::ProbePhase(CSerialChannel* serial, bool keepSpeed, const SyncPlan& plan) {
  for (const std::uint32_t speed : plan.speeds) {
    if (!serial->IsOpen()) return false;
    Purge(serial);
    ApplyTimeout(serial, kProbeReadTimeoutMs, keepSpeed ? std::nullopt : std::optional<std::uint32_t>(speed));
    if (WriteSlowAT()) {
      char answer[128];
      // The echo may stay in the answer, since CheckResult judges by the last line.
      if (ReadResponse(answer, sizeof answer, false, true) && CheckResult(answer) == 1) return true;
    }
    // The reset gets its own time-out at the speed just probed.
    ApplyTimeout(serial, kSlowReadTimeoutMs, std::nullopt);
    if (Execute("Z", true) == 1) return true;
    if (keepSpeed) return false;
  }
  return false;
}

bool CATModemChannel::LastPhase(CSerialChannel* serial, bool keepSpeed, const SyncPlan& plan) {
  // This phase also runs without a serial port, so the transport itself is tested here.
  if (transport() == nullptr || !transport()->IsOpen()) return false;
  if (serial != nullptr) {
    ApplyTimeout(serial, kSlowReadTimeoutMs,
                 keepSpeed ? std::nullopt : std::optional<std::uint32_t>(plan.lastPhaseSpeed));
    Purge(serial);
  }
  // The line brings its own CRs and goes out unframed; the reset is sent only when it gave no OK.
  if (Execute("\rAT\r", false) == 1 || Execute("Z", true) == 1) return true;
  if (!transport()->IsOpen()) return false;
  if (serial != nullptr) {
    // A device in data mode: the escape sequence, then a DTR drop for one
    // that ignores it.
    (void)WriteTyped("+++");
    (void)WriteTyped("\r");
    serial->SetDTR(false);
    plat::Sleep(kDtrDropMs);
    serial->SetDTR(true);
    Purge(serial);
  }
  // Hanging up must succeed before the reset is tried.
  if (Execute("H0", true) == 1 && Execute("Z", true) == 1) return true;
  if (serial != nullptr) {
    Purge(serial);
    ApplyTimeout(serial, kProbeReadTimeoutMs, std::nullopt);
  }
  (void)Execute("Q0V1", true);
  // Q0 switches result codes on and V1 makes them words, without which no "OK" text could be
  // recognised. That command's own result is ignored; this plain AT decides.
  return Execute("", true) == 1;
}

std::uint32_t CATModemChannel::FaxClassFlags(std::string_view value) {
  std::uint32_t flags = 0;
  const auto byNumber = [&flags](std::int32_t n) {
    switch (n) {
      case 0: flags |= DeviceIdentity::kFaxClass0; break;
      case 1: flags |= DeviceIdentity::kFaxClass1; break;
      case 2: flags |= DeviceIdentity::kFaxClass2; break;
      case 10: flags |= DeviceIdentity::kFaxClass10; break;
      case 20: flags |= DeviceIdentity::kFaxClass20; break;
      default: break;
    }
  };
  for (const ResponseListItem& item : ParseList(value)) {
    if (item.type == ResponseListItem::kNumber) {
      byNumber(item.number());
    } else if (item.type == ResponseListItem::kRange) {
      // Clipped to 0 to 2, so "0-2" sets three flags and a huge range costs no more than three
      // rounds.
      for (std::int32_t n = std::max(item.low, 0); n <= std::min(item.high, 2); ++n) byNumber(n);
    } else if (item.type == ResponseListItem::kText) {
      const std::string text = Unquote(std::string_view(item.text));
      // The texts "1.0" and "2.0" set the same flags as the numbers 10 and 20.
      if (text == "1.0") byNumber(10);
      if (text == "2.0") byNumber(20);
    }
  }
  return flags;
}

// Unlike QueryIdentity, keeps any information prefix in the value and does not fall back to
// QueryLine. On false the field is unchanged.
bool CATModemChannel::CollectFirstLine(std::string_view command, std::string* out, std::size_t width) {
  char buffer[kIdentityBufferSize];
  if (ExecuteCollect(command, buffer, sizeof buffer, true) != 1) return false;
  const std::vector<std::string> lines = Lines(buffer, sizeof buffer);
  if (lines.empty()) return false;
  return Store(TrimBlanks(lines.front()), out, width);
}

bool CATModemChannel::QueryIdentity(std::string_view command, std::string* out, std::size_t width,
                                    std::optional<std::string>* answer) {
  char buffer[kIdentityBufferSize];
  int result = ExecuteCollect(command, buffer, sizeof buffer, true);
  // Only silence or an answer without a final result is asked again; an ERROR ends the query.
  if (result == 0) result = QueryLine(command, buffer, sizeof buffer, true);
  if (result != 1) return false;
  // A first line too long for the buffer is left out whole, never cut: only
  // a non-empty value is the answer a value query would have given.
  if (answer != nullptr) {
    std::string value = atresponse::StripValue(buffer);
    if (!value.empty()) *answer = std::move(value);
  }
  // Answered: the device speaks the identity commands, even when this one
  // has nothing to say (an empty serial number), and is identified by it.
  const std::vector<std::string> lines = Lines(buffer, sizeof buffer);
  // An empty value leaves what an earlier command stored, such as the manufacturer from +GMI.
  if (!lines.empty()) (void)Store(IdentityValue(lines.front()), out, width);
  return true;
}

// The four queries are independent: one that is answered is enough to mark the device as
// identified.
void CATModemChannel::QueryPhoneIdentity(DeviceIdentity* id) {
  DeviceIdentity::Answers& answers = id->answers;
  if (QueryIdentity("+CGMI", &id->manufacturer, DeviceIdentity::kManufacturerSize, &answers.manufacturer))
    id->identified = 1;
  if (QueryIdentity("+CGMM", &id->model, DeviceIdentity::kModelSize, &answers.model)) id->identified = 1;
  if (QueryIdentity("+CGMR", &id->revision, DeviceIdentity::kRevisionSize, &answers.revision)) id->identified = 1;
  if (QueryIdentity("+CGSN", &id->serialNumber, DeviceIdentity::kSerialSize, &answers.serialNumber))
    id->identified = 1;
}

int CATModemChannel::Identify(DeviceIdentity* identity) {
  if (identity == nullptr) return 0;
  identity->Clear();
  (void)Execute("E0", true);
  DeviceIdentity& id = *identity;
  (void)CollectFirstLine("+GMI", &id.manufacturer, DeviceIdentity::kManufacturerSize);
  (void)CollectFirstLine("+GMM", &id.model, DeviceIdentity::kModelSize);
  (void)CollectFirstLine("+GMR", &id.revision, DeviceIdentity::kRevisionSize);
  (void)CollectFirstLine("+GSN", &id.serialNumber, DeviceIdentity::kSerialSize);
  (void)CollectFirstLine("+GCI", &id.countryCode, DeviceIdentity::kCountrySize);
  (void)CollectFirstLine("+GCAP", &id.capabilities, DeviceIdentity::kCapabilitiesSize);
  char fax[kIdentityBufferSize];
  if (QueryValue("+FCLASS=?", fax, sizeof fax) == 1) id.faxClasses = FaxClassFlags(fax);
  QueryPhoneIdentity(&id);
  // Values from the +G commands alone do not count: the result is 1 only after an answered phone
  // query or a known fax class.
  return (id.identified != 0 || id.faxClasses != 0) ? 1 : 0;
}

int CATModemChannel::IdentifyFlowSafe(DeviceIdentity* identity) {
  CSerialChannel* serial = SerialTransport();
  if (serial == nullptr) return 0;
  // With flow control off, the queries do not wait for handshake signals the device may not give.
  // Afterwards the hardware kind is set whatever the result, not the mode that was in force
  // before.
  serial->SetFlowControl(CSerialPort::kFlowSoft, true, true);
  serial->SetFlowControl(CSerialPort::kFlowNone, true, true);
  const int result = Identify(identity);
  serial->SetFlowControl(CSerialPort::kFlowHard, true, true);
  return result;
}

}  // namespace dravinsel
