#pragma once
// The registration of the extension's one class: the class key with its
// in-process server, icon, settings, folder attributes and context-menu
// handler under the classes root, the approval among the machine's shell
// extensions and the junction under My Computer, so that Explorer shows
// "Dravinsel Multimedia" there; the unregistration deleting them again;
// whether the module may be unloaded (no object of it alive).
//
// A module path longer than 260 characters is refused (E_UNEXPECTED): the
// registry would otherwise hold a cut path that loads nothing.
#include <filesystem>
#include <string_view>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace kvshx {

inline constexpr std::string_view kExtensionClsid = "{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}";
inline constexpr plat::CLSID CLSID_DravinselMultimedia = plat::ParseGuid("{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}");
inline constexpr std::string_view kExtensionDisplayName = "Dravinsel Multimedia";
inline constexpr char kApprovedExtensionsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
inline constexpr char kMyComputerNamespaceKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\Namespace\\";
inline constexpr char kDesktopNamespaceKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\Namespace\\";
// SFGAO_HASSUBFOLDER | SFGAO_FOLDER | SFGAO_DROPTARGET.
inline constexpr std::uint32_t kExtensionFolderAttributes = 0xA0000100u;

plat::HRESULT RegisterExtension(const std::filesystem::path& modulePath);
plat::HRESULT UnregisterExtension();
// S_OK when no object of the module is alive (the context's object count is 0), S_FALSE otherwise.
plat::HRESULT ExtensionCanUnloadNow();

}  // namespace kvshx
