/*
 * Holds a private copy of the text in the form it was given and converts to the other form on
 * first request. Once set, a form is never replaced, so the returned pointers last as long as the
 * object.
 */
#include "commserver/frameworklib/UnicodeStr.h"

#include <cstring>
#include <new>

#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/Utf8Codec.h"

namespace System::Text {
namespace {

// Null text is copied as an empty string, so a null result means only that the allocation failed.
template <class Char>
Char* CopyOf(const Char* text) {
  std::size_t length = 0;
  if (text != nullptr) {
    while (text[length] != Char{0}) ++length;
  }
  auto* copy = new (std::nothrow) Char[length + 1];
  if (copy == nullptr) return nullptr;
  for (std::size_t i = 0; i < length; ++i) copy[i] = text[i];
  copy[length] = Char{0};
  return copy;
}

}  // namespace

UnicodeStr::UnicodeStr(const char* utf8) : m_Utf8(CopyOf(utf8)) {}
UnicodeStr::UnicodeStr(const char16_t* wide) : m_Wide(CopyOf(wide)) {}

UnicodeStr::~UnicodeStr() {
  delete[] m_Utf8;
  delete[] m_Wide;
}

UnicodeStr::operator const char*() {
  // Also covers the case where neither form exists, which yields a static empty string.
  if (m_Utf8 != nullptr || m_Wide == nullptr) return m_Utf8 != nullptr ? m_Utf8 : "";
  std::size_t units = 0;
  while (m_Wide[units] != u'\0') ++units;
  // Three bytes per unit is enough, as a surrogate pair needs four for two units. The terminator
  // gets its own extra byte, which Utf8Out is not told about.
  const unsigned size = detail::SizeOf(3ull * units);
  auto* utf8 = new (std::nothrow) char[std::size_t{size} + 1];
  // Nothing is stored on failure, so the next request tries again.
  if (utf8 == nullptr) return "";
  detail::Utf8Out out(utf8, size);
  bool invalid = false;
  (void)detail::UnitsToUtf8(units, [this](std::size_t i) { return m_Wide[i]; }, out, invalid);
  utf8[out.Written()] = '\0';
  m_Utf8 = utf8;
  return m_Utf8;
}

UnicodeStr::operator const char16_t*() {
  if (m_Wide != nullptr || m_Utf8 == nullptr) return m_Wide != nullptr ? m_Wide : u"";
  const std::size_t length = std::strlen(m_Utf8);
  // Each decoded sequence uses at least one byte and gives one unit, so the byte length bounds the
  // unit count.
  auto* wide = new (std::nothrow) char16_t[length + 1];
  if (wide == nullptr) return u"";
  const auto* p = reinterpret_cast<const unsigned char*>(m_Utf8);
  std::size_t units = 0;
  for (std::size_t i = 0; i < length;) {
    const detail::Decoded d = detail::DecodeUtf8(p + i, length - i);
    if (!d.valid) {
      Diagnostics::FLog::Put(1, 1, "TEXT", "-", "Bad utf8 string detected");
      ++i;
      continue;
    }
    wide[units++] = d.unit;
    i += d.length;
  }
  wide[units] = u'\0';
  m_Wide = wide;
  return m_Wide;
}

}  // namespace System::Text
