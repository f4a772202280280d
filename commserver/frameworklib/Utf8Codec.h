#pragma once
// The UTF-8 steps the converters share (internal to the library): reading
// one character the strict way, writing one whole character or none, the
// loops of both directions with their result rules, and the start counts of
// the singletons.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "commserver/frameworklib/Debug.h"

namespace System::Text::detail {

// A 64-bit size as a converter's 32-bit buffer size: never wrapped.
[[nodiscard]] inline unsigned SizeOf(std::uint64_t n) {
  return n > std::numeric_limits<unsigned>::max() ? std::numeric_limits<unsigned>::max() : static_cast<unsigned>(n);
}

struct Decoded {
  char16_t unit = 0;
  unsigned length = 1;
  bool valid = false;
};

// One character of the basic plane at p[0..left): a one-, two- or
// three-byte sequence in its shortest form and not a surrogate. Anything
// else is invalid with length 1 (the caller skips that byte).
[[nodiscard]] inline Decoded DecodeUtf8(const unsigned char* p, std::size_t left) {
  const unsigned b0 = p[0];
  if (b0 < 0x80) return {static_cast<char16_t>(b0), 1, true};
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left < 2 || (p[1] & 0xC0) != 0x80) return {};
    return {static_cast<char16_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F)), 2, true};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return {};
    const unsigned cp = ((b0 & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {static_cast<char16_t>(cp), 3, true};
  }
  return {};
}

// Writes whole characters into a caller's buffer.
class Utf8Out {
 public:
  Utf8Out(char* out, unsigned size) : m_Out(out), m_Size(out == nullptr ? 0 : size) {}
  [[nodiscard]] unsigned Written() const { return m_Written; }
  // The bytes, all or none; false when they do not fit.
  [[nodiscard]] bool Put(const char* bytes, unsigned count) {
    if (count > m_Size - m_Written) return false;
    for (unsigned i = 0; i < count; ++i) m_Out[m_Written++] = bytes[i];
    return true;
  }
  [[nodiscard]] bool PutByte(char byte) { return Put(&byte, 1); }
  // The UTF-8 form of a character (below U+110000, not a surrogate).
  [[nodiscard]] bool PutChar(char32_t cp) {
    char b[4];
    unsigned n = 0;
    if (cp < 0x80) {
      b[n++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      b[n++] = static_cast<char>(0xC0 | (cp >> 6));
      b[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      b[n++] = static_cast<char>(0xE0 | (cp >> 12));
      b[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      b[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      b[n++] = static_cast<char>(0xF0 | (cp >> 18));
      b[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      b[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      b[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return Put(b, n);
  }

 private:
  char* m_Out;
  unsigned m_Size;
  unsigned m_Written = 0;
};

// FromUtf8's loop: `emit(unit, out)` writes one character (false: it did not
// fit). Invalid bytes are skipped; `onInvalid()` is told of each.
template <class Emit, class OnInvalid>
int FromUtf8Loop(const char* input, unsigned length, char* output, unsigned size, unsigned& written, Emit emit,
                 OnInvalid onInvalid) {
  Utf8Out out(output, size);
  bool invalid = false;
  int result = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(input);
  if (p == nullptr && length != 0) {
    invalid = true;
    length = 0;
  }
  for (std::size_t i = 0; i < length;) {
    const Decoded d = DecodeUtf8(p + i, length - i);
    if (!d.valid) {
      invalid = true;
      onInvalid();
      ++i;
      continue;
    }
    if (!emit(d.unit, out)) {
      result = invalid ? 22 : 7;
      break;
    }
    i += d.length;
  }
  written = out.Written();
  if (result != 0) return result;
  return invalid ? 22 : 0;
}

// ToUtf8's loop over UTF-16 units that `unitAt(i)` reads (count of them):
// pairs become one character, a lone surrogate is invalid.
template <class UnitAt>
int UnitsToUtf8(std::size_t count, UnitAt unitAt, Utf8Out& out, bool& invalid) {
  for (std::size_t i = 0; i < count;) {
    const char16_t u = unitAt(i);
    char32_t cp = u;
    std::size_t used = 1;
    if (u >= 0xD800 && u <= 0xDFFF) {
      const char16_t next = i + 1 < count ? unitAt(i + 1) : char16_t{0};
      if (u > 0xDBFF || next < 0xDC00 || next > 0xDFFF) {
        invalid = true;
        ++i;
        continue;
      }
      cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (next - 0xDC00);
      used = 2;
    }
    if (!out.PutChar(cp)) return 7;
    i += used;
  }
  return invalid ? 22 : 0;
}

// The singletons' start counts: the first Init makes the instance, the last
// Terminate destroys it; an unbalanced Terminate or an Instance() before
// Init is reported.
template <class T, class Make>
void StartConverter(int& count, T*& instance, Make make) {
  if (count++ == 0) instance = make();
}
template <class T, class Destroy>
void StopConverter(int& count, T*& instance, Destroy destroy) {
  if (count <= 0) {
    Diagnostics::CDebug::Assert(true, "s_InitCount > 0", __FILE__, __LINE__);
    return;
  }
  if (--count == 0) {
    destroy(instance);
    instance = nullptr;
  }
}
template <class T>
T* CheckedInstance(int count, T* instance) {
  if (count <= 0) Diagnostics::CDebug::Assert(true, "s_InitCount > 0", __FILE__, __LINE__);
  return instance;
}

}  // namespace System::Text::detail
