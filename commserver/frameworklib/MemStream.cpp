/*
 * Writes and reads little-endian binary data in memory. The output stream owns a growing buffer
 * with a write offset and a separate end mark; its error is sticky, so a caller can write a whole
 * sequence and check once through GetData. The input stream walks over the caller's bytes, and a
 * read that does not fit returns zero, null or an empty string and moves to the end.
 */
#include "commserver/frameworklib/MemStream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "commserver/frameworklib/Debug.h"

namespace System::RPC {
namespace {

constexpr int kNoMemory = 12;
constexpr std::uint64_t kMaxSize = std::numeric_limits<unsigned>::max();

}  // namespace

MemOutputStream::MemOutputStream() : MemOutputStream(kMinCapacity) {}

MemOutputStream::MemOutputStream(unsigned initialCapacity)
    : m_InitialCapacity(initialCapacity < kMinCapacity ? kMinCapacity : initialCapacity) {
  m_Buffer = static_cast<unsigned char*>(std::malloc(m_InitialCapacity));
  if (m_Buffer == nullptr) {
    m_Error = kNoMemory;
    return;
  }
  m_Capacity = m_InitialCapacity;
}

MemOutputStream::~MemOutputStream() { std::free(m_Buffer); }

// The length is the current offset, not the end: after writing 10 bytes and SetOffset(2) it is 2,
// so go back to the end first. The pointer is the stream's own buffer and goes stale when that
// grows, is reset or is destroyed.
const void* MemOutputStream::GetData(unsigned* length) {
  if (m_Error != 0 || m_Buffer == nullptr) {
    if (length != nullptr) *length = 0;
    return nullptr;
  }
  if (length != nullptr) *length = m_Offset;
  return m_Buffer;
}

void MemOutputStream::Reset() {
  std::free(m_Buffer);
  m_Buffer = static_cast<unsigned char*>(std::malloc(m_InitialCapacity));
  m_Capacity = m_Buffer == nullptr ? 0 : m_InitialCapacity;
  if (m_Buffer == nullptr) m_Error = kNoMemory;
  m_Offset = 0;
  m_End = 0;
}

// Room for `needed` bytes and three more, grown to the next multiple of
// 1024 past that.
bool MemOutputStream::Reserve(std::uint64_t needed) {
  if (needed + 3 <= m_Capacity) return true;
  // With a capacity of 1024, 1021 bytes still fit; 1022 gives 2049 / 1024 * 1024 = 2048. The
  // 64-bit type keeps the sum from wrapping.
  const std::uint64_t grown = (needed + 3 + 1024) / 1024 * 1024;
  if (grown > kMaxSize) {
    m_Error = kNoMemory;
    return false;
  }
  // Kept apart from m_Buffer because a failed realloc leaves the old block allocated, and the
  // destructor must still free it.
  auto* buffer = static_cast<unsigned char*>(std::realloc(m_Buffer, grown));
  if (buffer == nullptr) {
    m_Error = kNoMemory;
    return false;
  }
  m_Buffer = buffer;
  m_Capacity = static_cast<unsigned>(grown);
  return true;
}

void MemOutputStream::Write(const void* data, unsigned length) {
  if (m_Error != 0 || m_Buffer == nullptr || length == 0 || data == nullptr) return;
  const std::uint64_t end = std::uint64_t{m_Offset} + length;
  if (!Reserve(end)) return;
  std::memcpy(m_Buffer + m_Offset, data, length);
  m_Offset = static_cast<unsigned>(end);
  // The end only rises, so going back to overwrite an earlier field does not shorten the data.
  if (m_Offset > m_End) m_End = m_Offset;
}

void MemOutputStream::WriteUInt16(std::uint16_t v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  Write(b, 2);
}

void MemOutputStream::WriteUInt32(std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  Write(b, 4);
}

void MemOutputStream::WriteStr(const char* text) {
  const char* s = text == nullptr ? "" : text;
  // The terminator is written too: "ab" takes three bytes, and null is written as a single zero
  // byte.
  const std::size_t length = std::strlen(s) + 1;
  if (length > kMaxSize) {
    m_Error = kNoMemory;
    return;
  }
  Write(s, static_cast<unsigned>(length));
}

void MemOutputStream::SetOffset(unsigned offset) {
  if (m_Error == 0 && m_Buffer != nullptr && offset > m_End) {
    if (!Reserve(offset)) return;
    // The gap is zeroed, as realloc leaves new bytes undefined: from end 4 to offset 10, bytes 4
    // to 9 become 0.
    std::memset(m_Buffer + m_End, 0, offset - m_End);
    m_End = offset;
  }
  m_Offset = offset;
}

MemInputStream::MemInputStream() = default;

MemInputStream::MemInputStream(const void* data, unsigned length) { MemInputStream::SetData(data, length); }

MemInputStream::~MemInputStream() = default;

// Only the pointer is kept, so the data must outlive the stream and the pointers that Read and
// ReadStr return.
void MemInputStream::SetData(const void* data, unsigned length) {
  m_Data = static_cast<const unsigned char*>(data);
  m_Len = data == nullptr ? 0 : length;
  m_Offset = 0;
}

const unsigned char* MemInputStream::Take(unsigned count) {
  // Comparing with the remainder avoids an overflowing sum and relies on m_Offset never exceeding
  // m_Len. With 3 bytes left, ReadUInt32 returns 0 and uses them up.
  if (m_Data == nullptr || count > m_Len - m_Offset) {
    m_Offset = m_Len;
    return nullptr;
  }
  const unsigned char* p = m_Data + m_Offset;
  m_Offset += count;
  return p;
}

std::uint8_t MemInputStream::ReadUInt8() {
  const unsigned char* p = Take(1);
  return p == nullptr ? 0 : p[0];
}

std::uint16_t MemInputStream::ReadUInt16() {
  const unsigned char* p = Take(2);
  return p == nullptr ? 0 : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t MemInputStream::ReadUInt32() {
  const unsigned char* p = Take(4);
  if (p == nullptr) return 0;
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

const void* MemInputStream::Read(unsigned count) { return Take(count); }

const char* MemInputStream::ReadStr() {
  const unsigned left = m_Len - m_Offset;
  const void* zero = m_Data == nullptr ? nullptr : std::memchr(m_Data + m_Offset, 0, left);
  if (zero == nullptr) {
    m_Offset = m_Len;
    return "";
  }
  const auto* s = reinterpret_cast<const char*>(m_Data + m_Offset);
  // Steps past the terminator: a string at 4 with its zero at 6 leaves the offset at 7.
  m_Offset = static_cast<unsigned>(static_cast<const unsigned char*>(zero) - m_Data) + 1;
  return s;
}

void MemInputStream::SetOffset(unsigned offset) {
  if (offset > m_Len) {
    Diagnostics::CDebug::Assert(true, "offset <= m_Len", __FILE__, __LINE__);
    // Clamped to keep the remainder in Take and ReadStr from wrapping below zero.
    offset = m_Len;
  }
  m_Offset = offset;
}

}  // namespace System::RPC
