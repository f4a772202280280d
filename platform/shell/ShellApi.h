#pragma once
// What a namespace extension asks of the shell besides its interfaces:
// change notifications (SHChangeNotify), navigation (ShellExecuteExW with
// an item identifier list and the verbs "open" and "explore"), and the
// desktop's type names and icons of file name extensions (SHGetFileInfoW's
// SHGFI_TYPENAME and SHGFI_ICON with SHGFI_USEFILEATTRIBUTES).
//
// The host window registers itself as the receiver of notifications and
// navigations; without one, notifications go nowhere and ShellExecuteExW
// fails (false, error 1155: no program to open it with). Type names and
// icons come from the desktop's shared MIME data (Qt's MIME database and
// the icon theme); an extension the desktop does not know has no type name.
// All calls belong to the user-interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/image/Bitmap.h"
#include "platform/messages/WindowHandle.h"
#include "platform/shell/ShellTypes.h"

namespace plat {

// SHChangeNotify events (those the extension sends) and flags.
inline constexpr std::uint32_t SHCNE_RENAMEITEM = 0x1, SHCNE_CREATE = 0x2, SHCNE_DELETE = 0x4, SHCNE_MKDIR = 0x8,
                               SHCNE_RMDIR = 0x10, SHCNE_UPDATEDIR = 0x1000, SHCNE_UPDATEITEM = 0x2000,
                               SHCNE_UPDATEIMAGE = 0x8000, SHCNE_ASSOCCHANGED = 0x08000000;
inline constexpr std::uint32_t SHCNF_IDLIST = 0;

// One notification as the receiver gets it: the lists are copies valid during the call.
struct ShellChange {
  std::uint32_t event = 0;
  LPCITEMIDLIST item1 = nullptr;
  LPCITEMIDLIST item2 = nullptr;
};
using ShellChangeReceiver = std::function<void(const ShellChange&)>;

// SHCNF_IDLIST only: the lists are absolute item identifier lists.
void SHChangeNotify(std::uint32_t event, std::uint32_t flags, LPCITEMIDLIST item1, LPCITEMIDLIST item2);

inline constexpr std::uint32_t SEE_MASK_CLASSNAME = 0x1, SEE_MASK_IDLIST = 0x4;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr std::uint32_t kErrorNoAssociation = 1155;

struct SHELLEXECUTEINFOW {
  std::uint32_t cbSize = sizeof(SHELLEXECUTEINFOW);
  std::uint32_t fMask = 0;
  WindowHandle hwnd;
  const char16_t* lpVerb = nullptr;
  const char16_t* lpFile = nullptr;
  const char16_t* lpParameters = nullptr;
  const char16_t* lpDirectory = nullptr;
  int nShow = SW_SHOWNORMAL;
  LPCITEMIDLIST lpIDList = nullptr;
  const char16_t* lpClass = nullptr;
  std::uint32_t lastError = 0;  // set when the call fails
};
// The receiver opens the absolute list with the verb ("open", "explore");
// false when it cannot.
using ShellNavigator = std::function<bool(std::u16string_view verb, LPCITEMIDLIST absoluteList)>;

// Only item lists are opened (SEE_MASK_IDLIST); a file is never run from here.
bool ShellExecuteExW(SHELLEXECUTEINFOW* info);

// The host's receivers; an empty function removes one. Each returns the previous.
ShellChangeReceiver SetShellChangeReceiver(ShellChangeReceiver receiver);
ShellNavigator SetShellNavigator(ShellNavigator navigator);

// The desktop's name of the type of files ending in `extension` (".jpg";
// case ignored); empty when it has none. In the desktop's language, or, with
// `language` ("fr", "en_GB"), in that one: its translation in the desktop's
// type data, the untranslated name when that has none.
[[nodiscard]] std::u16string ShellTypeNameOfExtension(std::u16string_view extension, std::string_view language = {});
// The desktop's icon of that type at `size` pixels (16 small, 32 large), or
// of a plain file when the type has none; null only without a picture at all.
[[nodiscard]] std::unique_ptr<Bitmap> ShellIconOfExtension(std::u16string_view extension, int size);

}  // namespace plat
