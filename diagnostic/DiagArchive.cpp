#include "diagnostic/DiagArchive.h"

#include <unistd.h>

#include "connect/app/dynalink/DynaLink.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/files/ProgramLauncher.h"
#include "platform/mapi/MailSend.h"
#include "platform/registry/RegKey.h"
#include "platform/zip/ZipArchive.h"

namespace nuvdiag {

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

std::uint32_t SendDiagMail(const std::filesystem::path& archive) {
  plat::mapi::MailSendRequest request;
  request.recipient = SupportAddress();
  request.subject = kArchiveName;
  request.attachments = {archive};
  return plat::mapi::CurrentMailSender().Send(request);
}

bool OpenDiagFolder(const std::filesystem::path& folder) { return plat::OpenDocument(folder.string()); }

}  // namespace nuvdiag
