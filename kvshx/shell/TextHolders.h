#pragma once
// Short-lived conversions of one text, for the calls that cross from the
// extension's wide texts to the UTF-8 of the library stack and to the
// narrow names of the media engine.
//
// CUtf8Text holds either a wide source, converted to UTF-8 when c_str() is
// first asked, or a UTF-8 source of a given length, converted to wide at
// construction (w_str()). CAnsiWideText holds a narrow (the platform's ANSI
// page) or a wide text and converts to the other form once, on first use;
// each converted copy ends with a zero. Both own their copies; a null
// source gives empty texts, never a null pointer.
#include <cstddef>
#include <string>

namespace kvshx {

class CUtf8Text {
 public:
  explicit CUtf8Text(const char16_t* wide);
  CUtf8Text(const char16_t* wide, std::size_t characters);
  CUtf8Text(const char* utf8, std::size_t bytes);
  ~CUtf8Text();
  CUtf8Text(const CUtf8Text&) = delete;
  CUtf8Text& operator=(const CUtf8Text&) = delete;

  // The UTF-8 form (of the wide source, or the UTF-8 source itself).
  [[nodiscard]] const char* c_str();
  // The wide form (of the UTF-8 source, or the wide source itself).
  [[nodiscard]] const char16_t* w_str() const;

 private:
  char* m_pUtf8 = nullptr;        // owned when converted here
  char16_t* m_pWide = nullptr;    // owned when m_bOwnsWide
  const char16_t* m_pSource = nullptr;
  const char* m_pUtf8Source = nullptr;
  std::size_t m_nChars = 0;
  bool m_bOwnsWide = false;
};

class CAnsiWideText {
 public:
  explicit CAnsiWideText(const char* ansi) : m_Ansi(ansi != nullptr ? ansi : ""), m_bHasAnsi(true) {}
  explicit CAnsiWideText(const char16_t* wide) : m_Wide(wide != nullptr ? wide : u""), m_bHasWide(true) {}

  [[nodiscard]] const char* GetAnsi();
  [[nodiscard]] const char16_t* GetWide();

 private:
  std::string m_Ansi;
  std::u16string m_Wide;
  bool m_bHasAnsi = false;
  bool m_bHasWide = false;
};

}  // namespace kvshx
