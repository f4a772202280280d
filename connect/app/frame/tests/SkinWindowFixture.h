#pragma once
// What the skinned main window's tests share: a skin file of the user's (a
// folder skin written here) with a button of every function, the
// application with a few profiles and shortcuts, the frame and its skinned
// window made over that skin, what the window handed on (commands posted
// to the frame, shortcuts run, phone manager views), and the UI driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/frame/MainFrame.h"
#include "connect/app/frame/SkinMainDlg.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/network/controller/GPRSUI.h"
#include "platform/messages/Messages.h"
#include "platform/skin/SkinKit.h"
#include "platform/ui/MessagePump.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs::skinwintest {

struct FixtureButton {
  std::string name;
  int function;
  std::string parameter;
};

// Ids 60100 up; a few named otherwise on purpose.
inline std::vector<FixtureButton> FixtureButtons(const std::string& program) {
  return {
      {"60100", 1, ""},           {"60101", 2, ""},
      {"60102", 11, ""},          {"60103", 12, ""},
      {"60104", 12, program + " --fast"},
      {"60105", 13, program},     {"60106", 14, program},
      {"60107", 21, ""},          {"60108", 22, ""},
      {"60109", 23, ""},          {"60110", 24, ""},
      {"60111", 25, ""},          {"60112", 26, ""},
      {"60113", 28, ""},          {"60114", 29, ""},
      {"60115", 27, "1;RIGHT"},   {"60116", 27, "1;bicon"},
      {"60117", 27, "2"},         {"60118", 27, "Slot"},
      {"60119", 31, ""},          {"60120", 32, ""},
      {"60121", 34, ""},          {"60122", 41, "4"},
      {"60123", 42, ""},          {"60124", 43, "0"},
      {"60125", 61, ""},          {"60126", 62, "GPRS"},
      {"60127", 62, "WIFI"},      {"60128", 62, "GSM"},
      {"60129", 63, ""},          {"60130", 64, ""},
      {"60131", 13, "<MULTIMEDIA>"},
      {"60132", 14, "/nowhere/at/all"},
      {"60133", 0, ""},           {"32803", 0, ""},
      {"Label", 1, ""},
  };
}

// The folder form: the description alone (buttons without pictures are
// drawn by their label on the section's colour).
inline void WriteFixtureSkin(const std::filesystem::path& folder, const std::string& program) {
  std::ofstream out(folder / "skin.smf");
  out << "NUVSKIN 1\n[WelcomeSkin2]\nkind = dialog\nsize = 480, 330\ncolor = #203040\ntext-color = #FFFFFF\n";
  int i = 0;
  for (const FixtureButton& b : FixtureButtons(program)) {
    const int left = 8 + (i % 5) * 94;
    const int top = 8 + (i / 5) * 40;
    out << "[WelcomeSkin2/" << b.name << "]\nkind = button\nrect = " << left << ", " << top << ", " << left + 88 << ", "
        << top + 32 << "\nlabel = " << b.name << "\n";
    out << "DV.FUNCTION = " << b.function << "\n";
    if (!b.parameter.empty()) out << "DV.PARAMETER = \"" << b.parameter << "\"\n";
    ++i;
  }
}

inline CONNPROFILE SkinProfile(const char* name, std::uint32_t type) {
  CONNPROFILE p{};
  InitProfile(p);
  p.dwType = type;
  SetProfileText(p.szName, name);
  return p;
}

inline SHORTCUTINFO SkinShortCut(const char* name, std::uint32_t builtIn = 0) {
  SHORTCUTINFO s{};
  SetProfileText(s.szName, name);
  SetProfileText(s.szTarget, "/nowhere/tool");
  s.bBuiltIn = builtIn;
  s.nSortKey = 1000;
  return s;
}

// What the window handed on.
struct Handed {
  std::vector<unsigned> frameCommands;
  std::vector<SHORTCUTINFO> shortcuts;
  std::vector<std::uint32_t> views;
};

class SkinWindowParts {
 public:
  // Makes the program `name` (a shell script that writes `marker` when run).
  static std::filesystem::path MakeProgram(const std::filesystem::path& folder, const std::string& name,
                                           const std::filesystem::path& marker) {
    const std::filesystem::path program = folder / name;
    std::ofstream script(program);
    script << "#!/bin/sh\necho \"$0 $#\" >> '" << marker.string() << "'\n";
    script.close();
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
  }

  void Make(CNUVGPRSApp& app, const std::filesystem::path& skinFolder, const std::string& program) {
    WriteFixtureSkin(skinFolder, program);
    (void)plat::SkinKitStart(nullptr);
    ASSERT_NE(plat::SkinLoadFromFile(skinFolder / "skin.smf"), 0) << plat::SkinLastError();
    frame = std::make_unique<CMainFrame>(app);
    ASSERT_TRUE(frame->Create("NUVGPRS"));
    ASSERT_TRUE(frame->CreateSkinnedWindow());
    frame->StartStatusPolling();  // as the program's start ends
    ControllerCommandHooks& hooks = frame->GetController()->CommandHooks();
    hooks.runShortCut = [this](const SHORTCUTINFO& s) { handed.shortcuts.push_back(s); };
    hooks.runApplication = [this](std::uint32_t view) { handed.views.push_back(view); };
  }
  CSkinMainDlg& Window() { return *frame->GetSkinnedWindow(); }
  // Commands posted to the frame so far, taken off its queue.
  void TakeFrameCommands() {
    plat::Message message;
    while (plat::PeekMessage(message, frame->GetSafeHwnd(), plat::WM_COMMAND, plat::WM_COMMAND, plat::PM_REMOVE)) {
      handed.frameCommands.push_back(static_cast<unsigned>(message.wParam));
    }
  }
  void Press(int id) {
    Window().ReportCommand(static_cast<unsigned>(id), 0);
    TakeFrameCommands();
  }

  std::unique_ptr<CMainFrame> frame;
  Handed handed;
};

}  // namespace nuvgprs::skinwintest
