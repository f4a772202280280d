/*
 * Decides byte by byte where a response line ends and extracts its text, value or number. The
 * ScanBlock methods pass a block to the shared ScanLine, which calls the format's own ScanAt for
 * each byte until the line completes, is refused or the block runs out. The formats keep only the
 * last bytes seen, so a line may be spread over several blocks. The text accessors read the bytes
 * back from the packet and build on each other: GetNumber uses GetValue, which uses GetText. A
 * small holder for converted wide text closes the code.
 */
#include "kvcomml/transport/LineFormats.h"

#include <cstdlib>

#include "commserver/frameworklib/TextUtils.h"
#include "kvcomml/transport/Packet.h"

namespace TransportLayer {

namespace {

bool IsLineTerminator(unsigned char byte, unsigned char s3, unsigned char s4) { return byte == s3 || byte == s4; }

}  // namespace

unsigned char CLineFormat::S3() const { return m_Packet != nullptr ? m_Packet->get_S3() : 13; }
unsigned char CLineFormat::S4() const { return m_Packet != nullptr ? m_Packet->get_S4() : 10; }
std::uint64_t CLineFormat::Position() const { return m_Packet != nullptr ? m_Packet->GetLength() : 0; }

bool CLineFormat::GetText(std::string& text) {
  text.clear();
  if (m_Packet == nullptr) return false;
  const std::uint32_t length = m_Packet->GetLength();
  if (length <= 3) return false;
  const unsigned char s3 = S3();
  const unsigned char s4 = S4();
  unsigned char byte = 0;
  // Up to three are skipped because a framed line may open with S4 S3 S4.
  std::uint32_t begin = 0;
  while (begin < 3 && m_Packet->GetAt(begin, byte) && IsLineTerminator(byte, s3, s4)) ++begin;
  unsigned char last = 0;
  unsigned char beforeLast = 0;
  (void)m_Packet->GetAt(length - 1, last);
  (void)m_Packet->GetAt(length - 2, beforeLast);
  std::uint32_t end = length;
  // The pair is tested before the single S3. For 13 10 O K 13 10, begin is 2 and end is 4, which
  // leaves "OK".
  if (beforeLast == s3 && last == s4) {
    end -= 2;
  } else if (last == s3) {
    end -= 1;
  } else {
    return false;
  }
  // Framing alone can overlap: 13 10 13 10 gives begin 3 and end 2, which would underflow the
  // length below.
  if (end <= begin) return false;
  text.reserve(end - begin);
  for (std::uint32_t i = begin; i < end; ++i) {
    (void)m_Packet->GetAt(i, byte);
    text.push_back(static_cast<char>(byte));
  }
  return true;
}

bool CLineFormat::GetValue(std::string& value) {
  value.clear();
  std::string text;
  if (!GetText(text)) return false;
  // Only the first colon splits: "+CSQ: 15,99" gives "15,99", and "A:B:C" gives "B:C".
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    value = std::move(text);
    return true;
  }
  std::size_t start = colon + 1;
  if (start < text.size() && text[start] == ' ') ++start;
  if (start >= text.size()) return false;
  value = text.substr(start);
  return true;
}

bool CLineFormat::GetNumber(std::int64_t& number) {
  number = 0;
  std::string value;
  if (!GetValue(value)) return false;
  // True only means that a value was there: "15,99" gives 15, and "abc" gives 0, also with true.
  const long long read = std::strtoll(value.c_str(), nullptr, 10);  // saturates out of range
  number = static_cast<std::int64_t>(read);
  return true;
}

std::uint64_t CLineFormat::ScanLine(const unsigned char* data, std::uint64_t length, std::uint64_t& taken,
                                    std::uint64_t emptyStatus) {
  taken = 0;
  if (m_Packet == nullptr || data == nullptr) return ScanStatus_Error;
  if (length == 0) return emptyStatus;
  // Read once, as the positions are counted from the packet's length before this block is added.
  const std::uint64_t start = Position();
  std::uint64_t status = ScanStatus_More;
  for (std::uint64_t i = 0; i < length; ++i) {
    status = ScanAt(start + i, data[i]);
    // A refused byte is not counted in taken, while a completing one is. With the CR format, "OK"
    // 13 "AT" gives taken 3 and leaves "AT" to the caller.
    if (status == ScanStatus_NotThisFormat) break;
    taken = i + 1;
    if (status != ScanStatus_More) break;
  }
  return status;
}

// --- the verbose and result formats ---------------------------------------

bool CFramedLineFormat::AcceptByte(std::uint64_t position, unsigned char byte) {
  const unsigned char s3 = S3();
  const unsigned char s4 = S4();
  switch (position) {
    case 0:
      return byte == s3 || byte == s4;
    case 1:
      if (byte == s3) return m_Last == s4;
      if (byte == s4) return m_Last == s3;
      return true;
    // The start is settled only here. After 13 'A', the 'A' has passed position 1, and the third
    // byte is refused because the second was not S4.
    case 2:
      if (m_BeforeLast == s3) return m_Last == s4;
      if (m_BeforeLast == s4) return m_Last == s3 && byte == s4;
      return true;
    default:
      return true;
  }
}

std::uint64_t CFramedLineFormat::ScanByte(unsigned char byte) {
  if (m_Packet == nullptr) return ScanStatus_Error;
  return ScanAt(Position(), byte);
}

// An empty block is an error for the framed formats, whereas the CR formats simply ask for more.
std::uint64_t CFramedLineFormat::ScanBlock(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) {
  return ScanLine(data, length, taken, ScanStatus_Error);
}

std::uint64_t CVerboseLineFormat::ScanAt(std::uint64_t position, unsigned char byte) {
  if (!AcceptByte(position, byte)) return ScanStatus_NotThisFormat;
  // Tested before Shift, while m_Last is still the previous byte. In 13 10 O K 13 10 the pairs end
  // at positions 1 and 5, and the second completes the line.
  const bool pair = m_Last == S3() && byte == S4();
  // The cap keeps the one-byte counter from wrapping to 0, which would make a finished line look
  // open again.
  if (pair && m_Pairs < 255) ++m_Pairs;
  Shift(byte);
  if (pair && m_Pairs == 2) return ScanStatus_Complete;
  return m_Pairs > 2 ? ScanStatus_Error : ScanStatus_More;
}

std::uint64_t CResultLineFormat::ScanAt(std::uint64_t position, unsigned char byte) {
  if (!AcceptByte(position, byte)) return ScanStatus_NotThisFormat;
  Shift(byte);
  return position > 1 && byte == S3() ? ScanStatus_Complete : ScanStatus_More;
}

// --- the CR and CR LF formats ------------------------------------------------

bool CCrLineFormat::AcceptByte(std::uint64_t /*position*/, unsigned char /*byte*/) { return true; }

// Compares with the literal 13, not with the packet's S3, and refuses no byte.
std::uint64_t CCrLineFormat::ScanAt(std::uint64_t /*position*/, unsigned char byte) {
  return byte == 13 ? ScanStatus_Complete : ScanStatus_More;
}

std::uint64_t CCrLineFormat::ScanByte(unsigned char byte) {
  if (m_Packet == nullptr) return ScanStatus_Error;
  return ScanAt(Position(), byte);
}

std::uint64_t CCrLineFormat::ScanBlock(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) {
  return ScanLine(data, length, taken, ScanStatus_More);
}

bool CCrLfLineFormat::AcceptByte(std::uint64_t /*position*/, unsigned char /*byte*/) { return true; }

std::uint64_t CCrLfLineFormat::ScanAt(std::uint64_t /*position*/, unsigned char byte) {
  const bool complete = m_Last == 13 && byte == 10;
  // Kept across calls, so a 13 at the end of one block and a 10 at the start of the next still
  // complete the line.
  m_Last = byte;
  return complete ? ScanStatus_Complete : ScanStatus_More;
}

std::uint64_t CCrLfLineFormat::ScanByte(unsigned char byte) {
  if (m_Packet == nullptr) return ScanStatus_Error;
  return ScanAt(Position(), byte);
}

std::uint64_t CCrLfLineFormat::ScanBlock(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) {
  return ScanLine(data, length, taken, ScanStatus_More);
}

// --- CUtf8WideText -------------------------------------------------------------

CUtf8WideText::CUtf8WideText(const char* utf8, unsigned length) {
  if (utf8 == nullptr) return;
  char16_t* wide = nullptr;
  (void)System::Text::CTextUtils::ConvertUTF8toWCHAR_NF(utf8, length, wide);
  m_Text = wide;
  // Stays false when the conversion yields nothing; get_Text then returns the empty text.
  m_Owned = wide != nullptr;
}

CUtf8WideText::~CUtf8WideText() {
  if (m_Owned) delete[] m_Text;
}

}  // namespace TransportLayer
