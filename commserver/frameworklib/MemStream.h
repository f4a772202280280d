#pragma once
// MemOutputStream and MemInputStream: flat little-endian records of
// integers, booleans and strings, written and read back in a known order (no
// type tags, no alignment). The cache server builds its synchronisation
// event records with them.
//
// MemOutputStream grows its buffer (multiples of 1024 bytes) as it is
// written; a failed allocation is recorded once (error 12) and from then on
// writes are ignored and GetData gives nothing. Moving the write offset past
// what was written fills the gap with zero bytes, so a record never carries
// stale memory. Sizes that would pass 32 bits fail like an allocation.
//
// MemInputStream reads a caller's bytes in place and never reads outside
// them: a value that does not fit in what is left reads as 0, a string
// without its zero byte as "", a block that is not all there as null, and
// each of these leaves the stream at its end. SetOffset past the end is
// reported ("offset <= m_Len") and stops at the end.
//
// Neither stream is thread-safe.
#include <cstdint>

#include "commserver/frameworklib/FrameworkExport.h"

namespace System::RPC {

class KVFRMKL_API MemOutputStream {
 public:
  static constexpr unsigned kMinCapacity = 1024;

  MemOutputStream();
  explicit MemOutputStream(unsigned initialCapacity);
  virtual ~MemOutputStream();
  MemOutputStream(const MemOutputStream&) = delete;
  MemOutputStream& operator=(const MemOutputStream&) = delete;

  // The record and its length (the write offset); null and 0 after an
  // allocation failure. Owned by the stream.
  virtual const void* GetData(unsigned* length);
  virtual void Reset();
  virtual void Write(const void* data, unsigned length);

  void WriteInt8(std::int8_t v) { Write(&v, 1); }
  void WriteUInt8(std::uint8_t v) { Write(&v, 1); }
  void WriteBool(bool v) { WriteUInt8(v ? 1 : 0); }
  void WriteInt16(std::int16_t v) { WriteUInt16(static_cast<std::uint16_t>(v)); }
  void WriteUInt16(std::uint16_t v);
  void WriteInt32(std::int32_t v) { WriteUInt32(static_cast<std::uint32_t>(v)); }
  void WriteUInt32(std::uint32_t v);
  void WriteInt(int v) { WriteInt32(v); }
  // The string's bytes and one zero byte (a null string writes the zero).
  void WriteStr(const char* text);

  [[nodiscard]] unsigned GetOffset() const { return m_Offset; }
  void SetOffset(unsigned offset);
  [[nodiscard]] unsigned GetCapacity() const { return m_Capacity; }
  [[nodiscard]] int GetError() const { return m_Error; }

 private:
  bool Reserve(std::uint64_t needed);

  unsigned m_InitialCapacity;
  unsigned m_Offset = 0;
  unsigned m_Capacity = 0;
  unsigned char* m_Buffer = nullptr;
  int m_Error = 0;
  unsigned m_End = 0;  // the bytes written so far, wherever the offset is
};

class KVFRMKL_API MemInputStream {
 public:
  MemInputStream();
  MemInputStream(const void* data, unsigned length);
  virtual ~MemInputStream();

  virtual void SetData(const void* data, unsigned length);

  std::int8_t ReadInt8() { return static_cast<std::int8_t>(ReadUInt8()); }
  std::uint8_t ReadUInt8();
  std::int16_t ReadInt16() { return static_cast<std::int16_t>(ReadUInt16()); }
  std::uint16_t ReadUInt16();
  std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
  std::uint32_t ReadUInt32();
  int ReadInt() { return ReadInt32(); }
  unsigned ReadUInt() { return ReadUInt32(); }
  // A pointer into the data, or null when fewer than `count` bytes are left.
  const void* Read(unsigned count);
  // The zero-terminated string at the offset, in place.
  const char* ReadStr();

  [[nodiscard]] unsigned GetOffset() const { return m_Offset; }
  [[nodiscard]] unsigned SizeLeft() const { return m_Len - m_Offset; }
  void SetOffset(unsigned offset);

 private:
  // The bytes of a value, or null (and the offset at the end).
  const unsigned char* Take(unsigned count);

  unsigned m_Offset = 0;
  unsigned m_Len = 0;
  const unsigned char* m_Data = nullptr;
};

}  // namespace System::RPC
