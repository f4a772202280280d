/*
 * Carries the chosen files to the handheld, the PC or both, and words the result. Run resets the
 * result flags, calls DeployToPocketPc and then DeployToPc, and both record in DeploymentFlags
 * whether the files arrived and whether the connection manager there was told. ReportLines later
 * turns those flags into the texts shown to the user.
 */
#include "tools/deployer/DeploymentRun.h"

#include <system_error>

#include "connect/app/edition/EditionTexts.h"
#include "connect/app/records/HandedFiles.h"
#include "platform/files/FileOperations.h"
#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"

namespace deployer {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kCopyOfFile = 301;
constexpr std::uint32_t kCopyingPcFile = 20113;
constexpr std::uint32_t kWarningForImport = 20114;
constexpr std::uint32_t kErrorMethodText = 10000;
constexpr std::uint32_t kNotDeployed = 600;
constexpr std::uint32_t kDeployedLater = 601;
constexpr std::uint32_t kDeployed = 602;
constexpr std::uint32_t kShortcutsOnly = 603;
constexpr plat::MessageId kImportDroppedFiles = 0x0400 + 4;  // WM_USER + 4

bool IsShortcutFile(const fs::path& file) {
  return plat::AnsiUpper(file.filename().string()).find(".NUVLNK") != std::string::npos;
}

// The order of the tests sets their rank: a failed deployment hides the other flags, and a
// shortcuts-only result is reported without regard to notification.
std::string TargetLine(bool deployed, bool notified, bool shortcutsOnly, std::uint32_t targetName) {
  const std::string group = DeployerText(kGroupName);
  const std::string target = DeployerText(targetName);
  if (!deployed) return plat::Format(DeployerText(kNotDeployed), group, target);
  if (shortcutsOnly) return plat::Format(DeployerText(kShortcutsOnly), group, target);
  if (notified) return plat::Format(DeployerText(kDeployed), group, target);
  return plat::Format(DeployerText(kDeployedLater), group, target, group, target);
}

}  // namespace

// An unknown text number yields an empty string, not an error.
std::string DeployerText(std::uint32_t id) {
  return nuvedition::GetEditionTexts().SubstituteString(plat::LoadResourceString(id).value_or(""));
}

CDeploymentRun::CDeploymentRun(CCeRAPI& rapi, nuvgprs::CLogClient* log, DeviceBuilds builds)
    : rapi_(rapi), log_(log), builds_(std::move(builds)) {}

CDeploymentRun::Outcome CDeploymentRun::Run(const std::vector<fs::path>& files, IDeploymentUi& ui,
                                            DeploymentFlags& flags) {
  // The notified flags start true and are cleared by whatever fails, while the deployed flags
  // start false until the target's own step sets them. The chosen flags are input and stay as they
  // are.
  flags.pocketDeployed = false;
  flags.pocketNotified = true;
  flags.pcDeployed = false;
  flags.pcNotified = true;
  flags.pocketShortcutsOnly = false;
  // Staying on the targets page also skips the PC, whereas a cancelled connection returns Report
  // and the PC still gets its files.
  if (flags.pocketChosen && DeployToPocketPc(files, ui, flags) == Outcome::StayOnTargets) return Outcome::StayOnTargets;
  if (flags.pcChosen) DeployToPc(files, flags);
  return Outcome::Report;
}

CDeploymentRun::Outcome CDeploymentRun::DeployToPocketPc(const std::vector<fs::path>& files, IDeploymentUi& ui,
                                                         DeploymentFlags& flags) {
  // Repeats until a connection stands, the user cancels or the user declines another try.
  for (;;) {
    ui.SetPos(0);
    ui.ShowProgress(true);
    if (rapi_.Connect(&ui, CCeRAPI::kConnectTimeoutMs)) break;
    // Asked before the retry question, so a user who cancelled is not asked again. pocketDeployed
    // is still false, and the report says so.
    if (ui.Cancelled()) {
      ui.ShowProgress(false);
      return Outcome::Report;
    }
    ui.ShowProgress(false);
    if (!ui.AskRetryConnection()) return Outcome::StayOnTargets;
  }
  const std::u16string folder = rapi_.GetNUVGPRSFolder();
  // Without a folder nothing is copied and pocketDeployed stays false.
  if (!folder.empty()) {
    ui.SetRange(0, static_cast<int>(files.size()));
    ui.SetPos(0);
    flags.pocketDeployed = true;
    bool anyProfile = false;
    for (std::size_t i = 0; i < files.size() && !ui.Cancelled(); ++i) {
      (void)plat::DispatchPendingMessages();
      ui.Pump();
      const fs::path& file = files[i];
      // Shortcut files are not copied to the device, though they still move the progress bar.
      if (!IsShortcutFile(file)) {
        anyProfile = true;
        ui.SetStatusText(plat::Format(DeployerText(kCopyOfFile), file.filename().string()));
        const std::u16string target = folder + u"\\" + plat::AnsiToWide(file.filename().string(), plat::kCodePageUtf8);
        if (!rapi_.CopyFile(file, target)) {
          // One failed file marks the whole target as failed, but the remaining files are still
          // tried.
          flags.pocketDeployed = false;
          flags.pocketNotified = false;
        }
      }
      ui.SetPos(static_cast<int>(i + 1));
    }
    // Two shortcuts and no other file give true here: nothing failed, yet nothing was copied.
    flags.pocketShortcutsOnly = flags.pocketDeployed && !anyProfile;
  }
  std::error_code ec;
  bool buildsPresent = true;
  for (const fs::path& build : builds_.byFamily) buildsPresent = buildsPresent && fs::exists(build, ec);
  // All three builds must be present although the device receives just one; if one is missing, the
  // device is not contacted for this step.
  if (!buildsPresent || rapi_.WarnDravinsel(builds_) == 0) flags.pocketNotified = false;
  (void)rapi_.LogOff();
  ui.ShowProgress(false);
  return Outcome::Report;
}

// Copies every file, shortcuts included, to the temporary folder and then asks a running
// connection manager to import them. A file that fails clears both flags and is left out of the
// handed names, while the others go on.
void CDeploymentRun::DeployToPc(const std::vector<fs::path>& files, DeploymentFlags& flags) {
  flags.pcDeployed = true;
  std::vector<std::string> handed;
  for (const fs::path& file : files) {
    fs::path inbox;
    try {
      inbox = plat::LocationPath(plat::Location::Temp);
    } catch (const std::system_error&) {
      flags.pcDeployed = false;
      flags.pcNotified = false;
      continue;
    }
    const fs::path target = inbox / file.filename();
    nuvgprs::LogTraceRes(log_, 'T', 1, kCopyingPcFile, file.string(), target.string());
    if (!plat::CopyFileTo(file, target, false)) {
      nuvgprs::LogTraceResError(log_, 'E', 2, kErrorMethodText, plat::LastError(), "CChooseTargetPage::OnWizardNext",
                                "CopyFile");
      flags.pcDeployed = false;
      flags.pcNotified = false;
      continue;
    }
    handed.push_back(target.filename().string());
  }
  nuvgprs::LogTrace(log_, 'T', 1, "%s", DeployerText(kWarningForImport));
  const plat::WindowHandle window = FindPcConnectionManager();
  // No running connection manager is not a failed deployment: pcDeployed keeps its value, and the
  // report can say the files are taken up later.
  if (!window) {
    flags.pcNotified = false;
    return;
  }
  // The files are named first, so the connection manager imports these and
  // nothing else it finds in the folder; one that does not know the list
  // answers 0 and still imports on the reload.
  const std::vector<std::uint8_t> block = nuvgprs::EncodeHandedFiles(handed);
  // Points into block, which needs to live only until SendMessage returns, as that call waits for
  // the receiver.
  plat::CopyData list;
  list.dwData = nuvgprs::kHandedFilesData;
  list.cbData = static_cast<std::uint32_t>(block.size());
  list.lpData = block.data();
  (void)plat::SendMessage(window, plat::WM_COPYDATA, 0, reinterpret_cast<plat::LParam>(&list));
  // Only the answer 1 counts as notified, so a window that ignores the message and answers 0 does
  // not.
  if (plat::SendMessage(window, kImportDroppedFiles, 0, 0) != 1) flags.pcNotified = false;
}

// Tries the window class first, then the titles in the order given; an empty handle means none is
// open.
plat::WindowHandle FindPcConnectionManager() {
  if (const plat::WindowHandle byClass = plat::FindWindow("NUVGPRS")) return byClass;
  for (std::string_view title : {"NUVGPRSApp", "Dravinsel"}) {
    if (const plat::WindowHandle byTitle = plat::FindWindow({}, title)) return byTitle;
  }
  return {};
}

// The PC line comes first when both targets were chosen. With only the handheld chosen its line
// moves to the first place and the second is empty.
std::pair<std::string, std::string> ReportLines(const DeploymentFlags& flags) {
  std::vector<std::string> lines;
  if (flags.pcChosen) lines.push_back(TargetLine(flags.pcDeployed, flags.pcNotified, false, kPcName));
  if (flags.pocketChosen)
    lines.push_back(TargetLine(flags.pocketDeployed, flags.pocketNotified, flags.pocketShortcutsOnly, kPocketPcName));
  // Pads with empty strings so that both reads below are valid even when no target was chosen.
  lines.resize(2);
  return {lines[0], lines[1]};
}

}  // namespace deployer
