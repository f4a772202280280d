// Running an application shortcut: its profile (or the default one)
// connected first unless a suitable connection is open already, then its
// program, the default browser or the default mail program started. The
// record is the caller's copy: a new profile choice made on the way stays
// in it and is never saved.
#include <filesystem>
#include <string>
#include <vector>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/CompanionPrograms.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/dialogs/ChooseConnDlg.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/app/views/ChildView.h"
#include "connect/network/controller/GPRSUI.h"
#include "connect/network/controller/LaunchCommands.h"
#include "platform/core/Errors.h"
#include "platform/files/DesktopApplications.h"
#include "platform/files/ProgramLauncher.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kNoProfileForShortCut = 7010;
constexpr std::uint32_t kOtherConnectionOpen = 5000;
constexpr unsigned kDetectCommand = 32775;
constexpr std::uint32_t kShortCutProgram = 0;
constexpr std::uint32_t kShortCutBrowser = 1;
constexpr std::uint32_t kShortCutMail = 2;
constexpr std::uint32_t kShortCutHelp = 3;

// The companion program a shortcut type names (its name text id), or 0.
std::uint32_t CompanionOfType(std::uint32_t type) {
  // The mask with both bits is tried first, and a mask matches only when all its bits are set. A
  // type of 0x18005 therefore yields 5; tested against 0x10000 first it would yield 0x8005. A type
  // with no bits besides the mask yields 0, the same as no companion.
  for (const std::uint32_t flags : {0x18000u, 0x10000u, 0x8000u, 0x40000u}) {
    if ((type & flags) == flags) return type & ~flags;
  }
  return 0;
}

// The first profile named so, letter case aside.
int ProfileIndexNoCase(CNUVGPRSApp& app, std::string_view name) {
  for (int i = 0; i < app.GetProfileCount(); ++i) {
    if (plat::AnsiCompareNoCase(ProfileText(app.GetProfile(i).szName), name) == 0) return i;
  }
  return -1;
}

}  // namespace

// Returns the dialog's result after OK and -3 for any other way out. The dialog is a local object
// whose address PushDialog receives, so PopDialog must run before this method returns.
int CGPRSUI::ChooseConnection(std::string_view profileName, std::string_view shortcutName) {
  CChooseConnDlg dialog(app_, std::string(profileName), std::string(shortcutName), DialogParent());
  PushDialog(&dialog);
  const int answer = dialog.DoModal();
  PopDialog();
  return answer == plat::ui::IDOK ? dialog.m_nResult : -3;
}

// Stores the user's choice as the new default and returns its index, or -1 when the dialog is
// dismissed or its result is outside the profile list. The range check matters because callers
// pass the index straight to GetProfile.
int CGPRSUI::ChooseDefaultConnection(std::string_view shortcutName) {
  CDefaultConnDlg dialog(app_, std::string(shortcutName), DialogParent());
  PushDialog(&dialog);
  const int answer = dialog.DoModal();
  PopDialog();
  if (answer != plat::ui::IDOK || dialog.m_nResult < 0 || dialog.m_nResult >= app_.GetProfileCount()) return -1;
  MakeDefaultConnection(dialog.m_nResult);
  return dialog.m_nResult;
}

void CGPRSUI::MakeDefaultConnection(int index) {
  // Read before the overwrite, because the list view is told both the new default and the one it
  // replaces.
  const int old = app_.Settings().defaultConn;
  app_.Settings().defaultConn = index;
  app_.SetSettingsChanged();
  app_.SaveSettings();
  if (listView_ != nullptr) listView_->UpdateDefaultConnection(index, old);
}

void CGPRSUI::RunShortCut(int index) {
  if (index < 0 || index >= static_cast<int>(app_.ShortCuts().size())) return;
  RunShortCut(app_.ShortCuts()[static_cast<std::size_t>(index)]);
}

// Taken by value, so PrepareShortCutConnection can rewrite the profile fields without touching the
// application's list. Each way out sets the idle state, since a shortcut with a profile has set
// the busy one.
void CGPRSUI::RunShortCut(SHORTCUTINFO shortcut) {
  const bool useProfile = shortcut.bUseProfile != 0;
  if (useProfile) SetState(kStateBusy);
  const std::uint32_t type = shortcut.dwType;
  if (type == kShortCutHelp) {
    ShowHelp();
    SetState(kStateIdle);
    return;
  }
  if (const std::uint32_t companion = CompanionOfType(type); companion != 0) {
    RunCompanion(companion);
    SetState(kStateIdle);
    return;
  }
  // Only the program, browser and mail types go on from here. A type that is just a companion
  // flag, such as 0x8000, gives companion 0 above and ends here without starting anything.
  if (type > 2) {
    SetState(kStateIdle);
    return;
  }
  const std::string shortcutName(ProfileText(shortcut.szName));
  if (useProfile && !PrepareShortCutConnection(shortcut, shortcutName)) {
    SetState(kStateIdle);
    return;
  }
  StartShortCutProgram(shortcut);
  SetState(kStateIdle);
}

// Returns true when the program may start, which does not always mean that a connection was made:
// the user may have chosen none, or a failed dial may have had no fallback to try. False ends the
// shortcut's run.
bool CGPRSUI::PrepareShortCutConnection(SHORTCUTINFO& shortcut, const std::string& shortcutName) {
  if (app_.GetProfileCount() == 0) {
    (void)MessageBoxStr(DialogParent(), LoadAppText(kNoProfileForShortCut), plat::ui::MB_ICONEXCLAMATION);
    (void)OnCmde(kDetectCommand);
    app_.SetSettingsChanged();
    // The detection command may have left a default profile behind; without one there is nothing
    // to connect with and the run stops.
    if (app_.Settings().defaultConn < 0) return false;
  }
  // The recorded default can lie outside the list: with two profiles, a defaultConn of 2 gives -1
  // here.
  auto validDefault = [this] {
    const int d = app_.Settings().defaultConn;
    return d >= 0 && d < app_.GetProfileCount() ? d : -1;
  };
  std::string profileName(ProfileText(shortcut.szProfile));
  if (plat::AnsiCompareNoCase(profileName, kDefaultProfileToken) == 0) {
    int index = validDefault();
    // A single profile becomes the default without a question; with several, the user has to pick
    // one.
    if (index < 0 && app_.GetProfileCount() == 1) {
      MakeDefaultConnection(0);
      index = 0;
    } else if (index < 0) {
      index = ChooseDefaultConnection(shortcutName);
      if (index < 0) return false;
    }
    profileName = std::string(ProfileText(app_.GetProfile(index).szName));
  }

  // Whether the program needs a connection of its own.
  bool connect = true;
  std::string openName;
  if (app_.IsRASConnected(&openName, nullptr, nullptr)) {
    if (!profileName.empty() && openName != profileName) {
      const std::string question = plat::Format(LoadAppText(kOtherConnectionOpen), profileName, openName);
      if (MessageBoxStr(DialogParent(), question, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES) {
        connect = false;  // the program runs over the open connection
      } else {
        LogTrace(log_, 'L', 1, "WiFi : Call CloseConnection (%s:%d)", "GPRSUIShortCuts.cpp", __LINE__);
        if (CloseConnection() == 0) return false;
        SetState(kStateBusy);
      }
    } else {
      // The open connection serves when the shortcut names no profile or names the one already
      // open.
      connect = false;
    }
  } else if (wifiConnected_) {
    connect = false;
    profileName = wifiProfileName_;
  }

  // The profile's index, asked for when it is gone (or none is named).
  int index = profileName.empty() ? -1 : ProfileIndexNoCase(app_, profileName);
  // This applies even when no dial is needed: a shortcut whose profile is no longer in the list
  // brings up the choice although a connection is open.
  if (index < 0) {
    const int choice = ChooseConnection(profileName, shortcutName);
    if (choice == -3) return false;
    if (choice == CChooseConnDlg::kDefaultConnection) {
      shortcut.bUseProfile = 1;
      SetProfileText(shortcut.szProfile, kDefaultProfileToken);
      index = validDefault();
      if (index < 0) index = ChooseDefaultConnection(shortcutName);
      if (index < 0) return false;
    } else if (choice == CChooseConnDlg::kNoConnection) {
      shortcut.bUseProfile = 0;
      SetProfileText(shortcut.szProfile, "");
      // With -1 the method returns true below without dialling, so the program starts with no
      // connection made for it.
      index = -1;
    } else {
      index = choice;
      shortcut.bUseProfile = 1;
      SetProfileText(shortcut.szProfile, ProfileText(app_.GetProfile(index).szName));
    }
  }
  if (!connect || index < 0) return true;

  auto run = [this](int i) { return hooks_.connect ? hooks_.connect(i) : Connect(i); };
  // The list may be re-sorted while a flow runs: profiles are found again
  // by name afterwards.
  const std::string name(ProfileText(app_.GetProfile(index).szName));
  int result = run(index);
  const int now = app_.FindProfileIndex(name);
  // A result of 0 tries the fallback without asking, and the program still starts if there is none
  // to try. A result of -2 needs the user's consent first, and a missing fallback then stops the
  // run. Other results go directly to the final test.
  if (result == 0) {
    if (now < 0) return true;
    const int j = app_.FindProfileIndex(ProfileText(app_.GetProfile(now).szFallback));
    if (j < 0 || ProfileText(app_.GetProfile(j).szFallback) == ProfileText(app_.GetProfile(j).szName)) return true;
    result = run(j);
  } else if (result == -2) {
    if (now < 0) return false;
    const CONNPROFILE& profile = app_.GetProfile(now);
    // AskFallback stands last so that the question appears only for a kProfileGprs profile that
    // names a fallback.
    if (ProfileText(profile.szFallback).empty() || profile.dwType != kProfileGprs || app_.AskFallback(now) == 0) {
      return false;
    }
    // Looked up once more by name, because the index found before the question may no longer fit
    // the list.
    const int again = app_.FindProfileIndex(name);
    const int j = again < 0 ? -1 : app_.FindProfileIndex(ProfileText(app_.GetProfile(again).szFallback));
    if (j < 0) return false;
    result = run(j);
  }
  // The fallback's own result decides here; its fallback is not followed in turn, so a chain ends
  // after two attempts.
  return result >= 0;
}

void CGPRSUI::StartShortCutProgram(const SHORTCUTINFO& shortcut) {
  std::string command;
  switch (shortcut.dwType) {
    case kShortCutProgram: command = std::string(ProfileText(shortcut.szTarget)); break;
    case kShortCutBrowser:
      if (!CChildView::GetDefaultExplorerPath(command)) return;
      break;
    case kShortCutMail:
      if (!CChildView::GetDefaultMailCommand(command, log_)) return;
      break;
    default: return;
  }
  const std::string name(ProfileText(shortcut.szName));
  std::string program;
  std::string parameters;
  const bool split = CChildView::SplitCommandLine(command, program, parameters);
  LogTraceRes(log_, 'T', 1, launchtext::kRunningModule, program);
  if (program.empty()) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  std::vector<std::string> words;
  bool started = false;
  // This stays the reported error when the command line cannot be split and no launch is tried.
  std::uint32_t error = plat::err::InvalidParameter;
  // An unclosed quote leaves no program one could name: refused, never
  // guessed at.
  if (split && SplitWords(parameters, words) == !parameters.empty()) {
    const auto found = plat::FindProgramOnPath(program);
    if (CChildView::IsInternetLink(program) && words.empty()) {
      started = plat::OpenDocument(program);
    } else if (found && plat::IsExecutableFile(*found)) {
      // The program with its words as they are: no shell reads them.
      started = plat::LaunchProgram(found->string(), words);
    } else if (found && words.empty() && std::filesystem::exists(*found)) {
      // A document or a folder: its desktop opener.
      started = plat::OpenDocument(found->string());
    } else {
      // Reached for a program not found, or a document given with extra words. Setting the error
      // here keeps LastError below from reporting an older one.
      plat::SetLastError(plat::err::FileNotFound);
    }
    error = plat::LastError();
  }
  if (!started) {
    (void)app_.ShowError(plat::Format(LoadAppText(launchtext::kLaunchError), name), error,
                         plat::ui::MB_ICONEXCLAMATION);
  }
}

}  // namespace nuvgprs
