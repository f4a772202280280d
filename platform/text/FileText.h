#pragma once
// Text read from the suite's ANSI files (profile and export files, INI
// files, the phone's information files), whichever program wrote them.
//
// The Windows programs wrote these files in Windows-1252; the suite writes
// them in its ANSI page, which on a UTF-8 locale is UTF-8. The files carry
// no mark of their page, so it is told from the bytes: on a UTF-8 page a
// file that is valid UTF-8 is taken as it stands, and one that is not (an
// "é" written as the single byte E9) is read as Windows-1252 and converted.
// Pure ASCII is the same in both. On any other ANSI page the bytes are
// taken as they stand, as the Windows programs did.
//
// Failure modes: none; every byte of 1252 has a character, so nothing is
// lost in the conversion.
#include <string>
#include <string_view>

namespace plat {

// The file's bytes as ANSI text of the process's page.
[[nodiscard]] std::string FileTextToAnsi(std::string_view fileBytes);

// True when FileTextToAnsi would read the bytes as Windows-1252 (the file
// came from the Windows programs).
[[nodiscard]] bool IsWindowsAnsiFile(std::string_view fileBytes);

}  // namespace plat
