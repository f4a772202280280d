/*
 * Collects received bytes into packets and lets each packet's format decide where the packet ends.
 * An offer goes from Add to the format's scan, which answers with a status and a byte count; the
 * packet then stores the accepted bytes and takes the status as its new state. Since the scan
 * reads the packet's current length, it has to run before the bytes are stored. Complete and
 * failed states lack the receiving bit, so they also shut the packet to further offers. Raw
 * packets stop at an expected length, text packets where their line format says so.
 */
#include "kvcomml/transport/Packet.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kvcomml/KvcLog.h"
#include "kvcomml/transport/LineFormats.h"

namespace TransportLayer {

using kvcomml::KvcLog;
using kvcomml::kLogIop;

namespace {

// The raw data array starts at most this big and grows with the data.
constexpr std::uint64_t kRawInitialReserve = 64 * 1024;

// Both bits of 0x12 must be present, because the refusal 0x14 shares bit 0x10 with it: 0x14 AND
// 0x12 is 0x10, which is not a match.
bool AcceptsStatus(std::uint64_t status) {
  return (status & ScanStatus_More) == ScanStatus_More || (status & ScanStatus_Complete) != 0;
}

void ReportMissingFormat(const CPacketBase& packet) {
  // Never to standard output: the library runs inside other programs.
  KvcLog(kvcomml::kSevVerbose, kLogIop, packet.get_LogContext().c_str(), "ERROR! ALGOIS NULL:!");
}

}  // namespace

// --- CPacketBase -----------------------------------------------------------------

CPacketBase::CPacketBase(std::uint32_t formatCode) : m_FormatCode(formatCode) {
  m_Format = MakeFormat(this, formatCode);
}

CPacketBase::~CPacketBase() = default;

// The code is compared whole here, unlike the mask test of HasFormat: a combination such as
// 0x30140 gets no format although it contains 0x140.
std::unique_ptr<CPacketFormat> CPacketBase::MakeFormat(CPacketBase* packet, std::uint32_t code) {
  switch (code) {
    case PacketFormat_RawData: return std::make_unique<CRawDataFormat>(packet);
    case PacketFormat_VerboseLine: return std::make_unique<CVerboseLineFormat>(packet);
    case PacketFormat_ResultLine: return std::make_unique<CResultLineFormat>(packet);
    case PacketFormat_CrLine: return std::make_unique<CCrLineFormat>(packet);
    case PacketFormat_CrLfLine: return std::make_unique<CCrLfLineFormat>(packet);
    default: return nullptr;
  }
}

// Destroys the old format object, so a pointer obtained from Format() before the call is dangling
// afterwards. The bytes already held and the state stay as they are.
void CPacketBase::ReplaceFormat(std::uint32_t code) {
  m_Format = MakeFormat(this, code);
  m_FormatCode = code;
}

bool CPacketBase::IsState(std::uint32_t lowMask, std::uint32_t highMask) const {
  // One load serves both halves, so they belong to the same moment even if another thread changes
  // the state. For example, state 0x32 passes a low mask of 0x10 or 0x20, while 0x200 passes
  // neither.
  const std::uint64_t state = m_State.load();
  const auto low = static_cast<std::uint32_t>(state);
  const auto high = static_cast<std::uint32_t>(state >> 32);
  return (low & lowMask) == lowMask && (high & highMask) == highMask;
}

bool CPacketBase::HasFormat(std::uint32_t mask) const { return m_Format != nullptr && m_Format->HasFormat(mask); }

// Without a format the output is still cleared, so a caller never reads a stale value after false;
// GetNumber and GetValue keep the same rule.
bool CPacketBase::GetText(std::string& text) const {
  if (m_Format == nullptr) {
    text.clear();
    ReportMissingFormat(*this);
    return false;
  }
  return m_Format->GetText(text);
}

bool CPacketBase::GetNumber(std::int64_t& number) const {
  if (m_Format == nullptr) {
    number = 0;
    ReportMissingFormat(*this);
    return false;
  }
  return m_Format->GetNumber(number);
}

bool CPacketBase::GetValue(std::string& value) const {
  if (m_Format == nullptr) {
    value.clear();
    ReportMissingFormat(*this);
    return false;
  }
  return m_Format->GetValue(value);
}

// --- CRawDataPacket ----------------------------------------------------------------

CRawDataPacket::CRawDataPacket() : CPacketBase(PacketFormat_RawData) {}

// Must come before the first Add, which refuses data until m_HasArray is set here. Success leaves
// the state alone, so a packet that has already failed is not reopened. With length 0, an empty
// block completes the packet and a nonempty one fails it.
void CRawDataPacket::SetExpectedLength(std::uint64_t length) {
  m_ExpectedLength = length;
  m_Data.clear();
  m_Data.shrink_to_fit();
  m_HasArray = false;
  if (length > kMaxPacketBytes) {
    KvcLog(kvcomml::kSevError, kLogIop, get_LogContext().c_str(),
           "CRawDataPacket::SetExpectedLength - the announced length %llu is above the limit of %llu bytes.",
           static_cast<unsigned long long>(length), static_cast<unsigned long long>(kMaxPacketBytes));
    SetState(PacketState_Failed);
    return;
  }
  try {
    // An announced 1 MiB reserves 65536 bytes at first, an announced 500 just 500.
    m_Data.reserve(static_cast<std::size_t>(std::min(length, kRawInitialReserve)));
  } catch (const std::bad_alloc&) {
    SetState(PacketState_Failed);
    return;
  }
  m_HasArray = true;
}

// Shared end of both Add forms: stores the bytes of an accepted status, then makes the status the
// state. A refused status stores nothing but still becomes the state, so an error closes the
// packet. Overrun and lack of memory fail the packet with the earlier bytes kept.
bool CRawDataPacket::Accept(std::uint64_t status, const unsigned char* data, std::uint64_t taken,
                            const char* fullText) {
  const bool accepted = AcceptsStatus(status);
  if (accepted) {
    if (m_Data.size() + taken > m_ExpectedLength) {
      KvcLog(kvcomml::kSevError, kLogIop, get_LogContext().c_str(), "%s", fullText);
      SetState(PacketState_Failed);
      return false;
    }
    try {
      const std::size_t needed = m_Data.size() + static_cast<std::size_t>(taken);
      // Worked case: with 100000 expected, 65536 held in a full array and 1000 arriving, 66536 are
      // needed, doubling gives 131072, and the cap brings the request down to 100000.
      if (needed > m_Data.capacity()) {
        // Doubling, but never past the expected length.
        m_Data.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(m_ExpectedLength, std::max<std::uint64_t>(needed, 2 * m_Data.capacity()))));
      }
      m_Data.insert(m_Data.end(), data, data + taken);
    } catch (const std::bad_alloc&) {
      SetState(PacketState_Failed);
      return false;
    }
  }
  SetState(status);
  return accepted;
}

// A block may reach past the end of the packet. The caller must go on from data + taken: with 8
// bytes lacking and 20 offered, taken is 8 and the other 12 belong to whatever follows.
bool CRawDataPacket::Add(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) {
  taken = 0;
  if (!IsState(PacketState_Receiving) || m_Format == nullptr || !m_HasArray) return false;
  const std::uint64_t status = m_Format->ScanBlock(data, length, taken);
  if (!AcceptsStatus(status)) taken = 0;
  const bool accepted = Accept(status, data, taken, "CRawDataPacket::Add data set- the Data Buffer is full.");
  if (!accepted) taken = 0;
  return accepted;
}

bool CRawDataPacket::Add(unsigned char byte) {
  if (!IsState(PacketState_Receiving) || m_Format == nullptr || !m_HasArray) return false;
  // Checked before the scan so that a byte beyond the expected length is logged as a full buffer;
  // this also covers an expected length of 0.
  if (m_Data.size() >= m_ExpectedLength) {
    KvcLog(kvcomml::kSevError, kLogIop, get_LogContext().c_str(),
           "CRawDataPacket::Add element - the Data Buffer is full.");
    SetState(PacketState_Failed);
    return false;
  }
  const std::uint64_t status = m_Format->ScanByte(byte);
  return Accept(status, &byte, 1, "CRawDataPacket::Add element - the Data Buffer is full.");
}

bool CRawDataPacket::GetAt(std::uint32_t index, unsigned char& byte) const {
  if (index >= m_Data.size()) return false;
  byte = m_Data[index];
  return true;
}

bool CRawDataPacket::Read(unsigned char* destination, std::uint64_t maximum, std::uint64_t& got) const {
  got = 0;
  // A null destination is accepted when maximum is 0; the call then succeeds with got at 0.
  if (destination == nullptr && maximum > 0) return false;
  got = std::min<std::uint64_t>(maximum, m_Data.size());
  if (got > 0) std::memcpy(destination, m_Data.data(), static_cast<std::size_t>(got));
  return true;
}

bool CRawDataPacket::ReadEnd(unsigned char* destination, std::uint64_t maximum, std::uint64_t& got) const {
  got = 0;
  if (destination == nullptr && maximum > 0) return false;
  got = std::min<std::uint64_t>(maximum, m_Data.size());
  // With 10 bytes held and a maximum of 4, the copy starts at index 6.
  if (got > 0) std::memcpy(destination, m_Data.data() + (m_Data.size() - got), static_cast<std::size_t>(got));
  return true;
}

// An empty packet counts as failure here. On each false return the array is null, so there is
// nothing to free.
bool CRawDataPacket::CopyOut(unsigned char*& array, std::uint64_t& length) const {
  array = nullptr;
  if (m_Data.empty()) {
    length = 0;
    return false;
  }
  array = new (std::nothrow) unsigned char[m_Data.size()];
  if (array == nullptr) return false;
  std::memcpy(array, m_Data.data(), m_Data.size());
  length = m_Data.size();
  return true;
}

// The constructor gives the copy a format bound to itself, so the two packets share nothing. The
// fields are copied directly because SetExpectedLength would empty the data. The caller owns the
// result.
CPacketBase* CRawDataPacket::Clone() const {
  auto* copy = new CRawDataPacket();
  copy->m_ExpectedLength = m_ExpectedLength;
  copy->m_HasArray = m_HasArray;
  copy->m_Data = m_Data;
  copy->m_State.store(m_State.load());
  return copy;
}

// Joins the bytes of another raw packet to this one. State and expected length stay unchanged, so
// the result may hold more than GetExpectedLength() says.
bool CRawDataPacket::Append(const CPacketBase* other) {
  if (other == nullptr || !other->HasFormat(m_FormatCode)) return false;
  const std::uint32_t extra = other->GetLength();
  if (m_Data.size() + extra > kMaxPacketBytes) return false;
  const std::size_t start = m_Data.size();
  m_Data.resize(start + extra);
  std::uint64_t got = 0;
  (void)other->Read(m_Data.data() + start, extra, got);
  // Cuts off the zero bytes that resize added but Read did not fill.
  m_Data.resize(start + static_cast<std::size_t>(got));
  m_HasArray = true;
  return true;
}

// --- CStringPacket -----------------------------------------------------------------

CStringPacket::CStringPacket(std::uint32_t formatCode) : CPacketBase(formatCode) {}

// Common path of both Add forms; element selects ScanByte for a single byte, otherwise the block
// is scanned. On every false return taken is 0, so the caller still has the whole offer in hand.
bool CStringPacket::Offer(const unsigned char* data, std::uint64_t length, std::uint64_t& taken, bool element) {
  taken = 0;
  if (!IsState(PacketState_Receiving) || m_Format == nullptr) return false;
  std::uint64_t status = 0;
  if (element) {
    status = m_Format->ScanByte(*data);
    taken = AcceptsStatus(status) ? 1 : 0;
  } else {
    status = m_Format->ScanBlock(data, length, taken);
  }
  if (AcceptsStatus(status)) {
    if (m_Data.size() + taken > kMaxPacketBytes) {
      KvcLog(kvcomml::kSevError, kLogIop, get_LogContext().c_str(),
             "CStringPacket::Add - the line is longer than %llu bytes.",
             static_cast<unsigned long long>(kMaxPacketBytes));
      taken = 0;
      SetState(PacketState_Failed);
      return false;
    }
    m_Data.insert(m_Data.end(), data, data + taken);
    SetState(status);
    return true;
  }
  taken = 0;
  if ((status & ScanStatus_NotThisFormat) == ScanStatus_NotThisFormat) {
    // True for 0x140, 0x10140 and 0x20140. Code 0x120 lacks bit 0x40, so a packet that has
    // switched does not match again and the retry ends.
    if (m_Format->HasFormat(PacketFormat_VerboseLine)) {
      // Not a framed line (an echo of the command): a line ended by 13.
      ReplaceFormat(PacketFormat_CrLine);
      // The refused bytes are offered again in full, since none were stored; bytes accepted
      // earlier remain in front of them.
      return Offer(data, length, taken, element);
    }
    SetState(PacketState_Failed);
    return false;
  }
  SetState(status);
  return false;
}

bool CStringPacket::Add(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) {
  return Offer(data, length, taken, false);
}

bool CStringPacket::Add(unsigned char byte) {
  std::uint64_t taken = 0;
  return Offer(&byte, 1, taken, true);
}

bool CStringPacket::GetAt(std::uint32_t index, unsigned char& byte) const {
  if (index >= m_Data.size()) return false;
  byte = m_Data[index];
  return true;
}

bool CStringPacket::Read(unsigned char* destination, std::uint64_t maximum, std::uint64_t& got) const {
  got = 0;
  if (destination == nullptr && maximum > 0) return false;
  // Text shorter than the destination is thus followed by a zero byte: "OK" read into 8 bytes
  // leaves six zeros. Text that fills the destination has no terminator, so callers must go by
  // got.
  if (maximum > 0) std::memset(destination, 0, static_cast<std::size_t>(maximum));
  got = std::min<std::uint64_t>(maximum, m_Data.size());
  if (got > 0) std::memcpy(destination, m_Data.data(), static_cast<std::size_t>(got));
  return true;
}

bool CStringPacket::ReadEnd(unsigned char* destination, std::uint64_t maximum, std::uint64_t& got) const {
  return Read(destination, maximum, got);
}

bool CStringPacket::CopyOut(unsigned char*& array, std::uint64_t& length) const {
  array = nullptr;
  if (length == 0) return false;
  // At least one byte is allocated, so an empty text succeeds with a non-null array and length 0.
  // The length argument is read on entry as well as written.
  array = new (std::nothrow) unsigned char[std::max<std::size_t>(m_Data.size(), 1)];
  if (array == nullptr) return false;
  if (!m_Data.empty()) std::memcpy(array, m_Data.data(), m_Data.size());
  length = m_Data.size();
  return true;
}

CPacketBase* CStringPacket::Clone() const {
  // m_FormatCode follows a format switch, so the copy of a switched packet goes on with the
  // CR-line format.
  auto* copy = new CStringPacket(m_FormatCode);
  copy->m_ExpectedLength = m_ExpectedLength;
  copy->m_Data = m_Data;
  copy->m_State.store(m_State.load());
  return copy;
}

// Any text format may be joined to any other; raw packets are refused. The state is not touched,
// so appending neither completes nor reopens the packet.
bool CStringPacket::Append(const CPacketBase* other) {
  if (other == nullptr || !other->HasFormat(PacketFormat_Text)) return false;
  const std::uint32_t extra = other->GetLength();
  if (m_Data.size() + extra > kMaxPacketBytes) return false;
  const std::size_t start = m_Data.size();
  m_Data.resize(start + extra);
  for (std::uint32_t i = 0; i < extra; ++i) (void)other->GetAt(i, m_Data[start + i]);
  return true;
}

// The caller owns the packet. An unknown code still yields a text packet, but one without a
// format: its Add refuses everything and its text accessors fail.
CPacketBase* CreatePacket(std::uint32_t formatCode) {
  if (formatCode == PacketFormat_RawData) return new CRawDataPacket();
  return new CStringPacket(formatCode);
}

}  // namespace TransportLayer
