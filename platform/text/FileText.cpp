/*
 * Tells the encoding of file bytes by testing them as UTF-8 against the process's ANSI page, and
 * converts through UTF-16 only when the two disagree.
 */
#include "platform/text/FileText.h"

#include <algorithm>
#include <utility>

#include "platform/text/AnsiLimits.h"
#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"

namespace plat {

bool IsWindowsAnsiFile(std::string_view fileBytes) {
  return AnsiCodePage() == kCodePageUtf8 && !IsValidUtf8(fileBytes);
}

bool IsUtf8FileForThisPage(std::string_view fileBytes) {
  if (AnsiCodePage() == kCodePageUtf8 || !IsValidUtf8(fileBytes)) return false;
  // Pure ASCII is left out here, since converting it would change nothing.
  const bool multiByte = std::any_of(fileBytes.begin(), fileBytes.end(), [](char c) { return (c & 0x80) != 0; });
  return multiByte && FitsCodePage(Utf8ToWide(fileBytes));
}

std::string FileTextToAnsi(std::string_view fileBytes) {
  if (IsWindowsAnsiFile(fileBytes)) return WideToUtf8(AnsiToWide(fileBytes, kCodePageWestern));
  if (IsUtf8FileForThisPage(fileBytes)) return Utf8ToAnsi(fileBytes);
  return std::string(fileBytes);
}

std::string TakeFileTextAsAnsi(std::string&& fileBytes) {
  if (IsWindowsAnsiFile(fileBytes) || IsUtf8FileForThisPage(fileBytes)) return FileTextToAnsi(std::string_view(fileBytes));
  return std::move(fileBytes);
}

std::string AnsiToFileText(std::string_view ansi) {
  // On 1252 the bytes C2 B0 are also valid UTF-8, so they are written as C3 82 C2 B0, which
  // FileTextToAnsi turns back into C2 B0.
  if (IsUtf8FileForThisPage(ansi)) return AnsiToUtf8(ansi);
  return std::string(ansi);
}

}  // namespace plat
