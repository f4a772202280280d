/*
 * Turns one synchroniser event into a byte record and tells which events must not be dropped. The
 * bits of the code decide which arguments are written and whether each is taken as a number or as
 * a pointer, so a code must come with the arguments of its own group.
 */
#include "cache/kvcachs/SyncEventRecord.h"

#include <cstring>

#include "cache/kvsyncl/SyncCodes.h"
#include "commserver/frameworklib/MemStream.h"
#include "kvcomml/KvsExports.h"

namespace kvcache {
namespace {

// A group matches only when all its bits are set, since groups share their high bit: 0x2001
// matches the group 0x2001, but 0x2000 alone matches none.
bool CodeHasAny(std::uint32_t code, std::initializer_list<std::uint32_t> groups) {
  for (const std::uint32_t bits : groups) {
    if ((code & bits) == bits) return true;
  }
  return false;
}

const char* EventText(std::uintptr_t value) { return reinterpret_cast<const char*>(value); }

}  // namespace

std::vector<unsigned char> BuildSyncEventRecord(std::int32_t user, std::uint32_t code, std::uintptr_t a1,
                                                std::uintptr_t a2, std::uintptr_t a3, std::uintptr_t a4) {
  System::RPC::MemOutputStream out(1024);
  // Holds the place of the length, which is known only after the last argument.
  out.WriteInt32(0);
  out.WriteInt32(user);
  out.WriteInt32(static_cast<std::int32_t>(code));
  // The group tests are independent, so a code with the bits of two groups writes both sets of
  // arguments, in this order.
  if (code & 0x1000000) out.WriteStr(EventText(a1));
  if (CodeHasAny(code, {0x2001, 0x2002, 0x2004, 0x1001, 0x1002, 0x1004})) {
    out.WriteStr(EventText(a1));
    out.WriteUInt32(static_cast<std::uint32_t>(a2));
    out.WriteUInt32(static_cast<std::uint32_t>(a3));
    out.WriteStr(EventText(a4));
  }
  if (CodeHasAny(code, {0x4200, 0x4400, 0x4100, 0x4800})) {
    out.WriteUInt32(static_cast<std::uint32_t>(a1));
    out.WriteUInt32(static_cast<std::uint32_t>(a2));
    out.WriteUInt32(static_cast<std::uint32_t>(a3));
  }
  if ((code & 0x8002) == 0x8002) {
    out.WriteUInt32(static_cast<std::uint32_t>(a1));
    out.WriteUInt32(static_cast<std::uint32_t>(a2));
    out.WriteStr(EventText(a3));
  }
  if ((code & 0x8001) == 0x8001) {
    out.WriteUInt32(static_cast<std::uint32_t>(a1));
    out.WriteStr(EventText(a2));
  }
  if (code & 0x100000) out.WriteUInt32(static_cast<std::uint32_t>(a1));
  if (code & 0x200000) {
    const auto* record = reinterpret_cast<const KvsErrorRecord*>(a1);
    // sizeof does not evaluate its operand, so a null record is harmless here and yields two zeros
    // and an empty text.
    char text[sizeof record->AddInfo] = {};
    if (record) std::memcpy(text, record->AddInfo, sizeof text - 1);  // terminated whatever it held
    out.WriteInt32(record ? static_cast<std::int32_t>(record->Error) : 0);
    out.WriteInt32(record ? static_cast<std::int32_t>(record->ExtError) : 0);
    out.WriteStr(text);
    // The record has no a4: "no answer awaited" travels in the flag's high bits.
    const std::uint32_t flag = std::uint32_t(a2) | (a4 == kSycFail_NoAnswer ? kSycFail_NoAnswerRecordFlag : 0);
    out.WriteInt32(static_cast<std::int32_t>(flag));
  }
  unsigned length = 0;
  const void* data = out.GetData(&length);
  if (!data || length < kSyncEventHeaderSize) return {};
  const unsigned end = out.GetOffset();
  // Goes back to fill in the length, then returns to the end. A code of no group ends at 12, so 12
  // replaces the zero.
  out.SetOffset(0);
  out.WriteInt32(static_cast<std::int32_t>(end));
  out.SetOffset(end);
  data = out.GetData(&length);
  if (!data) return {};
  const auto* bytes = static_cast<const unsigned char*>(data);
  return std::vector<unsigned char>(bytes, bytes + length);
}

bool SyncEventMustArrive(std::uint32_t code) { return (code & (0x1000000 | 0x200000 | 0x100000)) != 0; }

}  // namespace kvcache
