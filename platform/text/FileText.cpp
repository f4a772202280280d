#include "platform/text/FileText.h"

#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"

namespace plat {

bool IsWindowsAnsiFile(std::string_view fileBytes) {
  return AnsiCodePage() == kCodePageUtf8 && !IsValidUtf8(fileBytes);
}

std::string FileTextToAnsi(std::string_view fileBytes) {
  if (!IsWindowsAnsiFile(fileBytes)) return std::string(fileBytes);
  return WideToUtf8(AnsiToWide(fileBytes, kCodePageWestern));
}

}  // namespace plat
