/*
 * Builds each string in one malloc block: a byte count, the characters and a closing zero unit,
 * with the returned pointer set just past the count. Reading the length and freeing both step back
 * over that count, so they work only on pointers made here.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace plat {
namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

std::uint32_t* PrefixOf(BSTR text) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

}  // namespace

BSTR SysAllocString(const char16_t* text) {
  if (text == nullptr) return nullptr;
  std::size_t length = 0;
  while (text[length] != u'\0') ++length;
  // Checked before the cast, which would otherwise cut a longer length to its low 32 bits.
  if (length > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  return SysAllocStringLen(text, static_cast<std::uint32_t>(length));
}

BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length) {
  // Worked out in 64 bits because doubling can pass the 32-bit prefix: 0x80000000 units make
  // 0x100000000 bytes and are refused.
  const std::uint64_t bytes = std::uint64_t{length} * sizeof(char16_t);
  if (bytes > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(char16_t)));
  if (block == nullptr) return nullptr;
  const auto byteLength = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &byteLength, kPrefix);
  auto* chars = reinterpret_cast<char16_t*>(block + kPrefix);
  if (text != nullptr) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  chars[length] = u'\0';
  return chars;
}

std::uint32_t SysStringByteLen(BSTR text) {
  if (text == nullptr) return 0;
  std::uint32_t bytes = 0;
  std::memcpy(&bytes, PrefixOf(text), kPrefix);
  return bytes;
}

std::uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(char16_t); }

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(PrefixOf(text));
}

}  // namespace plat
