#pragma once
// Text read from the suite's ANSI files (profile and export files, INI
// files, the phone's information files), whichever program wrote them.
//
// The Windows programs wrote these files in Windows-1252; the suite writes
// them in its ANSI page, which on a UTF-8 locale is UTF-8. The files carry
// no mark of their page, so it is told from the bytes: on a UTF-8 page a
// file that is valid UTF-8 is taken as it stands, and one that is not (an
// "é" written as the single byte E9) is read as Windows-1252 and converted.
// Pure ASCII is the same in both. On any other ANSI page (Windows-1252 under
// the C locale) the bytes are taken as they stand, as the Windows programs
// did, except a file that this suite wrote on a UTF-8 locale: valid UTF-8
// with characters beyond ASCII, every one of which the page holds, is
// converted to the page. A UTF-8 file with a character the page lacks stays
// as its bytes, so that writing it back loses nothing.
//
// Failure modes: none; every byte of 1252 has a character, and a UTF-8 file
// is converted only when the page holds all of it, so nothing is lost in
// the conversion.
#include <string>
#include <string_view>

namespace plat {

// The file's bytes as ANSI text of the process's page.
[[nodiscard]] std::string FileTextToAnsi(std::string_view fileBytes);
// The same, taking the bytes over: a file that needs no conversion (most
// are) is handed back as it was read, without a copy of it.
[[nodiscard]] std::string TakeFileTextAsAnsi(std::string&& fileBytes);

// The bytes to write for ANSI text of the process's page, so that
// FileTextToAnsi gives the same text back: the text as it stands, except
// on a page other than UTF-8 when its bytes would be taken for a file of a
// UTF-8 locale (a "Â°" of 1252 is the UTF-8 bytes of "°"): then it is
// written as UTF-8, which reads back as the page's text.
[[nodiscard]] std::string AnsiToFileText(std::string_view ansi);

// True when FileTextToAnsi would read the bytes as Windows-1252 (the file
// came from the Windows programs).
[[nodiscard]] bool IsWindowsAnsiFile(std::string_view fileBytes);

// True when FileTextToAnsi would convert the bytes from UTF-8 to a page that
// is not UTF-8 (a file written on a UTF-8 locale, opened under another).
[[nodiscard]] bool IsUtf8FileForThisPage(std::string_view fileBytes);

}  // namespace plat
