/*
 * Decides which card or adapter sits on a COM port by comparing the port's name with driver
 * records in HKLM, and finds a phone's model from the start of its serial number. The port checks
 * open registry paths in a fixed order, current form before older, and stop at the record that
 * decides, whether or not it matches. Registry failures count as no match and are not reported.
 * Nothing is cached, so each call reads the registry again.
 */
#include "phonemanager/access/info/CardPortRecords.h"

#include <initializer_list>

#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"

namespace dravinsel::cardports {
namespace {

// The driver record's port name is read into a 10-byte field.
constexpr std::size_t kPortNameField = 10;

bool RecordNamesPort(const plat::RegKey& key, std::string_view valueName, std::string_view com) {
  std::string name;
  if (key.QueryString(valueName, &name) != plat::err::Success) return false;
  // Only the stored name is cut, to 9 characters. "com12" in the record matches "COM12", while a
  // port text of 10 or more characters cannot match at all.
  return plat::AsciiCompareNoCase(std::string_view(name).substr(0, kPortNameField - 1), com) == 0;
}

// The first key of `paths` that opens decides.
bool FirstRecordNamesPort(std::initializer_list<std::string_view> paths, std::string_view valueName,
                          std::string_view com) {
  for (std::string_view path : paths) {
    const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, path);
    // A key that opens but lacks the value, or names another port, gives false at once; the older
    // path is not tried after it.
    if (key) return RecordNamesPort(key, valueName, com);
  }
  return false;
}

}  // namespace

std::string ComName(std::uint32_t number) { return number == 0 ? std::string() : "COM" + std::to_string(number); }

bool PcCardNamesPort(std::string_view identity, std::string_view com) {
  // Without this test an empty PORTNAME in a record would equal an empty port text and count as a
  // match.
  if (com.empty()) return false;
  const std::string current = plat::Format("SYSTEM\\CurrentControlSet\\Enum\\PCMCIA\\%s\\1\\Device Parameters", identity);
  const std::string older = plat::Format("Enum\\PCMCIA\\%s\\0", identity);
  return FirstRecordNamesPort({current, older}, "PORTNAME", com);
}

std::optional<std::string> OlderPcCardPortName(std::string_view identity) {
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, plat::Format("Enum\\PCMCIA\\%s\\0", identity));
  std::string name;
  if (!key || key.QueryString("PORTNAME", &name) != plat::err::Success) return std::nullopt;
  // Cut to the same 9 characters as in RecordNamesPort, so callers comparing the name themselves
  // get the same outcome.
  return name.substr(0, kPortNameField - 1);
}

bool UsbAdapterNamesPort(std::string_view current, std::string_view older, std::string_view com) {
  return !com.empty() && FirstRecordNamesPort({current, older}, "PORTNAME", com);
}

bool KaldrunUsbAdapterNamesPort(std::string_view com) {
  return UsbAdapterNamesPort("SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1E2D&PID_0047\\6&2b1f3c0a&0&2\\Device Parameters",
                             "Enum\\USBPORTS\\VID_1E2D&PID_0047\\0000", com);
}

bool UsbSerialModuleNamesPort(std::string_view com) {
  if (com.empty()) return false;
  struct Record {
    std::string_view path;
    std::string_view value;
  };
  static constexpr Record kRecords[] = {
      {"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+12345678A\\0000\\Device Parameters", "PortName"},
      {"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6010+KDM45001A\\0000\\Device Parameters", "PortName"},
      {"SYSTEM\\Enum\\FTDIBUS\\VID_0403+PID_6001+12345678A\\0000\\PortName", "PORTNAME"},
      {"SYSTEM\\Enum\\FTDIBUS\\VID_0403+PID_6010+KDM45001A\\0000\\PortName", "PORTNAME"},
  };
  for (const Record& record : kRecords) {
    const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, record.path);
    // Unlike FirstRecordNamesPort, a key without its value is passed over and the next record is
    // tried; only a present value settles the answer.
    if (key && key.HasValue(record.value)) return RecordNamesPort(key, record.value, com);
  }
  return false;
}

CdmaCard CdmaCardOnPort(std::string_view com) {
  // Asked first, so a port named by both the cable's record and a card's record is reported as
  // Usb.
  if (UsbAdapterNamesPort("SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_067B&PID_2303\\5&308a5c96&0&1\\Device Parameters",
                          "Enum\\USBPORTS\\VID_067B&PID_2303\\0000", com)) {
    return CdmaCard::Usb;
  }
  static constexpr std::string_view kCards[] = {"CDMA-MODEM-4F10",      "CDMA-Modem-06f1",      "CDMA-Modem-0A11",
                                                "CF_CARD-GENERIC",      "CF_CARD-GENERIC-A569", "CF_CARD-GENERIC-5338",
                                                "CF_CARD-GENERIC-091C"};
  for (std::string_view card : kCards) {
    if (PcCardNamesPort(card, com)) return CdmaCard::PcCard;
  }
  return CdmaCard::None;
}

std::optional<std::string_view> WonuModelBySerial(std::string_view serial, bool sixthFamilyOnly) {
  struct Row {
    std::string_view prefix;
    std::string_view model;
    bool sixth;
  };
  static constexpr Row kRows[] = {
      {"35268800", "WGM-1898A", true},  {"35372000", "WGM-1898A", true},  {"35582400", "WGM-1898A", false},
      {"35470800", "WGM-1893S", false}, {"35559300", "WGM-1893S", false}, {"35582000", "WGM-1893S", false},
      {"35140188", "WGM-1895", true},   {"35357500", "WGM-1893C", true},
  };
  for (const Row& row : kRows) {
    // A serial starting with 35582400 gives WGM-1898A, but nullopt when sixthFamilyOnly is set,
    // because its row is not marked sixth. A serial shorter than the prefix compares unequal. The
    // returned view points at a literal and stays valid after the call.
    if ((row.sixth || !sixthFamilyOnly) && serial.substr(0, row.prefix.size()) == row.prefix) return row.model;
  }
  return std::nullopt;
}

}  // namespace dravinsel::cardports
