#pragma once
// The suite's companion programs that the connection manager starts: the
// phone manager, the fax spooler, the photo terminal program and the
// multimedia explorer view. The row of a program in this table is the index
// every caller uses (command handlers, shortcut list, tray and skin menus).
//
// Where each is found (CNUVGPRSApp's command builders, NUVGPRSAppCompanions.cpp):
//   0 phone manager   HKLM SOFTWARE\NUV\Dravinsel\Install "Path" + "Dravinsel"
//   1 fax spooler     NUV.ini [FAX-General] PathInstall + "Quindale.exe"
//   2 photo terminal  NUV.ini [Brasquel_2] PathInstall + "Brasquel.exe"
//   3 explorer view   the shell host "explorer" beside this program, on the
//                     media explorer's folder, once its library and class are
//                     registered
// NUV.ini lives in the machine configuration folder (where the Windows
// folder held it). A command is empty when its program is not there, and
// when the folder it names is not a full path.
#include <array>
#include <cstdint>
#include <string_view>

namespace nuvgprs {

struct CompanionProgram {
  int row;
  std::uint32_t nameId;          // string id, with edition tokens
  std::string_view windowClass;  // of a running instance
  std::uint32_t shortcutType;    // the built-in shortcut's dwType
};

inline constexpr std::array<CompanionProgram, 4> kCompanionPrograms{{
    {0, 2003, "NUV_DRAVINSEL", 2003 + 0x8000},
    {1, 2001, "NUV_QUINDALE", 2001 + 0x10000},
    {2, 2002, "BRASQUELWClass", 2002 + 0x18000},
    {3, 2014, "DVMultimediaWndClass", 2014 + 0x40000},
}};

inline constexpr int kExplorerViewRow = 3;

}  // namespace nuvgprs
