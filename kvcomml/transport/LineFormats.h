#pragma once
// The response-line formats of the packets (codes in PacketFormat.h):
//
//   0x140   CVerboseLineFormat  S3 S4 text S3 S4, complete at the second pair
//   0x20140 CResultLineFormat   S3 S4 text S3, complete at the first S3 after
//                               the first two bytes
//   0x120   CCrLineFormat       complete at the first 13
//   0x10140 CCrLfLineFormat     complete at the first 13 directly followed by 10
//
// S3 and S4 are the packet's terminators (13 and 10 by default). The verbose
// and result formats take a line only when it begins with S3 S4 (or S4 S3
// S4); any other start is refused with 0x14, and the packet goes on with the
// CR-line format on the same bytes (so the phone's echo of a command becomes
// a CR-line packet). A format object serves one line; its fields never reset.
//
// The text accessors are the same for the four formats: GetText is the line
// without its framing (up to three leading terminators, a trailing S3 or
// S3 S4; a packet of three bytes or fewer, another ending or an empty text
// fail); GetValue the text after its first ":" with one leading space
// removed (the whole text without a colon; nothing or a single space after
// the colon fails); GetNumber that value read as a signed decimal number
// (leading blanks and a sign allowed, reading stops at the first other
// character, no digits give 0, out-of-range values saturate).
#include <cstdint>
#include <string>

#include "kvcomml/transport/PacketFormat.h"

namespace TransportLayer {

class CLineFormat : public CPacketFormat {
 public:
  using CPacketFormat::CPacketFormat;
  bool GetText(std::string& text) override;
  bool GetNumber(std::int64_t& number) override;
  bool GetValue(std::string& value) override;
  // Whether the byte may stand at this position of the line (position = the
  // packet's length before the byte).
  virtual bool AcceptByte(std::uint64_t position, unsigned char byte) = 0;

 protected:
  // The status of one byte at `position`; the per-byte rule of each format.
  virtual std::uint64_t ScanAt(std::uint64_t position, unsigned char byte) = 0;
  // Scans from the block's start until the line completes, a byte is refused
  // or the block ends; `emptyStatus` answers an empty block.
  std::uint64_t ScanLine(const unsigned char* data, std::uint64_t length, std::uint64_t& taken,
                         std::uint64_t emptyStatus);
  [[nodiscard]] unsigned char S3() const;
  [[nodiscard]] unsigned char S4() const;
  [[nodiscard]] std::uint64_t Position() const;
};

// The start rule shared by the verbose and result formats, with the last
// byte scanned and the one before it.
class CFramedLineFormat : public CLineFormat {
 public:
  using CLineFormat::CLineFormat;
  bool AcceptByte(std::uint64_t position, unsigned char byte) override;
  std::uint64_t ScanBlock(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) override;
  std::uint64_t ScanByte(unsigned char byte) override;

 protected:
  void Shift(unsigned char byte) {
    m_BeforeLast = m_Last;
    m_Last = byte;
  }
  unsigned char m_Last = 0;
  unsigned char m_BeforeLast = 0;
};

class CVerboseLineFormat : public CFramedLineFormat {
 public:
  explicit CVerboseLineFormat(CPacketBase* packet) : CFramedLineFormat(packet, PacketFormat_VerboseLine) {}

 protected:
  std::uint64_t ScanAt(std::uint64_t position, unsigned char byte) override;

 private:
  unsigned char m_Pairs = 0;  // S3 S4 pairs seen
};

class CResultLineFormat : public CFramedLineFormat {
 public:
  explicit CResultLineFormat(CPacketBase* packet) : CFramedLineFormat(packet, PacketFormat_ResultLine) {}

 protected:
  std::uint64_t ScanAt(std::uint64_t position, unsigned char byte) override;
};

class CCrLineFormat : public CLineFormat {
 public:
  explicit CCrLineFormat(CPacketBase* packet) : CLineFormat(packet, PacketFormat_CrLine) {}
  bool AcceptByte(std::uint64_t position, unsigned char byte) override;
  std::uint64_t ScanBlock(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) override;
  std::uint64_t ScanByte(unsigned char byte) override;

 protected:
  std::uint64_t ScanAt(std::uint64_t position, unsigned char byte) override;
};

class CCrLfLineFormat : public CLineFormat {
 public:
  explicit CCrLfLineFormat(CPacketBase* packet) : CLineFormat(packet, PacketFormat_CrLfLine) {}
  bool AcceptByte(std::uint64_t position, unsigned char byte) override;
  std::uint64_t ScanBlock(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) override;
  std::uint64_t ScanByte(unsigned char byte) override;

 protected:
  std::uint64_t ScanAt(std::uint64_t position, unsigned char byte) override;

 private:
  unsigned char m_Last = 0;
};

// A UTF-8 text kept as wide characters (file names for the wide file calls).
// The text is converted through CTextUtils and owned; an invalid sequence is
// skipped by the conversion. get_Text is never null ("" for no text).
class CUtf8WideText {
 public:
  CUtf8WideText(const char* utf8, unsigned length);
  ~CUtf8WideText();
  CUtf8WideText(const CUtf8WideText&) = delete;
  CUtf8WideText& operator=(const CUtf8WideText&) = delete;
  [[nodiscard]] const char16_t* get_Text() const { return m_Text != nullptr ? m_Text : u""; }

 private:
  bool m_Owned = false;
  char16_t* m_Text = nullptr;
};

}  // namespace TransportLayer
