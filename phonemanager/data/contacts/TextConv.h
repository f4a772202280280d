#pragma once
// CTextConv: one text held in two encodings, the 8-bit "ANSI" form and the
// UTF-16 form, each made from the other on first request. Code that needs
// the wide form of a record's text (UTF-8 output, UCS-2 checks, the
// clipboard) goes through it.
//
// The ANSI form is in one explicit code page, fixed when the holder is made:
// by default the process's ANSI page of the platform layer
// (plat::AnsiCodePage(), the NUV_ANSI_CODEPAGE setting), never whatever
// locale the C library happens to have.
//
// Conversions never fail on text:
//  - towards UTF-16, a byte the page does not define (or an ill-formed
//    sequence of a multi-byte page) becomes U+FFFD;
//  - towards ANSI, a character the page cannot hold becomes '?', and the
//    result is always a whole text (never cut at the first such character).
// Failure modes: building a holder for a code page this system cannot
// convert throws std::invalid_argument naming the page.
//
// A value object, not shared between threads (the getters fill a cache).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/CodePage.h"

namespace dravinsel {

class CTextConv {
 public:
  // An empty text (both forms absent; the getters give "").
  explicit CTextConv(plat::CodePageId page = plat::kCodePageAnsi);
  // Made from an ANSI text: the ANSI form is a copy, the wide form absent.
  explicit CTextConv(std::string_view ansi, plat::CodePageId page = plat::kCodePageAnsi);
  // Made from a wide text: the wide form is a copy, the ANSI form absent.
  explicit CTextConv(std::u16string_view wide, plat::CodePageId page = plat::kCodePageAnsi);
  // Made with a capacity: both forms present and empty, with room for n.
  static CTextConv WithCapacity(std::size_t n, plat::CodePageId page = plat::kCodePageAnsi);

  // Replaces the text by an ANSI text; the wide form is dropped.
  void SetAnsi(std::string_view ansi);
  // Replaces the text by a wide text; the ANSI form is dropped.
  void SetWide(std::u16string_view wide);

  // The ANSI form, made from the wide form first when absent.
  [[nodiscard]] const std::string& GetAnsi() const;
  // The wide form, made from the ANSI form first when absent.
  [[nodiscard]] const std::u16string& GetWide() const;

  // Length of the ANSI form when present (bytes), else of the wide form
  // (UTF-16 units), else 0.
  [[nodiscard]] std::size_t GetLength() const;
  [[nodiscard]] bool HasAnsi() const { return ansi_.has_value(); }
  [[nodiscard]] bool HasWide() const { return wide_.has_value(); }
  [[nodiscard]] plat::CodePageId GetCodePage() const { return page_; }

  // Releases both forms.
  void Free();

 private:
  plat::CodePageId page_;
  mutable std::optional<std::string> ansi_;
  mutable std::optional<std::u16string> wide_;
};

}  // namespace dravinsel
