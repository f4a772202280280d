/*
 * Fills and copies the fixed-size texts of a port record and picks the speeds at which a port is
 * probed. The text setters all go through CopyWideField, so a shorter text leaves no remains of a
 * longer earlier one, and CopyFrom reads the source through its getters and writes through these
 * setters.
 */
#include "kvcomml/transport/PortDescriptor.h"

#include <algorithm>

namespace TransportLayer {

std::size_t WideLength(const char16_t* text) {
  std::size_t n = 0;
  if (text != nullptr) {
    while (text[n] != u'\0') ++n;
  }
  return n;
}

void CopyWideField(char16_t* field, std::size_t capacity, const char16_t* text) {
  if (field == nullptr || capacity == 0) return;
  // Clearing comes before the text is measured, so the text must not lie in the same field.
  std::fill(field, field + capacity, u'\0');
  // One place is kept for the terminator: with a capacity of 255, a text of 300 characters is cut
  // to 254.
  const std::size_t n = std::min(WideLength(text), capacity - 1);
  if (n > 0) std::copy_n(text, n, field);
}

CPortDescriptor::CPortDescriptor() {
  m_Path[0] = m_PortName[0] = m_FriendlyName[0] = m_Description[0] = u'\0';
}

CPortDescriptor::CPortDescriptor(const CPortDescriptor* other) : CPortDescriptor() {
  if (other != nullptr) CopyFrom(*other);
}

void CPortDescriptor::put_Path(const char16_t* text) { CopyWideField(m_Path, kPathCapacity, text); }
void CPortDescriptor::put_PortName(const char16_t* text) { CopyWideField(m_PortName, kPortNameCapacity, text); }
void CPortDescriptor::put_FriendlyName(const char16_t* text) {
  CopyWideField(m_FriendlyName, kFriendlyNameCapacity, text);
}
void CPortDescriptor::put_Description(const char16_t* text) {
  CopyWideField(m_Description, kDescriptionCapacity, text);
}

void CPortDescriptor::CopyFrom(const CPortDescriptor& other) {
  if (&other == this) return;
  put_Path(other.get_Path());
  put_PortName(other.get_PortName());
  put_FriendlyName(other.get_FriendlyName());
  put_Description(other.get_Description());
  put_Kind(other.get_Kind());
}

std::vector<std::uint32_t> DetectionSpeedsFor(const CPortDescriptor* port) {
  const std::uint32_t kind = port != nullptr ? port->get_Kind() : 0;
  if ((kind & PortFamily_Bluetooth) != 0) return {115200};
  // The whole mask is compared because 0x90 shares bit 0x10 with the plain USB kind 0x30, which
  // gets the full list.
  if ((kind & PortKind_MakerUsb) == PortKind_MakerUsb) return {115200, 115200, 115200};
  return {115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200};
}

}  // namespace TransportLayer
