/*
 * Turns packet-data settings into AT commands, sends them, and works out which device answers on
 * the channel. Context, QoS and bearer settings come in pairs: a Format method builds the command
 * text, and the matching Set method executes it and gives 1 only on success. Identification fills
 * the caller's DeviceInfo: IdentifyDevice clears it, asks the standard queries and lets
 * CheckCardPort correct the names, while IdentifyDeviceV25 adds to the same record and so belongs
 * after it. The found flag in that record carries the verdict from step to step.
 */
#include "connect/device/GPRSInfoGeneric.h"

#include <string>
#include <vector>

#include "connect/device/CardIdentities.h"
#include "connect/device/DeviceStrings.h"
#include "connect/device/SerialChannel.h"
#include "platform/setup/UsbSerialMirror.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kValueSize = 1024;

// Only the code 1 means success; every other result becomes 0, so callers can store the flag
// directly.
int OkFlag(int result) { return result == 1 ? 1 : 0; }

// Keeps one place free: a field size of 64 leaves at most 63 characters. The size must be at least
// 1, since 0 would wrap around and cut nothing.
std::string Cut(std::string_view text, std::size_t fieldSize) { return std::string(text.substr(0, fieldSize - 1)); }

bool Holds(std::string_view text, std::string_view part) { return atanswer::FindAfter(text, part) != atanswer::kNoMatch; }

// A missing value becomes an empty string, which the context and R99 Set methods take as the sign
// to send nothing.
std::string& Assign(std::string& out, const std::optional<std::string>& text) {
  out = text.value_or(std::string());
  return out;
}

}  // namespace

GPRSInfo_Generic::GPRSInfo_Generic(IPortChannel* transport) : CATPhoneChannel(transport) {
  TraceInstantiation(transport, 'L', "GPRSInfo_Generic");
}

int GPRSInfo_Generic::IsPdpContextSupported() { return OkFlag(Execute("+CGDCONT=?")); }
int GPRSInfo_Generic::IsCdmaModem() { return OkFlag(Execute("+CAD?")); }
int GPRSInfo_Generic::IsR99QosSupported() { return OkFlag(Execute("+CGEQREQ=?")); }

int GPRSInfo_Generic::IsGprsAttached(int* result) {
  char value[128];
  const int code = QueryValue("+CGATT?", value, sizeof value);
  if (result != nullptr) *result = code;
  // The buffer is looked at only after code 1, as it is not initialised. A failed query and a
  // detached phone both give 0; a caller tells them apart by the code stored through result.
  return code == 1 && packetdata::IsAttachedValue(value) ? 1 : 0;
}

int GPRSInfo_Generic::GprsFlagA() { return 0; }
int GPRSInfo_Generic::GprsFlagB() { return 0; }
// Gives the raw result of Execute, not the 0 or 1 of the other Set methods.
int GPRSInfo_Generic::SetGprsAttach(int state) { return Execute("+CGATT=" + std::to_string(state)); }

std::string& GPRSInfo_Generic::FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn, int,
                                                int, const Address& address) {
  return Assign(out, packetdata::PdpContext(contextId, apn, address));
}

std::string& GPRSInfo_Generic::FormatPdpContextApn(std::string& out, std::uint16_t contextId, std::string_view apn) {
  return Assign(out, packetdata::PdpContextApn(contextId, apn));
}

int GPRSInfo_Generic::SetPdpContext(std::uint16_t contextId, std::string_view apn, int dataCompression,
                                    int headerCompression, const Address& address) {
  std::string command;
  // An empty text means that no command could be built from these arguments: the method gives 0
  // and the device sees nothing.
  if (FormatPdpContext(command, contextId, apn, dataCompression, headerCompression, address).empty()) return 0;
  return OkFlag(Execute(command));
}

std::string& GPRSInfo_Generic::FormatCommandSeparator(std::string& out) {
  out = ";";
  return out;
}

std::string& GPRSInfo_Generic::FormatQosR99Request(std::string& out, std::uint16_t contextId, const QosR99& qos) {
  return Assign(out, packetdata::QosR99Command("CGEQREQ", contextId, qos));
}

std::string& GPRSInfo_Generic::FormatQosR99Minimum(std::string& out, std::uint16_t contextId, const QosR99& qos) {
  return Assign(out, packetdata::QosR99Command("CGEQMIN", contextId, qos));
}

int GPRSInfo_Generic::SetQosR99Request(std::uint16_t contextId, const QosR99& qos) {
  std::string command;
  if (FormatQosR99Request(command, contextId, qos).empty()) return 0;
  return OkFlag(Execute(command));
}

int GPRSInfo_Generic::SetQosR99Minimum(std::uint16_t contextId, const QosR99& qos) {
  std::string command;
  if (FormatQosR99Minimum(command, contextId, qos).empty()) return 0;
  return OkFlag(Execute(command));
}

std::string& GPRSInfo_Generic::FormatQosR97Request(std::string& out, std::uint32_t contextId, const QosR97& qos) {
  out = packetdata::QosR97Command("CGQREQ", contextId, qos);
  return out;
}

std::string& GPRSInfo_Generic::FormatQosR97Minimum(std::string& out, std::uint32_t contextId, const QosR97& qos) {
  out = packetdata::QosR97Command("CGQMIN", contextId, qos);
  return out;
}

int GPRSInfo_Generic::SetQosR97Request(std::uint32_t contextId, const QosR97& qos) {
  std::string command;
  // The R97 formatter yields a text for any input, so there is no empty case to test before
  // sending, unlike the R99 methods.
  return OkFlag(Execute(FormatQosR97Request(command, contextId, qos)));
}

int GPRSInfo_Generic::SetQosR97Minimum(std::uint32_t contextId, const QosR97& qos) {
  std::string command;
  return OkFlag(Execute(FormatQosR97Minimum(command, contextId, qos)));
}

std::string& GPRSInfo_Generic::FormatGprsDialString(std::string& out, std::int32_t contextId) {
  out = packetdata::GprsDialString(contextId, GetDefaultContextId());
  return out;
}

std::string& GPRSInfo_Generic::FormatCdmaDialString(std::string& out) {
  out = "#777";
  return out;
}

std::uint32_t GPRSInfo_Generic::GetDataSpeed() { return 57600; }
int GPRSInfo_Generic::IsQosSupported() { return 1; }
int GPRSInfo_Generic::GetDefaultContextId() { return 1; }

std::string& GPRSInfo_Generic::FormatBearerService(std::string& out, int speed, int name, int connectionElement) {
  out = packetdata::BearerService(speed, name, connectionElement);
  return out;
}

int GPRSInfo_Generic::SetBearerService(int speed, int name, int connectionElement) {
  std::string command;
  return OkFlag(Execute(FormatBearerService(command, speed, name, connectionElement)));
}

std::string_view GPRSInfo_Generic::GetTapiModemName() { return {}; }
std::uint32_t GPRSInfo_Generic::GetPortReleaseDelay() { return 0; }

std::uint16_t GPRSInfo_Generic::GetSerialPortNumber() {
  const CSerialChannel* serial = SerialTransport();
  // 0 stands for a transport that is not a serial channel.
  return serial != nullptr ? serial->comNumber() : 0;
}

namespace {

// The member pointer lets one loop write each answer into a different field of the record, cut to
// that field's own size.
struct IdentityQuery {
  std::string_view command;
  std::string DeviceInfo::*field;
  std::size_t size;
};

// The four identity queries into the record; true when any answered OK.
bool QueryIdentity(CATChannel& channel, const IdentityQuery (&queries)[4], DeviceInfo& info) {
  bool answered = false;
  std::vector<char> value(kValueSize);
  for (const IdentityQuery& q : queries) {
    // A query that fails leaves its field as it was. This matters to IdentifyDeviceV25, which does
    // not clear the record first.
    if (channel.QueryValue(q.command, value.data(), kValueSize) != 1) continue;
    info.*q.field = Cut(value.data(), q.size);
    // An OK with an empty text counts as an answer too, so found can be 1 while the manufacturer
    // and the model are both empty.
    answered = true;
  }
  return answered;
}

}  // namespace

int GPRSInfo_Generic::IdentifyDevice(DeviceInfo* info) {
  if (info == nullptr) return 0;
  info->Clear();
  (void)Execute("E0");
  // Set before CheckCardPort runs, because a card rule may take it back to 0.
  if (QueryStandardIdentity(*info)) info->found = 1;
  info->packetData = static_cast<std::uint32_t>(IsPdpContextSupported());
  info->r99Qos = static_cast<std::uint32_t>(IsR99QosSupported());
  // The card rules read the keys of the card's driver: USB serial devices
  // plugged in here get them from sysfs first. A mirror that fails leaves the
  // keys as they were, which the rules read all the same.
  if (SerialTransport() != nullptr) (void)plat::MirrorUsbSerialDevices();
  (void)CheckCardPort(info);
  // Read from the record again, so that a card refused by the rules is reported as not found even
  // though it answered.
  return static_cast<int>(info->found);
}

bool GPRSInfo_Generic::QueryStandardIdentity(DeviceInfo& info) {
  static constexpr IdentityQuery kQueries[] = {
      {"+CGMI", &DeviceInfo::manufacturer, DeviceInfo::kManufacturerSize},
      {"+CGMM", &DeviceInfo::model, DeviceInfo::kModelSize},
      {"+CGMR", &DeviceInfo::revision, DeviceInfo::kRevisionSize},
      {"+CGSN", &DeviceInfo::serialNumber, DeviceInfo::kSerialSize},
  };
  return QueryIdentity(*this, kQueries, info);
}

int GPRSInfo_Generic::IdentifyDeviceV25(DeviceInfo* info) {
  if (info == nullptr) return 0;
  bool answered = false;
  // Asks again also when the device was found but named neither maker nor model. With found 1 and
  // a model held, the four queries are skipped and only the CDMA question is sent.
  if (info->found == 0 || (info->manufacturer.empty() && info->model.empty())) {
    static constexpr IdentityQuery kQueries[] = {
        {"+GMI", &DeviceInfo::manufacturer, DeviceInfo::kManufacturerSize},
        {"+GMM", &DeviceInfo::model, DeviceInfo::kModelSize},
        {"+GMR", &DeviceInfo::revision, DeviceInfo::kRevisionSize},
        {"+GSN", &DeviceInfo::serialNumber, DeviceInfo::kSerialSize},
    };
    answered = QueryIdentity(*this, kQueries, *info);
  }
  info->cdma = static_cast<std::uint32_t>(IsCdmaModem());
  // answered is also false when the queries were skipped, so found has to be 0 as well before the
  // device is given up.
  if (!answered && info->found == 0) return 0;
  // A device that answers only the V.25ter forms counts as identified only
  // when it is a CDMA modem.
  if (info->cdma == 1) info->found = 1;
  return static_cast<int>(info->found);
}

int GPRSInfo_Generic::IdentifyDeviceFlowSafe(DeviceInfo* info) {
  CSerialChannel* serial = SerialTransport();
  // Without a serial channel there is no flow control to change; the record is then left
  // untouched, not even cleared.
  if (serial == nullptr) return 0;
  serial->SetFlowControl(CSerialPort::kFlowSoft, true, true);
  serial->SetFlowControl(CSerialPort::kFlowNone, true, true);
  const int found = IdentifyDevice(info);
  // Hardware flow control is set whether or not the device was identified, and whatever the port
  // used before.
  serial->SetFlowControl(CSerialPort::kFlowHard, true, true);
  return found;
}

// Corrects the names in the record by rules that run in order, each one seeing what the earlier
// ones wrote. A rule that refuses the device sets found to 0 and ends the method at once, so the
// later rules do not run.
int GPRSInfo_Generic::CheckCardPort(DeviceInfo* info) {
  if (info == nullptr) return 0;
  DeviceInfo& d = *info;
  CSerialChannel* serial = SerialTransport();
  const bool tapiLine = serial != nullptr && serial->tapiLine() != 0;
  // The port a card was found on: its own COM number, or for cards used
  // through their Windows modem the COM port of that modem's line.
  const std::string ownPort = serial != nullptr ? "COM" + std::to_string(serial->comNumber()) : std::string();
  // On a port opened directly as COM5 both names are "COM5". On a TAPI line whose modem sits on
  // COM7 this one is "COM7", while ownPort still follows comNumber().
  const std::string modemPort =
      serial == nullptr ? std::string() : tapiLine ? "COM" + std::to_string(serial->tapiModemPort()) : ownPort;
  // Changes the two names only; revision, serial number and flags stay. The texts are copied here,
  // so a temporary string may be passed.
  const auto rewrite = [&d](std::string_view manufacturer, std::string_view model) {
    d.manufacturer = Cut(manufacturer, DeviceInfo::kManufacturerSize);
    d.model = Cut(model, DeviceInfo::kModelSize);
  };
  // One card id can stand for several keys; a single key that declares the port is enough.
  const auto pcCardDeclares = [](std::string_view cardId, const std::string& port) {
    for (const std::string& key : cards::PcCardKeys(cardId)) {
      if (cards::KeyDeclaresPort(key, "PORTNAME", port)) return true;
    }
    return false;
  };
  const auto anyDeclares = [](const auto& keys, const std::string& port) {
    for (std::string_view key : keys) {
      if (cards::KeyDeclaresPort(key, "PORTNAME", port)) return true;
    }
    return false;
  };

  // 1. The EDGE module in a PC card or a USB modem.
  if (serial != nullptr && Holds(d.manufacturer, cards::kModuleMaker) && Holds(d.model, cards::kEdgeModuleModel)) {
    if (pcCardDeclares(cards::kEdgeGenericCard, modemPort)) {
      rewrite(cards::kEdgeCardManufacturer, cards::kEdgePcCardModel);
      // The names are already rewritten here, so the caller can still tell which card was refused.
      if (!tapiLine) {
        d.found = 0;  // the card works only through its Windows modem
        return 0;
      }
    } else if (anyDeclares(cards::kEdgeUsbKeys, modemPort)) {
      rewrite(cards::kEdgeCardManufacturer, cards::kEdgeUsbModel);
    }
  }
  // 2. The GPRS module: Travik's card, or the module's own PC card.
  if (serial != nullptr && Holds(d.manufacturer, cards::kModuleMaker) && Holds(d.model, cards::kGprsModuleModel)) {
    bool travik = false;
    // Once one id has matched, the remaining keys are no longer read.
    for (std::string_view id : cards::kTravikCardIds) travik = travik || cards::KeyDeclaresPort(cards::TravikCardKey(id), "PORTNAME", ownPort);
    if (travik) {
      rewrite(cards::kTravikManufacturer, cards::kTravikModel);
    } else {
      // Reached when no Travik key declares the port: the module keeps its maker's name and its
      // model gains the PC card suffix, with no further key consulted.
      rewrite(cards::kModuleMaker, std::string(cards::kGprsModuleModel) + std::string(cards::kGprsModulePcCardSuffix));
    }
  }
  // 3. The terminal modules behind Dunmor's USB-serial converter.
  if (serial != nullptr && Holds(d.manufacturer, cards::kModuleMaker) &&
      (Holds(d.model, cards::kTerminalModuleModels[0]) || Holds(d.model, cards::kTerminalModuleModels[1]))) {
    for (const cards::PortKey& key : cards::kTerminalKeys) {
      // Each entry brings its own value name, where the other rules read "PORTNAME". The first
      // entry that declares the port decides.
      if (!cards::KeyDeclaresPort(key.path, key.value, ownPort)) continue;
      rewrite(cards::kDunmorManufacturer, cards::kDunmorModel);
      break;
    }
  }
  // 4. MARVO phones sold as WONU models, told by their serial numbers.
  std::vector<char> value(kValueSize);
  // The conditions run from left to right, so the serial number is asked only of this maker's
  // devices and the buffer is read only after an OK. It is asked afresh because the record keeps a
  // shortened copy.
  if (Holds(d.manufacturer, "MARVO") && QueryValue("+CGSN", value.data(), kValueSize) == 1 && value[0] != '\0') {
    const std::string_view model = cards::WonuModelForSerial(value.data());
    // A serial number that belongs to no known model gives an empty text, and the phone keeps its
    // own names.
    if (!model.empty()) rewrite(cards::kWonuManufacturer, model);
  }
  // 5. and 6. Modules of one maker, sold by others or as CDMA cards.
  if (Holds(d.manufacturer, "WAVECOM") || Holds(d.revision, "WISMOQ")) {
    if (QueryValue("+CGSN", value.data(), kValueSize) == 1 && value[0] != '\0') {
      if (Holds(value.data(), "01234567")) d.manufacturer = "COM ONE";
      // Tested independently of the line above: a serial number that held both digit groups would
      // end with this name.
      if (Holds(value.data(), "50025469")) d.manufacturer = "ITegno";
    }
    // A device renamed just above no longer matches and keeps its new name; for the others the
    // field is reduced to the bare name.
    if (Holds(d.manufacturer, "WAVECOM")) d.manufacturer = "WAVECOM";
    if (Holds(d.model, "Model 100") || Holds(d.revision, "WISMOQ")) {
      // Opened directly on its COM port the module is refused before any key is read. Without a
      // serial channel it is neither refused nor renamed.
      if (serial != nullptr && !tapiLine) {
        d.found = 0;
        return 0;
      }
      if (serial != nullptr) {
        bool pcCard = false;
        for (std::string_view id : cards::kCdmaCardIds) pcCard = pcCard || pcCardDeclares(id, modemPort);
        if (pcCard) {
          // The PC card keys come before the USB keys; when neither declares the modem's port, the
          // names and found stay as they are.
          rewrite(cards::kCdmaManufacturer, cards::kCdmaPcCardModel);
        } else if (anyDeclares(cards::kCdmaUsbKeys, modemPort)) {
          rewrite(cards::kCdmaManufacturer, cards::kCdmaUsbModel);
        }
      }
    }
  }
  // 7. The phone maker's EDGE card.
  if (Holds(d.manufacturer, "Nokia") && Holds(d.model, "12")) {
    if (serial != nullptr && !tapiLine) {
      d.found = 0;
      return 0;
    }
    // Any serial channel that gets this far is a TAPI line, so modemPort is the port of that
    // line's modem.
    if (serial != nullptr && pcCardDeclares(cards::kNokiaCardId, modemPort)) {
      rewrite(cards::kEdgeCardManufacturer, cards::kNokiaCardModel);
    }
  }
  // The rules only ever lower found: a record that came in with 0 also leaves with 0, even if it
  // was renamed.
  return static_cast<int>(d.found);
}

}  // namespace nuvgprs
