#include "diagnostic/DiagArchive.h"

#include <unistd.h>

#include "connect/app/dynalink/DynaLink.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/files/DesktopApplications.h"
#include "platform/files/ProgramRun.h"
#include "platform/mapi/MailSend.h"
#include "platform/registry/RegKey.h"
#include "platform/zip/ZipArchive.h"

namespace nuvdiag {
namespace {

constexpr std::uint32_t kOpenerBoundMs = 5000;

}  // namespace

ArchiveResult MakeDiagArchive(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& files,
                              nuvgprs::CLogClient* log) {
  nuvgprs::CDynaLink library(log);
  if (!library.LoadLibrary(kZipLibrary)) return ArchiveResult::kLibraryMissing;
  using DZipEntry = int (*)(const void*);
  auto dzip = reinterpret_cast<DZipEntry>(library.GetProcAddress("dzip"));
  if (dzip == nullptr) return ArchiveResult::kFailed;
  (void)::unlink(archive.c_str());  // a link is removed, never followed
  if (files.empty()) return ArchiveResult::kFailed;
  bool ok = true;
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    const std::vector<std::uint8_t> block = plat::zip::MakeDZipBlock(archive.string(), it->string());
    const int status = dzip(block.data());
    if (status != 0 && status != 12 && status != 13) {
      nuvgprs::LogTrace(log, 'W', 2, "dzip %s : %d", it->string(), status);
      ok = false;
    }
  }
  return ok ? ArchiveResult::kMade : ArchiveResult::kFailed;
}

std::string SupportAddress() {
  auto key = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVDiag");
  if (!key.valid()) return {};
  return key.GetString("SupportAddress", "");
}

bool MailAvailable() { return !SupportAddress().empty() && plat::mapi::CurrentMailSender().Available(); }

DiagMailOutcome SendDiagMail(const std::filesystem::path& archive) {
  plat::mapi::MailSendRequest request;
  request.recipient = SupportAddress();
  request.subject = kArchiveName;
  request.attachments = {archive};
  plat::mapi::MailSender& sender = plat::mapi::CurrentMailSender();
  DiagMailOutcome outcome;
  outcome.result = sender.Send(request);
  // The desktop's sender without a mail program only writes the message.
  if (const auto* desktop = dynamic_cast<const plat::mapi::DesktopMailSender*>(&sender);
      desktop != nullptr && outcome.result == plat::mapi::mapierr::kSuccess)
    outcome.savedMessage = desktop->lastMimeFile();
  return outcome;
}

bool CanOpenDiagFolder() { return plat::FindProgramOnPath("xdg-open").has_value(); }

bool OpenDiagFolder(const std::filesystem::path& folder) {
  const std::optional<std::filesystem::path> opener = plat::FindProgramOnPath("xdg-open");
  if (!opener) return false;
  // xdg-open ends once the file manager has the folder (0), or at once with
  // 3 or 4 when there is none; some openers wait for the program they
  // started: still running at the bound, it is showing the folder.
  const plat::ProgramRunResult run = plat::RunProgramToEnd(opener->string(), {folder.string()}, {}, kOpenerBoundMs);
  return run.started && (run.timedOut || run.exitCode == 0);
}

}  // namespace nuvdiag
