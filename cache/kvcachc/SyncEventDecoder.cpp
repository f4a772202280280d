/*
 * Walks a block of length-prefixed records and turns each into a SyncEvent for the caller's
 * callback. DecodeSyncEvents finds a record's bounds and makes sure its 12 header bytes are there;
 * DecodeOneSyncEvent then reads the header and lets the bits of the code choose which fields
 * follow. RecordFields does the bounded reads and remembers a failure, so a record is judged once,
 * at its end, by Complete. Apart from a failure's text, texts are not copied but point into the
 * caller's block.
 */
#include "cache/kvcachc/SyncEventDecoder.h"

#include <cstring>
#include <initializer_list>

namespace kvcache {
namespace {

// A cursor over one record that refuses to read past it.
class RecordFields {
 public:
  // The size must be at least 12: m_offset starts past the header and m_size - m_offset is
  // unsigned, so a smaller size would wrap to a huge remainder.
  RecordFields(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}
  // The bytes are joined one by one, lowest first, so neither alignment nor host byte order
  // matters: 10 27 00 00 gives 10000.
  bool Number(std::uint32_t& value) {
    if (m_size - m_offset < 4) return m_ok = false;
    value = static_cast<std::uint32_t>(m_data[m_offset]) | static_cast<std::uint32_t>(m_data[m_offset + 1]) << 8 |
            static_cast<std::uint32_t>(m_data[m_offset + 2]) << 16 |
            static_cast<std::uint32_t>(m_data[m_offset + 3]) << 24;
    m_offset += 4;
    return true;
  }
  bool Number(std::uintptr_t& value) {
    std::uint32_t read = 0;
    if (!Number(read)) return false;
    value = read;
    return true;
  }
  bool Text(const char*& text) {
    const void* end = std::memchr(m_data + m_offset, 0, m_size - m_offset);
    if (!end) return m_ok = false;
    text = reinterpret_cast<const char*>(m_data + m_offset);
    m_offset = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - m_data) + 1;
    return true;
  }
  bool Text(std::uintptr_t& value) {
    const char* text = nullptr;
    if (!Text(text)) return false;
    value = reinterpret_cast<std::uintptr_t>(text);
    return true;
  }
  [[nodiscard]] bool Complete() const { return m_ok && m_offset == m_size; }
  [[nodiscard]] bool Ok() const { return m_ok; }

 private:
  const unsigned char* m_data;
  std::size_t m_size;
  std::size_t m_offset = 12;
  bool m_ok = true;
};

// All bits of a group must be set: 0x4200 matches the group 0x4200, but 0x4000 alone matches none.
// A code that matches several groups of one list still has its fields read once.
bool DecodedCodeHasAny(std::uint32_t code, std::initializer_list<std::uint32_t> groups) {
  for (const std::uint32_t bits : groups) {
    if ((code & bits) == bits) return true;
  }
  return false;
}

bool DecodeOneSyncEvent(const unsigned char* data, std::size_t size, SyncEvent& event) {
  RecordFields fields(data, size);
  const std::uint32_t user = static_cast<std::uint32_t>(data[4]) | static_cast<std::uint32_t>(data[5]) << 8 |
         static_cast<std::uint32_t>(data[6]) << 16 | static_cast<std::uint32_t>(data[7]) << 24;
  event.user = static_cast<std::int32_t>(user);
  event.code = static_cast<std::uint32_t>(data[8]) | static_cast<std::uint32_t>(data[9]) << 8 |
               static_cast<std::uint32_t>(data[10]) << 16 | static_cast<std::uint32_t>(data[11]) << 24;
  const std::uint32_t code = event.code;
  // These tests are not exclusive, and each reads on from where the last one stopped, so their
  // order is part of the record layout. A code of just 0x4200 takes three numbers, which makes a
  // record of 12 + 12 = 24 bytes.
  if (code & 0x1000000) (void)fields.Text(event.a1);
  if (fields.Ok() && DecodedCodeHasAny(code, {0x2001, 0x2002, 0x2004, 0x1001, 0x1002, 0x1004})) {
    (void)(fields.Text(event.a1) && fields.Number(event.a2) && fields.Number(event.a3) && fields.Text(event.a4));
  }
  if (fields.Ok() && DecodedCodeHasAny(code, {0x4200, 0x4400, 0x4100, 0x4800})) {
    (void)(fields.Number(event.a1) && fields.Number(event.a2) && fields.Number(event.a3));
  }
  if (fields.Ok() && (code & 0x8002) == 0x8002) {
    (void)(fields.Number(event.a1) && fields.Number(event.a2) && fields.Text(event.a3));
  }
  if (fields.Ok() && (code & 0x8001) == 0x8001) (void)(fields.Number(event.a1) && fields.Text(event.a2));
  if (fields.Ok() && (code & 0x100000)) (void)fields.Number(event.a1);
  if (fields.Ok() && (code & 0x200000)) {
    std::uint32_t error = 0;
    std::uint32_t phoneError = 0;
    const char* text = nullptr;
    if (fields.Number(error) && fields.Number(phoneError) && fields.Text(text) && fields.Number(event.a2)) {
      event.error.cbSize = sizeof(KvsErrorRecord);
      event.error.Error = error;
      event.error.ExtError = phoneError;
      std::strncpy(event.error.AddInfo, text, sizeof event.error.AddInfo - 1);
      event.error.AddInfo[sizeof event.error.AddInfo - 1] = '\0';
    }
  }
  // A code that matches no test reads no fields, so its record passes only at exactly 12 bytes.
  return fields.Complete();
}

}  // namespace

SyncEventWalk DecodeSyncEvents(const unsigned char* data, std::size_t size,
                               const std::function<void(const SyncEvent&)>& deliver) {
  SyncEventWalk walk;
  std::size_t offset = 0;
  while (data && offset < size) {
    const std::size_t left = size - offset;
    const unsigned char* record = data + offset;
    std::uint32_t length = 0;
    if (left >= 4) {
      length = static_cast<std::uint32_t>(record[0]) | static_cast<std::uint32_t>(record[1]) << 8 |
               static_cast<std::uint32_t>(record[2]) << 16 | static_cast<std::uint32_t>(record[3]) << 24;
    }
    SyncEvent event;
    // Tested left to right, so DecodeOneSyncEvent gets at least 12 readable bytes; the minimum
    // length also keeps the loop moving. In a block of 60 bytes with two good records of 24 and a
    // third claiming 40 of the 12 left, two are delivered and refusedBytes is 12.
    if (left < 12 || length < 12 || length > left || !DecodeOneSyncEvent(record, length, event)) {
      walk.refusedBytes = left;
      return walk;
    }
    // The failure's record lives in this event: a1 points to it.
    if (event.code & 0x200000) event.a1 = reinterpret_cast<std::uintptr_t>(&event.error);
    deliver(event);
    ++walk.records;
    offset += length;
  }
  return walk;
}

}  // namespace kvcache
