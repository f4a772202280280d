#pragma once
// CPortDescriptor: the record of one COM port found by the port enumeration
// (CommSerial.h): the path that opens it, its name ("COM5"), friendly name,
// description and kind. Texts are UTF-16 of a fixed capacity with the
// terminator; a setter clears the field and copies at most capacity - 1
// characters (a longer text is cut; null sets an empty text).
//
// Kinds tell the detection in which order and how to probe a port; several
// are composites of family bits (0x10 marks the USB kinds, 0x1000000 the
// Bluetooth ones), so HasKind(mask) is true when every bit of the mask is set.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace TransportLayer {

inline constexpr std::uint32_t PortKind_Other = 0x1;
inline constexpr std::uint32_t PortKind_Native = 0x2;
inline constexpr std::uint32_t PortKind_Usb = 0x30;
inline constexpr std::uint32_t PortKind_MakerUsb = 0x90;
inline constexpr std::uint32_t PortKind_IrDA = 0x10000;
inline constexpr std::uint32_t PortKind_BtPort = 0x3000000;
inline constexpr std::uint32_t PortKind_BtModem = 0x5000000;
inline constexpr std::uint32_t PortKind_BtUsbClient = 0x9000000;
// The family bits.
inline constexpr std::uint32_t PortFamily_Usb = 0x10;
inline constexpr std::uint32_t PortFamily_Bluetooth = 0x1000000;

class CPortDescriptor {
 public:
  static constexpr std::size_t kPathCapacity = 2048;
  static constexpr std::size_t kPortNameCapacity = 255;
  static constexpr std::size_t kFriendlyNameCapacity = 1024;
  static constexpr std::size_t kDescriptionCapacity = 1024;

  CPortDescriptor();
  // A copy through the other's getters (all five fields).
  explicit CPortDescriptor(const CPortDescriptor* other);
  virtual ~CPortDescriptor() = default;
  CPortDescriptor(const CPortDescriptor&) = delete;
  CPortDescriptor& operator=(const CPortDescriptor&) = delete;

  [[nodiscard]] virtual const char16_t* get_Path() const { return m_Path; }
  virtual void put_Path(const char16_t* text);
  [[nodiscard]] virtual const char16_t* get_PortName() const { return m_PortName; }
  virtual void put_PortName(const char16_t* text);
  [[nodiscard]] virtual const char16_t* get_FriendlyName() const { return m_FriendlyName; }
  [[nodiscard]] virtual bool IsFriendlyNameEmpty() const { return m_FriendlyName[0] == u'\0'; }
  virtual void put_FriendlyName(const char16_t* text);
  [[nodiscard]] virtual const char16_t* get_Description() const { return m_Description; }
  [[nodiscard]] virtual bool IsDescriptionEmpty() const { return m_Description[0] == u'\0'; }
  virtual void put_Description(const char16_t* text);
  [[nodiscard]] virtual std::uint32_t get_Kind() const { return m_Kind; }
  virtual void put_Kind(std::uint32_t kind) { m_Kind = kind; }
  [[nodiscard]] virtual bool HasKind(std::uint32_t mask) const { return (m_Kind & mask) == mask; }

  // Copies every field of `other` through its getters.
  void CopyFrom(const CPortDescriptor& other);

 private:
  char16_t m_Path[kPathCapacity];
  char16_t m_PortName[kPortNameCapacity];
  char16_t m_FriendlyName[kFriendlyNameCapacity];
  char16_t m_Description[kDescriptionCapacity];
  std::uint32_t m_Kind = PortKind_Other;
};

// Copies a wide text into a field of `capacity` characters: cleared, at most
// capacity - 1 characters, terminated. Null copies an empty text.
void CopyWideField(char16_t* field, std::size_t capacity, const char16_t* text);
// The length of a terminated wide text (0 for null).
[[nodiscard]] std::size_t WideLength(const char16_t* text);

// The speeds the identification tries a port of this kind at, in order: a
// Bluetooth serial port 115200 only, the maker's full USB port 115200 three
// times, any other port the whole list from 115200 down to 1200.
[[nodiscard]] std::vector<std::uint32_t> DetectionSpeedsFor(const CPortDescriptor* port);

}  // namespace TransportLayer
