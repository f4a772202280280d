/*
 * Asks a device over its AT channel who it is and what packet-data features it has, and sends the
 * commands that set those features up. A probe starts at ReadIdentity, which fills a ProbeIdentity
 * and hands it to RefineIdentity; that corrects maker and model from the port in use and a fresh
 * serial number, and may withdraw the identified flag. ReadIdentityV25 continues on the record as
 * it stands without clearing it, so it belongs after ReadIdentity. Set operations such as
 * SetQosRequest send what a virtual Format operation returns.
 */
#include "phonemanager/access/identify/GPRSInfoGeneric.h"

#include <cstdlib>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/identify/ModelRule.h"
#include "phonemanager/access/info/CardPortRecords.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/text/StringUtil.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kGprsInstantiationText = 10034;  // "Instantiation of GSM functions: %s"
constexpr std::uint32_t kAttachBufferSize = 128;

bool HasText(std::string_view text, std::string_view pattern) { return atresponse::FindAfter(text, pattern) != atresponse::kNoMatch; }

// Swaps both texts together and leaves revision, serial number and flags alone. The manufacturer
// is assigned first, so the model argument must not be a view into the record's own manufacturer
// text.
void ReplaceIdentity(ProbeIdentity* id, std::string_view manufacturer, std::string_view model) {
  id->manufacturer = std::string(manufacturer);
  id->model = std::string(model);
}

// The port numbers the refinement looks at: the line's COM port of a
// channel opened through TAPI, the port of one opened by number.
struct ProbePorts {
  // False covers a null channel, a non-serial one and a serial one that is not a CSerialChannel;
  // both port numbers are then 0.
  bool serial = false;
  bool throughTapi = false;
  std::uint32_t tapiPort = 0;
  std::uint32_t directPort = 0;
};

ProbePorts PortsOf(IPortChannel* transport) {
  ProbePorts ports;
  if (transport == nullptr || !transport->IsSerial()) return ports;
  const auto* serial = dynamic_cast<const CSerialChannel*>(transport);
  if (serial == nullptr) return ports;
  ports.serial = true;
  ports.throughTapi = serial->tapiFlag() == 1;
  // Both numbers are copied whichever way the channel was opened, so the callers pick the one
  // their rule needs.
  ports.tapiPort = static_cast<std::uint32_t>(serial->tapiComNumber());
  ports.directPort = serial->comNumber();
  return ports;
}

}  // namespace

// CATPhoneChannel is a virtual base, so this initialiser takes effect only when GPRSInfo_Generic
// is the complete object. A class derived from it must pass the transport to CATPhoneChannel in
// its own constructor.
GPRSInfo_Generic::GPRSInfo_Generic(IPortChannel* transport) : CATPhoneChannel(transport) {
  nuvgprs::LogTraceRes(transport ? transport->GetLogger() : nullptr, 'D', 1, kGprsInstantiationText, "GPRSInfo_Generic");
}

// Only result 1 counts as support, so a timeout or an ERROR reads as no. The question is sent anew
// on each call.
bool GPRSInfo_Generic::SupportsPacketData() { return Execute("+CGDCONT=?", true) == 1; }
bool GPRSInfo_Generic::IsCdma() { return Execute("+CAD?", true) == 1; }
bool GPRSInfo_Generic::SupportsUmtsQos() { return Execute("+CGEQREQ=?", true) == 1; }

bool GPRSInfo_Generic::IsAttached(int* result) {
  char value[kAttachBufferSize];
  const int code = QueryValue("+CGATT?", value, sizeof value);
  if (result != nullptr) *result = code;
  // The result code has to be tested first, because value is not initialised and holds an answer
  // only after an OK. "1" gives 1 and true; "0", or text that does not start with a number, gives
  // 0 and false.
  return code == 1 && std::strtol(value, nullptr, 10) > 0;
}

int GPRSInfo_Generic::SetAttach(int state) { return Execute("+CGATT=" + std::to_string(state), true); }

bool GPRSInfo_Generic::SendFormatted(const std::optional<std::string>& command) {
  // A refused text arrives as nullopt and stops here, before anything is sent. FormatQosRequest,
  // FormatQosMinimum and FormatBearerService return a plain string, which converts to a filled
  // optional, so their commands always go on to Execute.
  return command.has_value() && Execute(*command, true) == 1;
}

bool GPRSInfo_Generic::DefineContextWithAddress(std::uint16_t context, std::string_view apn,
                                                const std::array<std::uint8_t, 4>& address) {
  // Goes through the virtual formatter, not straight to gprstext, so a derived class that
  // overrides the text gets its own version sent.
  return SendFormatted(FormatContextWithAddress(context, apn, address));
}
std::optional<std::string> GPRSInfo_Generic::FormatContextWithAddress(std::uint16_t context, std::string_view apn,
                                                                      const std::array<std::uint8_t, 4>& address) {
  return gprstext::ContextWithAddress(context, apn, address);
}
std::optional<std::string> GPRSInfo_Generic::FormatContext(std::uint16_t context, std::string_view apn) {
  return gprstext::Context(context, apn);
}
std::string GPRSInfo_Generic::FormatSeparator() { return ";"; }

std::optional<std::string> GPRSInfo_Generic::FormatQos3GRequest(std::uint16_t context, const gprstext::Qos3G& qos) {
  return gprstext::Qos3GCommand("+CGEQREQ", context, qos);
}
bool GPRSInfo_Generic::SetQos3GRequest(std::uint16_t context, const gprstext::Qos3G& qos) {
  return SendFormatted(FormatQos3GRequest(context, qos));
}
std::optional<std::string> GPRSInfo_Generic::FormatQos3GMinimum(std::uint16_t context, const gprstext::Qos3G& qos) {
  return gprstext::Qos3GCommand("+CGEQMIN", context, qos);
}
bool GPRSInfo_Generic::SetQos3GMinimum(std::uint16_t context, const gprstext::Qos3G& qos) {
  return SendFormatted(FormatQos3GMinimum(context, qos));
}
bool GPRSInfo_Generic::SetQosRequest(std::uint16_t context, const gprstext::QosProfile& qos) {
  return SendFormatted(FormatQosRequest(context, qos));
}
std::string GPRSInfo_Generic::FormatQosRequest(std::uint16_t context, const gprstext::QosProfile& qos) {
  return gprstext::QosCommand("+CGQREQ", context, qos);
}
bool GPRSInfo_Generic::SetQosMinimum(std::uint16_t context, const gprstext::QosProfile& qos) {
  return SendFormatted(FormatQosMinimum(context, qos));
}
std::string GPRSInfo_Generic::FormatQosMinimum(std::uint16_t context, const gprstext::QosProfile& qos) {
  return gprstext::QosCommand("+CGQMIN", context, qos);
}

std::string GPRSInfo_Generic::FormatDialString(std::uint16_t context) {
  // The mark is resolved at call time through the virtual GetDefaultContext. With the default of 1
  // given here, 0xFFFF yields "*99***1#", while a context of 3 is passed on as 3.
  return gprstext::DialString(context == kDefaultContextMark ? GetDefaultContext() : context);
}
std::string GPRSInfo_Generic::FormatCdmaDialString() { return "#777"; }
std::uint32_t GPRSInfo_Generic::GetDefaultSpeed() { return 57600; }
std::uint16_t GPRSInfo_Generic::GetDefaultContext() { return 1; }

bool GPRSInfo_Generic::SetBearerService(int speed, int name, int connectionElement) {
  return SendFormatted(FormatBearerService(speed, name, connectionElement));
}
std::string GPRSInfo_Generic::FormatBearerService(int speed, int name, int connectionElement) {
  return gprstext::BearerService(speed, name, connectionElement);
}

std::uint16_t GPRSInfo_Generic::GetPortNumber() {
  const ProbePorts ports = PortsOf(transport());
  // A TAPI line reports 0 whatever its direct number is. A non-serial channel gives 0 because
  // PortsOf leaves directPort at its default.
  return static_cast<std::uint16_t>(ports.throughTapi ? 0 : ports.directPort);
}

// --- identity ------------------------------------------------------------------

bool GPRSInfo_Generic::QueryIdentityField(std::string_view command, std::string* field, std::size_t width) {
  // The string gets its full size up front so that the query can write into its storage; c_str
  // then ends the text at the first NUL.
  std::string buffer(kIdentityBufferSize, '\0');
  if (QueryValue(command, buffer.data(), kIdentityBufferSize) != 1) return false;
  std::string_view value(buffer.c_str());
  // With a width of 5, "Name: ABCDE" becomes " ABCDE" and is then cut to " ABC": one place of the
  // width is held back. The width must be at least 1, as 0 would wrap round to a huge length and
  // cut nothing.
  if (const std::size_t behind = atresponse::FindAfter(value, ":"); behind != atresponse::kNoMatch) {
    value.remove_prefix(behind);
  }
  *field = std::string(value.substr(0, width - 1));
  return true;
}

int GPRSInfo_Generic::ReadIdentity(ProbeIdentity* identity) {
  if (identity == nullptr) return 0;
  ProbeIdentity& id = *identity;
  // A question without an OK leaves its field untouched, so without this texts from an earlier
  // reading would survive in the record.
  id.Clear();
  (void)Execute("E0", true);
  // One OK among the four questions is enough, even with an empty value, so a record can be
  // identified without a maker or model. ReadIdentityV25 tests for that case.
  if (QueryIdentityField("+CGMI", &id.manufacturer, ProbeIdentity::kManufacturerSize)) id.identified = 1;
  if (QueryIdentityField("+CGMM", &id.model, ProbeIdentity::kModelSize)) id.identified = 1;
  if (QueryIdentityField("+CGMR", &id.revision, ProbeIdentity::kRevisionSize)) id.identified = 1;
  if (QueryIdentityField("+CGSN", &id.serialNumber, ProbeIdentity::kSerialSize)) id.identified = 1;
  id.packetData = SupportsPacketData() ? 1 : 0;
  id.umtsQos = SupportsUmtsQos() ? 1 : 0;
  // Must follow the questions, as it reads manufacturer, model and revision, and precede the
  // return, as it may set identified back to 0.
  RefineIdentity(identity);
  return id.identified;
}

int GPRSInfo_Generic::ReadIdentityV25(ProbeIdentity* identity) {
  if (identity == nullptr) return 0;
  ProbeIdentity& id = *identity;
  bool answered = id.identified != 0;
  if (id.identified == 0 || (id.manufacturer.empty() && id.model.empty())) {
    // The |= evaluates its right side each time, so all four questions are asked even after the
    // first has answered. A short-circuiting || would leave the later fields unread.
    answered |= QueryIdentityField("+GMI", &id.manufacturer, ProbeIdentity::kManufacturerSize);
    answered |= QueryIdentityField("+GMM", &id.model, ProbeIdentity::kModelSize);
    answered |= QueryIdentityField("+GMR", &id.revision, ProbeIdentity::kRevisionSize);
    answered |= QueryIdentityField("+GSN", &id.serialNumber, ProbeIdentity::kSerialSize);
  }
  id.cdma = IsCdma() ? 1 : 0;
  // The whole && is the condition. A device that ReadIdentity identified but that is not CDMA goes
  // from 1 to 0 here, while its texts stay in the record.
  id.identified = answered && id.cdma != 0 ? 1 : 0;
  return id.identified;
}

int GPRSInfo_Generic::ProbeWithFlowControlReset(ProbeIdentity* identity) {
  IPortChannel* port = transport();
  if (port == nullptr || !port->IsSerial()) return 0;
  auto* serial = dynamic_cast<CSerialChannel*>(port);
  if (serial == nullptr) return 0;
  serial->SetFlowControl(CSerialPort::kFlowSoft, true, true);
  serial->SetFlowControl(CSerialPort::kFlowNone, true, true);
  const int result = ReadIdentity(identity);
  // Runs whatever ReadIdentity returned, so the port ends on hardware flow control after a failed
  // probe too.
  serial->SetFlowControl(CSerialPort::kFlowHard, true, true);
  return result;
}

// Asks the device again because the record's text may have been cut to its field or stripped up to
// a colon. No answer and an empty answer both give an empty string, which the callers take as
// unknown.
std::string GPRSInfo_Generic::SerialNumberNow() {
  std::string serial(kIdentityBufferSize, '\0');
  if (QueryValue("+CGSN", serial.data(), kIdentityBufferSize) != 1) return {};
  return std::string(serial.c_str());
}

// Devices whose answers do not tell them apart, told apart by the port they
// sit on (the driver records of their card or adapter, CardPortRecords.h)
// and by their serial number. In order; a step that finds the device is not
// to be reported through this port ends it.
//  1. KALDRUN: an RB3 module is the maker's EDGE PC card or USB adapter when
//     the line's port is theirs; an RB1 module is the TRAVIK card on the
//     card's port, else the KALDRUN RB1 card; an RB2 (or its sibling)
//     module behind a USB-serial adapter on this port is DUNMOR's.
//  2. MARVO: the models sold as WONU, by the start of the serial number.
//  3. WAVECOM: the serial number names two resellers; the maker's name is
//     made exact; a CDMA module is reported only through its TAPI line (as
//     the CDMA PC card or USB modem when the line's port is theirs), never
//     on a COM port by number.
//  4. Nokia's data card ("12"): likewise only through its TAPI line.
void GPRSInfo_Generic::RefineIdentity(ProbeIdentity* identity) {
  if (identity == nullptr) return;
  if (HasText(identity->manufacturer, "KALDRUN")) RefineKaldrun(identity);
  if (HasText(identity->manufacturer, "MARVO")) {
    const std::string serial = SerialNumberNow();
    // Without a serial number the lookup's result is ignored. For the new texts SelectModelClass
    // takes the WONU row, which gives MARVO_M06 or MARVO_M04.
    if (const auto model = cardports::WonuModelBySerial(serial, false); !serial.empty() && model) {
      ReplaceIdentity(identity, "WONU", *model);
    }
  }
  // False means the identified flag has already been cleared, so no later step may relabel the
  // device.
  if (!RefineWavecom(identity)) return;
  (void)RefineNokiaCard(identity);
}

void GPRSInfo_Generic::RefineKaldrun(ProbeIdentity* id) {
  const ProbePorts ports = PortsOf(transport());
  if (!ports.serial) return;
  const std::string tapiPort = cardports::ComName(ports.tapiPort);
  const std::string directPort = cardports::ComName(ports.directPort);
  // An RB3 whose port belongs to neither record keeps the texts it answered with.
  if (HasText(id->model, "RB3")) {
    if (cardports::PcCardNamesPort("CF_CARD-GENERIC-A569", tapiPort)) {
      ReplaceIdentity(id, "EDGE Modem", "PCMCIA Card");
    } else if (cardports::KaldrunUsbAdapterNamesPort(tapiPort)) {
      ReplaceIdentity(id, "EDGE Modem", designation::kKaldrunUsbAdapter);
    }
  } else if (HasText(id->model, "RB1")) {
    std::optional<std::string> cardPort;
    for (std::string_view card : cardports::kTravikCards) {
      // The first card with a port name ends the search, and only that port is compared below. If
      // no card has one, cardPort is left empty.
      if ((cardPort = cardports::OlderPcCardPortName(card))) break;
    }
    // The comparison ignores case, so "com3" and "COM3" are the same port. An empty name for the
    // direct port never matches.
    if (cardPort && !directPort.empty() && plat::AsciiCompareNoCase(*cardPort, directPort) == 0) {
      ReplaceIdentity(id, "TRAVIK", "Travik GPRS Connectivity Card");
    } else {
      ReplaceIdentity(id, "KALDRUN", "RB1 PCMCIA");
    }
  } else if (HasText(id->model, "RB2") || HasText(id->model, designation::kKaldrunModules[0])) {
    if (cardports::UsbSerialModuleNamesPort(directPort)) {
      // The module text changes as well as the maker: KaldrunRow finds "MR20" in it and returns
      // KALDRUN_RB1, although the device answered as RB2 or "MR35".
      ReplaceIdentity(id, designation::kKaldrunUsbSerialMaker, designation::kKaldrunModules[1]);
    }
  }
}

bool GPRSInfo_Generic::RefineWavecom(ProbeIdentity* id) {
  // A "WISMOQ" revision is enough by itself, so the manufacturer may hold some other text in the
  // steps below.
  if (!HasText(id->manufacturer, "WAVECOM") && !HasText(id->revision, "WISMOQ")) return true;
  if (const std::string serial = SerialNumberNow(); !serial.empty()) {
    if (HasText(serial, "01234567")) {
      id->manufacturer = "COM ONE";
    } else if (HasText(serial, "50025469")) {
      id->manufacturer = "ITegno";
    }
  }
  // Drops extra text around the name, so "WAVECOM MODEM" becomes "WAVECOM". A reseller's name set
  // just above does not contain the pattern and stays.
  if (HasText(id->manufacturer, "WAVECOM")) id->manufacturer = "WAVECOM";
  if (!HasText(id->model, "Model 100") && !HasText(id->revision, "WISMOQ")) return true;
  const ProbePorts ports = PortsOf(transport());
  if (!ports.serial) return true;  // infrared: as it answered
  if (!ports.throughTapi) {
    // Only the flag is withdrawn; the texts remain, and ReadIdentity then returns 0.
    id->identified = 0;
    return false;
  }
  const cardports::CdmaCard card = cardports::CdmaCardOnPort(cardports::ComName(ports.tapiPort));
  // Any result other than these two leaves maker and model as they are, and the device is still
  // reported.
  if (card == cardports::CdmaCard::PcCard) ReplaceIdentity(id, "CDMA Modem", "PCMCIA Card");
  if (card == cardports::CdmaCard::Usb) ReplaceIdentity(id, "CDMA Modem", "USB");
  return true;
}

bool GPRSInfo_Generic::RefineNokiaCard(ProbeIdentity* id) {
  // "12" may stand anywhere in the model text, the same test NokiaRow makes for NOKIA12EDGE.
  if (!HasText(id->manufacturer, "Nokia") || !HasText(id->model, "12")) return true;
  const ProbePorts ports = PortsOf(transport());
  if (!ports.serial) return true;
  if (!ports.throughTapi) {
    id->identified = 0;
    return false;
  }
  if (cardports::PcCardNamesPort("CF_CARD-GENERIC-091C", cardports::ComName(ports.tapiPort))) {
    // FirstRows looks for this pair of texts and returns NOKIA12EDGE, so a change to either text
    // has to be made in both places.
    ReplaceIdentity(id, "EDGE Modem", "PCMCIA Card 100N");
  }
  return true;
}

}  // namespace dravinsel
