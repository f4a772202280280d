// The port enumeration of CCommSerial (CommSerial.h).
#include <memory>
#include <string>

#include "commserver/frameworklib/Registry.h"
#include "commserver/frameworklib/RegistryKey.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/transport/CommSerial.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/setup/ComPortInterfaces.h"
#include "platform/text/Unicode.h"

namespace TransportLayer {
namespace {

using kvcomml::KvcLog;
using kvcomml::kLogDetect;

// Whether `text` begins with `prefix`, ASCII letters compared without case.
bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  // Keeps text[i] within bounds in the loop, which runs over the length of the prefix.
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

}  // namespace

// The friendly name is filled first because the description is derived from it. "USB Serial Port
// (COM5)" gives the description "USB Serial Port " with its trailing blank, while a name with "("
// but no ")" is taken whole.
void CCommSerial::CompleteNames(CPortDescriptor& port) {
  if (port.IsFriendlyNameEmpty()) port.put_FriendlyName(port.get_PortName());
  if (!port.IsDescriptionEmpty()) return;
  std::u16string text = port.get_FriendlyName();
  const auto open = text.find(u'(');
  if (open != std::u16string::npos && text.find(u')') != std::u16string::npos) text.resize(open);
  port.put_Description(text.c_str());
}

namespace {

// Removes the ports the exclusion library excludes, starting again at the
// first port after each removal.
void ApplyPortExclusion(CPortDescriptorList& list) {
  CDetectHelper* helper = CDetectHelper::Instance();
  if (!helper->HasExclusion()) return;
  // An exception ends the filtering but not the enumeration: ports removed so far stay removed and
  // the others remain in the list.
  try {
    std::size_t i = 0;
    while (i < list.Count()) {
      CPortDescriptor* port = list.At(i);
      KvcLog(kvcomml::kSevVerbose, kLogDetect, "-", "CCommSerial::EnumPorts - buff Value : %s",
             plat::WideToUtf8(port->get_PortName()).c_str());
      const int number = CDetectHelper::PortNumberOf(port->get_PortName());
      // A name that is not "COM<n>" gives -1 and is kept without asking the library.
      if (number >= 0 && helper->IsPortExcluded(number)) {
        (void)list.Remove(port);
        // Ports before the removed one are asked about again. With COM3, COM4 and COM5 in the list
        // and COM4 excluded, the library is asked for 3, 4, 3 and 5. Each restart follows a
        // removal, so the loop ends.
        i = 0;
        continue;
      }
      ++i;
    }
  } catch (...) {
    KvcLog(kvcomml::kSevError, kLogDetect, "-", "CCommSerial::EnumPorts - BT port exclusion failed.");
  }
}

// The detection's trace says which ports the setting leaves out, so that a
// phone on a built-in serial port or IrDA that is never found can be told
// from one that does not answer.
void KeepProbedKinds(CPortDescriptorList& list) {
  // Read once, so that one pass judges its ports by the same mask.
  const std::uint32_t allowed = CCommSerial::ProbedPortKinds();
  std::size_t i = 0;
  while (i < list.Count()) {
    CPortDescriptor* port = list.At(i);
    // One shared bit is enough to stay. Under the default mask 0x1000010 a built-in port (0x2)
    // shares none and goes. After a removal the index stands still, because the next port has
    // moved into its place.
    if ((port->get_Kind() & allowed) == 0) {
      KvcLog(kvcomml::kSevInfo, kLogDetect, "-",
             "CCommSerial::EnumPorts - %s not probed: its kind 0x%X is not in ProbedPortKinds 0x%X",
             plat::WideToUtf8(port->get_PortName()).c_str(), static_cast<unsigned>(port->get_Kind()),
             static_cast<unsigned>(allowed));
      (void)list.Remove(port);
    } else {
      ++i;
    }
  }
}

}  // namespace

// The prefixes are compared with case, and a value name outside them gives PortKind_Other. Such a
// port gets a more exact kind only when the device-interface pass replaces its entry.
std::uint32_t CCommSerial::RegistryPortKind(const std::u16string& valueName) {
  if (valueName.starts_with(u"\\DEVICE\\BTHMODEM")) return PortKind_BtModem;
  if (valueName.starts_with(u"\\DEVICE\\BTPORT")) return PortKind_BtPort;
  if (valueName.starts_with(u"\\DEVICE\\BTSERIALCLIENTUSB") || valueName.starts_with(u"\\DEVICE\\BTDUNCLIENTUSB")) {
    return PortKind_BtUsbClient;
  }
  return PortKind_Other;
}

// The enumerator gives a first kind and the location may then override it: enumerator "PCI" with a
// location beginning "USB" ends as PortKind_Usb. The location tests respect case, unlike the
// enumerator tests.
std::uint32_t CCommSerial::InterfacePortKind(const std::string& enumerator, const std::string& location) {
  std::uint32_t kind = PortKind_Other;
  if (StartsWithNoCase(enumerator, "USB")) {
    kind = PortKind_Usb;
  } else if (StartsWithNoCase(enumerator, "PCI") || StartsWithNoCase(enumerator, "ACPI")) {
    kind = PortKind_Native;
  } else if (StartsWithNoCase(enumerator, "IRENUM")) {
    kind = PortKind_IrDA;
  } else if (enumerator.size() == 4 && StartsWithNoCase(enumerator, "ROOT")) {
    kind = PortKind_BtModem;
  } else if (StartsWithNoCase(enumerator, "BTHENUM")) {
    kind = PortKind_BtPort;
  }
  if (location.starts_with("USB")) kind = PortKind_Usb;
  if (location.starts_with("MARVO USB")) kind = PortKind_MakerUsb;
  return kind;
}

// The registry is read at each call, so a changed setting counts from the next enumeration. A
// stored 0 is a valid answer and leaves no port to probe; only a missing key or a failed read
// gives the default.
std::uint32_t CCommSerial::ProbedPortKinds() {
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, CDetectHelper::kExclusionKey, plat::regaccess::QueryValue);
  std::uint32_t mask = 0;
  if (key && key.QueryDword(kProbedKindsValue, &mask) == plat::err::Success) return mask;
  return kDefaultProbedKinds;
}

// A kindMask of 0 takes every kind. The result is true once the key could be opened, even if it
// holds no values.
bool CCommSerial::EnumPortsRegistry(CPortDescriptorList* list, std::uint32_t kindMask) {
  if (list == nullptr) return false;
  std::unique_ptr<Microsoft::Win32::RegistryKey> root(Microsoft::Win32::Registry::LocalMachine());
  if (!root) return false;
  std::unique_ptr<Microsoft::Win32::RegistryKey> key(root->OpenSubKey(u"HARDWARE\\DEVICEMAP\\SERIALCOMM"));
  if (!key) return false;
  char16_t** names = nullptr;
  int count = 0;
  key->GetValueNames(names, count);
  for (int i = 0; i < count; ++i) {
    if (names[i] == nullptr) continue;
    char16_t value[255] = {};
    // The size is in bytes: 255 characters of two bytes make 510.
    if (key->GetValue(names[i], value, 510)) {
      auto port = std::make_unique<CPortDescriptor>();
      port->put_FriendlyName(names[i]);
      port->put_Description(names[i]);
      port->put_PortName(value);
      // The device prefix is needed for numbers above 9: COM10 opens as "\\.\COM10", not by its
      // bare name.
      std::u16string path = u"\\\\.\\";
      path += value;
      if (path.size() > 255) path.resize(255);
      port->put_Path(path.c_str());
      port->put_Kind(RegistryPortKind(names[i]));
      if (kindMask == 0 || port->HasKind(kindMask)) list->Add(port.release());
    }
  }
  // The name array and its strings belong to this method after GetValueNames, so they are freed
  // here, including names skipped above.
  for (int i = 0; i < count; ++i) delete[] names[i];
  delete[] names;
  return true;
}

bool CCommSerial::EnumPortsWdm(CPortDescriptorList* list) {
  if (list == nullptr) return false;
  for (const plat::ComPortInterface& device : plat::ListComPortInterfaces()) {
    // An incomplete interface is skipped before the replacement below, so it cannot push out a
    // usable registry entry of the same port.
    if (device.friendlyName.empty() || device.description.empty() || device.portName.empty()) continue;
    const std::u16string portName = plat::Utf8ToWide(device.portName);
    // The old entry goes before the new one is added, which leaves the interface's path, names and
    // kind in force and moves the port to the end of the list.
    if (CPortDescriptor* old = list->FindByPortName(portName.c_str())) (void)list->Remove(old);
    auto port = std::make_unique<CPortDescriptor>();
    port->put_Path(plat::Utf8ToWide(device.devicePath).c_str());
    port->put_FriendlyName(plat::Utf8ToWide(device.friendlyName).c_str());
    port->put_Description(plat::Utf8ToWide(device.description).c_str());
    port->put_PortName(portName.c_str());
    port->put_Kind(InterfacePortKind(device.enumerator, device.location));
    list->Add(port.release());
  }
  return true;
}

bool CCommSerial::EnumPorts(CPortDescriptorList* list) {
  if (list == nullptr) return false;
  // Emptying the list first keeps a repeated call from piling up duplicates.
  list->RemoveAll();
  // The system's serial-port list follows the COM map only when the map is
  // refreshed: a port mapped by hand (a pty, a device sysfs does not list)
  // is read from it in this very cycle, not only in the next one.
  (void)plat::ComPortMap().Refresh();
  (void)EnumPortsRegistry(list, 0);
  // The system counts as NT 5.1: the device-interface pass always runs.
  const bool result = EnumPortsWdm(list);
  // Names are completed and filters applied only after both passes, since a port added later would
  // escape them. The returned result is that of the interface pass alone; a missing registry key
  // is no failure.
  for (std::size_t i = 0; i < list->Count(); ++i) CompleteNames(*list->At(i));
  ApplyPortExclusion(*list);
  KeepProbedKinds(*list);
  return result;
}

}  // namespace TransportLayer
