/*
 * Converts one text between its wide, UTF-8 and ANSI forms, on first request where it can.
 * CUtf8Text converts a UTF-8 source in its constructor, but leaves a wide one until c_str() is
 * first called. CAnsiWideText keeps a flag per form and fills the absent one from the other.
 * Converted copies live as long as their holder, so pointers handed out end with it.
 */
#include "kvshx/shell/TextHolders.h"

#include <cstring>

#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

std::size_t WideLength(const char16_t* text) {
  std::size_t n = 0;
  if (text != nullptr) {
    while (text[n] != 0) ++n;
  }
  return n;
}

}  // namespace

CUtf8Text::CUtf8Text(const char16_t* wide) : CUtf8Text(wide, WideLength(wide)) {}

CUtf8Text::CUtf8Text(const char16_t* wide, std::size_t characters) : m_pSource(wide), m_nChars(characters) {}

CUtf8Text::CUtf8Text(const char* utf8, std::size_t bytes) : m_pUtf8Source(utf8) {
  // A null source counts as zero bytes whatever length was given, so m_pWide still gets its
  // terminating zero.
  const std::u16string wide = plat::Utf8ToWide(std::string_view(utf8 != nullptr ? utf8 : "", utf8 != nullptr ? bytes : 0));
  m_nChars = wide.size();
  m_pWide = new char16_t[wide.size() + 1];
  std::copy(wide.begin(), wide.end(), m_pWide);
  m_pWide[wide.size()] = 0;
  m_bOwnsWide = true;
}

CUtf8Text::~CUtf8Text() {
  delete[] m_pUtf8;
  if (m_bOwnsWide) delete[] m_pWide;
}

const char* CUtf8Text::c_str() {
  if (m_pUtf8Source != nullptr) return m_pUtf8Source;
  if (m_pUtf8 == nullptr) {
    const std::string utf8 =
        plat::WideToUtf8(std::u16string_view(m_pSource != nullptr ? m_pSource : u"", m_pSource != nullptr ? m_nChars : 0));
    m_pUtf8 = new char[utf8.size() + 1];
    std::memcpy(m_pUtf8, utf8.c_str(), utf8.size() + 1);
  }
  return m_pUtf8 != nullptr ? m_pUtf8 : "";
}

const char16_t* CUtf8Text::w_str() const {
  // The caller's own pointer comes back, so that text must outlive the holder.
  if (m_pSource != nullptr) return m_pSource;
  return m_pWide != nullptr ? m_pWide : u"";
}

const char* CAnsiWideText::GetAnsi() {
  if (!m_bHasAnsi) {
    m_Ansi = plat::WideToAnsi(m_Wide);
    m_bHasAnsi = true;
  }
  return m_Ansi.c_str();
}

const char16_t* CAnsiWideText::GetWide() {
  if (!m_bHasWide) {
    m_Wide = plat::AnsiToWide(m_Ansi);
    m_bHasWide = true;
  }
  return m_Wide.c_str();
}

}  // namespace kvshx
