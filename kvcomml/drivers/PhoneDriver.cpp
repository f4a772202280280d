/*
 * Supplies the fallback behaviour of a phone driver and two free functions that turn a phone's
 * numbers into the library's own. The virtual methods here refuse or blank their outputs, so a
 * derived driver overrides just what its model supports. SelectConverter may call back into the
 * driver through GetTextEncoding, while MapMarvoPhoneError works from a constant table and needs
 * no driver.
 */
#include "kvcomml/drivers/PhoneDriver.h"

#include <cstring>

#include "commserver/frameworklib/GsmConv.h"
#include "commserver/frameworklib/Latin1Conv.h"
#include "commserver/frameworklib/UcsConv.h"
#include "commserver/frameworklib/UcsHexConv.h"
#include "kvcomml/at/ObjectCounters.h"

namespace kvcomml {

namespace {

struct PhoneErrorPair {
  std::uint32_t phone;
  std::uint32_t library;
};

// Column by column as the maker numbers them (UMTS keys).
constexpr PhoneErrorPair kPhoneErrorPairs[39] = {
    {65501, 1001}, {65502, 1002}, {65503, 1003}, {65504, 20},   {65505, 22},   {65506, 1004}, {65507, 1005},
    {65508, 1006}, {65509, 1007}, {65510, 1008}, {65511, 1009}, {65512, 21},   {65535, 1007}, {65534, 20},
    {65533, 1006}, {65532, 1005}, {65531, 1010}, {65530, 1011}, {65529, 1003}, {65528, 22},   {65527, 1012},
    {65526, 1013}, {65525, 1001}, {65524, 1001}, {65523, 20},   {65522, 1014}, {65521, 1002}, {65001, 1015},
    {65002, 1016}, {65003, 1017}, {65004, 20},   {65005, 1018}, {65006, 1019}, {65007, 1020}, {65008, 1021},
    {65009, 1022}, {65010, 1023}, {65011, 1024}, {65012, 1009},
};

constexpr std::uint32_t kGprsErrorOffset = 10000000;

}  // namespace

// Maker and designation start empty; being protected without setters, they are for a derived class
// to fill.
CPhoneDriver::CPhoneDriver() : m_Reference(NextObjectId(ObjectCounter::Driver)) {}

bool CPhoneDriver::BuildProcedure(CNodeProcessorTable* /*task*/, const std::string& /*procedure*/,
                                  CCmdSequence** root, std::uint32_t /*unused*/) {
  // Cleared even though the call fails, so a caller's old pointer can't be taken for a new tree.
  if (root != nullptr) *root = nullptr;
  return false;
}

int CPhoneDriver::BuildPacket(TransportLayer::COutputBuffer* /*output*/, const std::string& /*packet*/,
                              const DriverParameter* /*parameters*/, CCallMessage* /*callNode*/) {
  return PacketResult_NotHandled;
}

bool CPhoneDriver::GetTypeTag(std::uint32_t /*category*/, const char* /*extension*/, char* /*buffer*/,
                              std::uint32_t /*size*/) {
  // Unlike NewAlea, this leaves the buffer untouched, so its content means nothing after false.
  return false;
}

bool CPhoneDriver::NewAlea(char* out, std::uint32_t size) {
  // The size test keeps the terminator from being written into a zero-length buffer.
  if (out != nullptr && size > 0) out[0] = '\0';
  return false;
}

void CPhoneDriver::FillCapabilities(KvsDrvInfoRecord* record) {
  if (record == nullptr) return;
  record->PictureFile[0] = '\0';
  record->ScreenLeft = 0;
  record->ScreenTop = 0;
  record->ScreenRight = 0;
  record->ScreenBottom = 0;
  // One size is announced, and its entry is the zero width and height set below.
  record->SizeCount = 1;
  record->Categories = 0;
  record->SizeHeights[0] = 0;
  record->SizeWidths[0] = 0;
  record->SizeIndexes[0] = 0;
}

System::Text::Utf8Converter* SelectConverter(CPhoneDriver* driver, std::uint32_t code) {
  // Code 1 means "the driver's own encoding"; asked once, so a driver that
  // answered 1 itself cannot make this loop.
  for (int pass = 0; pass < 2; ++pass) {
    // Code 107 acts as 7, since 107 % 100 - 1 is 6.
    const std::uint32_t r = code % 100 - 1;  // unsigned: code 0 gives a large r
    switch (r) {
      case 0:
        if (driver == nullptr || pass > 0) return nullptr;
        code = driver->GetTextEncoding();
        // Continues the for loop, not the switch: if the driver answers 7, the second pass has r =
        // 6 and returns Latin1Conv.
        continue;
      case 1:
        return System::Text::GsmConv::Instance();
      case 2:
      case 3:
        return System::Text::UcsConv::Instance();
      case 4:
      case 5:
        return System::Text::UcsHexConv::Instance();
      case 6:
        return System::Text::Latin1Conv::Instance();
      default:
        return nullptr;
    }
  }
  return nullptr;
}

std::uint32_t MapMarvoPhoneError(std::uint32_t phoneError, bool umtsNumbering) {
  const std::uint32_t offset = umtsNumbering ? 0 : kGprsErrorOffset;
  for (const PhoneErrorPair& pair : kPhoneErrorPairs) {
    // With GPRS numbering 10065504 matches key 65504 and gives 20; a bare 65504 matches nothing
    // there and ends as 100.
    if (pair.phone + offset == phoneError) return pair.library;
  }
  if (phoneError >= 1 && phoneError <= 99) return phoneError;
  // Zero also lands here, so an unmapped 0 is reported as 100 and not as success.
  return 100;
}

}  // namespace kvcomml
