#pragma once
// Code pages: the byte encodings of "ANSI" text, and the process setting
// that says which one the ANSI page is.
//
// The suite's programs keep their byte strings in a Windows code page. Two
// pages have tables of our own: Windows-1252 (Western, the default ANSI
// page) and Windows-1250 (Central European). Their undefined bytes (1252:
// 81 8D 8F 90 9D; 1250: 81 83 88 90 98) stand for the C1 controls of the
// same number, both ways, so every byte of those pages survives a trip
// through UTF-16. UTF-8 is page 65001. Every other page (1251, 437, 850,
// ISO-8859-x as 28591..28605, 932, 936 ...) is looked up in the system's
// iconv; a page iconv cannot convert is not supported, and Find() says so.
//
// The ANSI page follows the user's locale, read once:
//   1. NUV_ANSI_CODEPAGE, a decimal page number, when it names a usable page;
//   2. otherwise the locale of the character type, as the C library finds it
//      (LC_ALL, else LC_CTYPE, else LANG, the first that is set and not
//      empty): a locale whose codeset is UTF-8 ("C.UTF-8", "de_DE.utf8")
//      gives UTF-8 (65001), which is what nearly every Linux system runs;
//   3. every other locale, the C/POSIX locale and no locale at all give
//      Windows-1252, the page of the files the Windows programs wrote.
// SetAnsiCodePage() changes the page for the process. On UTF-8 an "ANSI"
// character takes one to four bytes: callers that cut text to a byte limit
// use CutAnsiBytes (ends at the last whole character), and limits given in
// characters count with AnsiCharCount.
//
// A CodePage object is immutable once built and may be used from any thread.
// Failure modes: Find() returns nullptr for an unknown page; SetAnsiCodePage
// refuses such a page and leaves the setting as it was.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

using CodePageId = std::uint32_t;

inline constexpr CodePageId kCodePageAnsi = 0;        // the ANSI page of the process
inline constexpr CodePageId kCodePageOem = 1;         // the OEM (console) page that goes with it
inline constexpr CodePageId kCodePageThreadAnsi = 3;  // same as kCodePageAnsi here
inline constexpr CodePageId kCodePageCentralEurope = 1250;
inline constexpr CodePageId kCodePageWestern = 1252;
inline constexpr CodePageId kCodePageUtf7 = 65000;
inline constexpr CodePageId kCodePageUtf8 = 65001;

// The ANSI page of the process (never a pseudo id).
[[nodiscard]] CodePageId AnsiCodePage();
// Makes `page` the ANSI page. False (and SetLastError 87) for a page that is
// unknown, a pseudo id, or UTF-7.
[[nodiscard]] bool SetAnsiCodePage(CodePageId page);
// Forgets the setting, so that NUV_ANSI_CODEPAGE is read again (tests).
void ResetAnsiCodePage();
// The page the locale named by LC_ALL / LC_CTYPE / LANG asks for (rule 2
// and 3 above), whatever NUV_ANSI_CODEPAGE says.
[[nodiscard]] CodePageId LocaleAnsiCodePage();
// The page of a locale name: 65001 for a UTF-8 codeset, else 1252.
[[nodiscard]] CodePageId CodePageOfLocaleName(std::string_view locale);
// The OEM page that Windows pairs with the current ANSI page (850 for 1252,
// 852 for 1250, 866 for 1251, 437 when there is no better choice).
[[nodiscard]] CodePageId OemCodePage();
// A pseudo id (0, 1, 3) replaced by the page it stands for; others unchanged.
[[nodiscard]] CodePageId ResolveCodePage(CodePageId page);

class IconvSession;

class CodePage {
 public:
  // The page for an id (pseudo ids resolved), built on first use and kept
  // for the life of the process; nullptr when this system cannot convert it.
  [[nodiscard]] static const CodePage* Find(CodePageId page);
  // As Find, for callers that cannot go on without the page: throws
  // std::invalid_argument naming the page when it is not supported.
  [[nodiscard]] static const CodePage& Get(CodePageId page);

  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;
  ~CodePage();

  [[nodiscard]] CodePageId id() const { return id_; }
  [[nodiscard]] bool isUtf8() const { return kind_ == Kind::Utf8; }
  // One byte per character: every conversion is a table look-up.
  [[nodiscard]] bool isSingleByte() const { return kind_ == Kind::Table; }
  // On a multi-byte page: the byte starts a character of two or more bytes.
  [[nodiscard]] bool isLeadByte(unsigned char b) const { return lead_[b]; }

  // Appends the UTF-16 form of `bytes`. Lenient: an undefined byte or an
  // ill-formed sequence becomes U+FFFD. Strict: returns false at the first
  // one (what was appended before it stays).
  [[nodiscard]] bool Decode(std::string_view bytes, bool strict, std::u16string& out) const;

  // The other case of a single byte, when it is a letter whose other case
  // the page holds as a single byte; any other byte unchanged. On multi-byte
  // pages only the ASCII letters change (callers skip lead and trail bytes).
  [[nodiscard]] unsigned char Upper(unsigned char b) const { return upper_[b]; }
  [[nodiscard]] unsigned char Lower(unsigned char b) const { return lower_[b]; }

  // Writes characters into the page, one code point at a time. One encoder
  // serves one text; it is not shared between threads.
  class Encoder {
   public:
    explicit Encoder(const CodePage& page);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    // Appends the page's bytes for the code point; false (nothing appended)
    // when the page has no such character.
    [[nodiscard]] bool Put(char32_t codePoint, std::string& out);
    // Appends a default character given as a byte of the page.
    void PutByte(char byte, std::string& out);
    // Ends the text: a stateful page returns to its initial state.
    void Finish(std::string& out);

   private:
    const CodePage& page_;
    std::unique_ptr<IconvSession> session_;
  };

 private:
  enum class Kind { Table, Utf8, Iconv };
  CodePage(CodePageId id, Kind kind);
  static std::unique_ptr<CodePage> Build(CodePageId id);
  static std::unique_ptr<CodePage> FromTable(CodePageId id, const char16_t* high);
  static std::unique_ptr<CodePage> FromIconv(CodePageId id, const std::string& name);
  void IndexTable();
  void FillAsciiCase();
  [[nodiscard]] bool EncodeFromTable(char32_t codePoint, unsigned char& byte) const;

  CodePageId id_;
  Kind kind_;
  std::string iconvName_;
  std::array<char16_t, 256> toWide_{};
  std::bitset<256> defined_;
  std::bitset<256> lead_;
  std::vector<std::pair<char16_t, unsigned char>> fromWide_;  // sorted by unit
  std::array<std::int16_t, 256> fromLatin1_{};                // units below 0x100: byte, or -1
  std::array<unsigned char, 256> upper_{};
  std::array<unsigned char, 256> lower_{};
};

}  // namespace plat
