/*
 * Finds the speed and state in which a silent device answers AT commands, then asks it who it is.
 * Synchronise runs up to three stages, each slower and more forceful than the last, and stops at
 * the first that gets a good result. The stages share the channel's syntax block and the serial
 * settings, changing both as they go, so on a serial channel Synchronise saves them first and
 * restores them last. Identify relies on a device that already answers, and a derived class can
 * add to its result through OnIdentified.
 */
#include "connect/device/ATPhoneChannel.h"

#include <optional>

#include "connect/device/SerialChannel.h"
#include "platform/clock/Clock.h"
#include "platform/serial/SerialTypes.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kIdentityBufferSize = 256;

// Puts a read time-out (and a speed) into the channel's settings and applies them.
void Apply(CSerialChannel* serial, std::uint16_t readTimeout, std::optional<std::uint32_t> speed = std::nullopt) {
  // Works on a copy of the current settings, so every field other than the time-out and the speed
  // goes back unchanged. Without a speed, dteSpeed keeps the value it has.
  CSerialChannel::Settings settings = serial->settings();
  settings.readTimeout = readTimeout;
  if (speed) settings.dteSpeed = *speed;
  serial->SetSettings(settings);
  serial->ApplySettings();
}

void Purge(CSerialChannel* serial) {
  if (serial != nullptr) serial->PurgeComm(plat::purge::kAll);
}

// The size counts a terminator, so at most size - 1 characters are kept: a size of 32 keeps 31. It
// must not be 0, since the subtraction would wrap round and nothing would be cut.
void Store(std::string_view value, std::string* field, std::size_t size) {
  *field = std::string(value.substr(0, size - 1));
}

}  // namespace

CATPhoneChannel::CATPhoneChannel(IPortChannel* transport) : CATChannel(transport) {}

int CATPhoneChannel::CheckResult(std::string_view answer) {
  return atanswer::CheckPhoneResult(answer, Texts(), errorPrefix_);
}

std::string& CATPhoneChannel::NormaliseDialString(std::string& number) {
  number = atanswer::NormalisePhoneDialString(number);
  return number;
}

// Only the low half of a code would name a text, and no device error
// number has one in this program.
int CATPhoneChannel::MapErrorCode(int) { return -1; }

int CATPhoneChannel::SetEcho(bool on) { return Execute(on ? "E1" : "E0", true); }

std::string& CATPhoneChannel::KeepDialChars(std::string& number) {
  number = atanswer::KeepDialChars(number);
  return number;
}

int CATPhoneChannel::IsInternational(std::string_view number) { return atanswer::IsInternational(number) ? 1 : 0; }

int CATPhoneChannel::IsNationalMobile(std::string& number) {
  // The test has to see the number as the caller gave it, because the lines below overwrite that
  // string without the hide-identity prefix.
  const bool mobile = atanswer::IsNationalMobile(number);
  // The caller's number ends up in the form the test was made on.
  std::string_view rest = number;
  const bool hidden = atanswer::StartsWithNoCase(rest, atanswer::kHideIdentity);
  if (hidden) rest.remove_prefix(atanswer::kHideIdentity.size());
  number = atanswer::NormalisePhoneDialString(rest);
  return mobile ? 1 : 0;
}

void CATPhoneChannel::OnIdentified(DeviceIdentity*) {}

CSerialChannel* CATPhoneChannel::SerialTransport() const {
  IPortChannel* port = transport();
  if (port == nullptr || port->IsSerial() == 0) return nullptr;
  return dynamic_cast<CSerialChannel*>(port);
}

bool CATPhoneChannel::CanChangeSpeed() const { return transport() != nullptr && transport()->CanChangeSpeed() != 0; }

void CATPhoneChannel::Resends(std::uint16_t count) {
  ATSyntax working = GetSyntax();
  working.resendCount = count;
  SetSyntax(working);
}

// --- synchronisation -----------------------------------------------------------

int CATPhoneChannel::Synchronise(bool keepSpeed) {
  // Both copies are taken before any stage runs, since each stage changes the resend count, and on
  // a serial channel the time-out and possibly the speed too.
  const ATSyntax savedSyntax = GetSyntax();
  CSerialChannel* serial = SerialTransport();
  const CSerialChannel::Settings savedSettings = serial != nullptr ? serial->settings() : CSerialChannel::Settings{};

  bool answered = false;
  bool speedsUsable = true;
  if (serial != nullptr) {
    answered = QuickProbe(serial, keepSpeed);
    // Asked again after the probe because the probe also gives false when the port goes away, and
    // typing at such a port would be pointless.
    speedsUsable = CanChangeSpeed();
    if (!answered && speedsUsable) answered = TypedWakeUp(serial, keepSpeed);
  }
  if (!answered) {
    Resends(2);
    if (CanChangeSpeed()) answered = FinalAttempts(serial, keepSpeed);
  }

  if (serial != nullptr) {
    SetSyntax(savedSyntax);
    CSerialChannel::Settings restore = savedSettings;
    if (answered) {
      plat::Sleep(kSettleMs);
      // The saved settings still hold the speed from before the search. Without this line a device
      // found at 19200 would lose contact as soon as they were applied. When nothing answered, the
      // old speed goes back.
      restore.dteSpeed = serial->GetDTESpeed();
    }
    Purge(serial);
    serial->SetFlowControl(CSerialPort::kFlowHard, true, true);
    serial->SetSettings(restore);
    serial->ApplySettings();
  }
  return answered ? 1 : 0;
}

bool CATPhoneChannel::QuickProbe(CSerialChannel* serial, bool keepSpeed) {
  Resends(1);
  serial->SetFlowControl(CSerialPort::kFlowSoft, true, true);
  serial->SetFlowControl(CSerialPort::kFlowNone, true, true);
  Apply(serial, kQuickReadTimeoutMs);
  // With keepSpeed the body runs once and the table value is not used. Otherwise a device that
  // answers only at 19200 fails at 115200 and 57600 and is found on the third round.
  for (const std::uint32_t speed : kSpeeds) {
    if (!CanChangeSpeed()) return false;
    Purge(serial);
    if (!keepSpeed) (void)serial->SetSpeed(speed);
    if (Execute("", true) == 1) return true;
    if (keepSpeed) return false;
  }
  return false;
}

bool CATPhoneChannel::TypeAT() {
  // One key at a time, as a person types, for devices whose speed detection
  // needs the gaps.
  static constexpr std::string_view kKeys[] = {"\r", "A", "T", "\r"};
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    // No pause before the first key, so the four keys take at least 150 ms.
    if (i != 0) plat::Sleep(kTypedKeyGapMs);
    if (Send(kKeys[i], false) == 0) return false;
  }
  return true;
}

bool CATPhoneChannel::TypedWakeUp(CSerialChannel* serial, bool keepSpeed) {
  Resends(2);
  for (const std::uint32_t speed : kSpeeds) {
    if (!CanChangeSpeed()) return false;
    Purge(serial);
    Apply(serial, kTypedReadTimeoutMs, keepSpeed ? std::nullopt : std::optional<std::uint32_t>(speed));
    if (TypeAT()) {
      char answer[128];
      // The buffer is judged only after a successful read, as it holds nothing defined before
      // that.
      if (ReadResponse(answer, sizeof answer, false, true) && CheckResult(answer) == 1) return true;
    }
    // Passes no speed, so the reset goes out at the speed the keys were typed at, with more time
    // for its answer.
    Apply(serial, kSlowReadTimeoutMs);
    if (Execute("Z", true) == 1) return true;
    if (keepSpeed) return false;
  }
  return false;
}

bool CATPhoneChannel::FinalAttempts(CSerialChannel* serial, bool keepSpeed) {
  if (serial != nullptr) {
    Apply(serial, kSlowReadTimeoutMs, keepSpeed ? serial->settings().dteSpeed : kLastStepSpeed);
    Purge(serial);
  }
  if (Execute("\rAT\r", false) == 1 || Execute("Z", true) == 1) return true;
  if (!CanChangeSpeed()) return false;
  if (serial != nullptr) {
    // A device in data mode: the escape sequence, then a DTR drop for one
    // that ignores it.
    (void)Send("+++", false);
    (void)Send("\r", false);
    serial->SetDTR(false);
    plat::Sleep(kDtrDropMs);
    serial->SetDTR(true);
    Purge(serial);
  }
  // Both must succeed. A hang-up that works but a reset that fails still leads on to the last try
  // below.
  if (Execute("H0", true) == 1 && Execute("Z", true) == 1) return true;
  if (serial != nullptr) {
    Purge(serial);
    Apply(serial, kTypedReadTimeoutMs);
  }
  (void)Execute("Q0V1", true);
  // The result of the command above is dropped; this plain AT alone decides the stage.
  return Execute("", true) == 1;
}

// --- identification ------------------------------------------------------------

std::uint32_t CATPhoneChannel::FaxClassFlags(std::string_view value) {
  // Flags are only ever added, so repeated items do no harm. A number item counts by its first
  // value, and one other than 0, 1 or 2 adds nothing.
  std::uint32_t flags = 0;
  for (const ParsedItem& item : ParseList(value)) {
    if (item.type == ParsedItem::kNumber) {
      if (item.first == 0) flags |= DeviceIdentity::kFaxClass0;
      if (item.first == 1) flags |= DeviceIdentity::kFaxClass1;
      if (item.first == 2) flags |= DeviceIdentity::kFaxClass2;
    } else if (item.type == ParsedItem::kText) {
      const std::string_view text = item.text;
      const auto holds = [text](std::string_view part) { return text.find(part) != std::string_view::npos; };
      if (holds("0")) flags |= DeviceIdentity::kFaxClass0;
      if (holds("1")) flags |= DeviceIdentity::kFaxClass1;
      if (holds("2")) flags |= DeviceIdentity::kFaxClass2;
      if (holds("1.0") || holds("10")) flags |= DeviceIdentity::kFaxClass10;
      if (holds("2.0") || holds("20")) flags |= DeviceIdentity::kFaxClass20;
    }
  }
  return flags;
}

int CATPhoneChannel::Identify(DeviceIdentity* identity) {
  if (identity == nullptr) return 0;
  DeviceIdentity& id = *identity;
  id.Clear();
  (void)Execute("E0", true);
  char value[kIdentityBufferSize];
  if (QueryValue("+FCLASS=?", value, sizeof value) == 1) id.faxClasses = FaxClassFlags(value);
  const struct {
    std::string_view command;
    std::string* field;
    std::size_t size;
  } queries[] = {
      {"+CGMI", &id.manufacturer, DeviceIdentity::kManufacturerSize},
      {"+CGMM", &id.model, DeviceIdentity::kModelSize},
      {"+CGMR", &id.revision, DeviceIdentity::kRevisionSize},
      {"+CGSN", &id.serialNumber, DeviceIdentity::kSerialSize},
  };
  for (const auto& query : queries) {
    // A failed query leaves its field as Clear left it and the next is still asked, so one answer
    // out of four is enough for found to be 1. The fax class answer does not count towards it.
    if (QueryValue(query.command, value, sizeof value) != 1) continue;
    Store(value, query.field, query.size);
    id.found = 1;
  }
  // Runs even when no query succeeded, and before found is read for the return, so an override can
  // still change the result.
  OnIdentified(identity);
  return id.found;
}

int CATPhoneChannel::IdentifyFlowSafe(DeviceIdentity* identity) {
  CSerialChannel* serial = SerialTransport();
  if (serial == nullptr) return 0;
  serial->SetFlowControl(CSerialPort::kFlowSoft, true, true);
  serial->SetFlowControl(CSerialPort::kFlowNone, true, true);
  const int found = Identify(identity);
  // Hardware flow control is set whatever Identify returned, and whatever mode was in use before
  // the call.
  serial->SetFlowControl(CSerialPort::kFlowHard, true, true);
  return found;
}

}  // namespace nuvgprs
