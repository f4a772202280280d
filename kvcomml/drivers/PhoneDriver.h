#pragma once
// CPhoneDriver: how one phone model of the maker is spoken to. The AT task
// asks its device's driver for the command tree of a named procedure and
// for the bytes of the named packets of an object write; the channel asks
// it for the encoding of the texts the phone sends; the device manager for
// the categories it stores and the capability record. This base gives
// every operation a neutral answer and holds the driver's identity: a
// reference unique in the process (the driver counter, which starts at the
// tick count), the maker and the designation. A driver keeps no other
// state, so it may be used from any thread.
//
// Encoding codes: only the value modulo 100 counts: 1 the driver's own
// encoding (GetTextEncoding, resolved again), 2 the GSM alphabet, 3 and 4
// UCS-2 low byte first, 5 and 6 UCS-2 as hexadecimal text, 7 Windows-1252,
// anything else UTF-8 unchanged (no converter). SelectConverter applies it.
#include <cstdint>
#include <string>

#include "kvcomml/KvsExports.h"

namespace System::Text {
class Utf8Converter;
}
namespace TransportLayer {
class COutputBuffer;
}

namespace kvcomml {

class CCmdSequence;
class CCallMessage;
class CNodeProcessorTable;

// One (key, text value) pair of the inputs a packet builder is handed; a
// list of them ends with a null key.
struct DriverParameter {
  const char* key;
  const char* value;
};

// Result codes of the packet builders, shared with MapPhoneError's numbers.
inline constexpr int PacketResult_Done = 0;
inline constexpr int PacketResult_NotHandled = 4;
inline constexpr int PacketResult_NoMemory = 20;
inline constexpr int PacketResult_CannotRead = 22;
inline constexpr int PacketResult_UnknownType = 1001;
inline constexpr int PacketResult_ShortFile = 1002;
inline constexpr int PacketResult_WriteFailed = 1006;
inline constexpr int PacketResult_BadParameter = 1007;

class CPhoneDriver {
 public:
  CPhoneDriver();
  virtual ~CPhoneDriver() = default;
  CPhoneDriver(const CPhoneDriver&) = delete;
  CPhoneDriver& operator=(const CPhoneDriver&) = delete;

  virtual bool AcceptsProcedure(const std::string& /*procedure*/) { return true; }
  // Sets `root` to null; the base builds nothing and answers false.
  virtual bool BuildProcedure(CNodeProcessorTable* task, const std::string& procedure, CCmdSequence** root,
                              std::uint32_t unused);
  virtual std::uint32_t MapPhoneError(std::uint32_t phoneError) { return phoneError; }
  virtual int BuildPacket(TransportLayer::COutputBuffer* output, const std::string& packet,
                          const DriverParameter* parameters, CCallMessage* callNode);
  [[nodiscard]] virtual const char* GetCategoryName(std::uint32_t /*category*/) { return nullptr; }
  virtual bool GetTypeTag(std::uint32_t category, const char* extension, char* buffer, std::uint32_t size);
  [[nodiscard]] virtual const char* GetTypeExtension(const char* tag) { return tag; }
  virtual bool NewAlea(char* out, std::uint32_t size);
  [[nodiscard]] virtual std::uint32_t GetTextEncoding() { return 0; }
  [[nodiscard]] virtual std::string GetCharsetName() { return "UCS2"; }
  // PictureFile empty, the screen rectangle 0, SizeCount 1, Categories and
  // the first size entries and size index 0; nothing else is written.
  virtual void FillCapabilities(KvsDrvInfoRecord* record);
  [[nodiscard]] virtual bool SelectsFirstDeviceKind() { return false; }
  [[nodiscard]] virtual bool IsUmtsModel() { return false; }

  [[nodiscard]] std::uint32_t GetReference() const { return m_Reference; }
  [[nodiscard]] const std::string& GetMaker() const { return m_Maker; }
  [[nodiscard]] const std::string& GetDesignation() const { return m_Designation; }

 protected:
  std::uint32_t m_Reference;
  std::string m_Maker;
  std::string m_Designation;
};

// The converter of an encoding code for `driver` (null: the text passes
// unchanged). A driver whose own encoding is code 1 again gives none.
[[nodiscard]] System::Text::Utf8Converter* SelectConverter(CPhoneDriver* driver, std::uint32_t code);

// The library's number of a phone's "+CME ERROR:" number: the maker's 39
// pairs (keys raised by 10 000 000 in the GPRS numbering); otherwise a
// number from 1 to 99 stays, any other gives 100.
[[nodiscard]] std::uint32_t MapMarvoPhoneError(std::uint32_t phoneError, bool umtsNumbering);

}  // namespace kvcomml
