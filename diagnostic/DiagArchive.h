#pragma once
// The archive of tracking files sent to support and its hand-over: the zip
// library "dzip32.dll" bound by name (its entry `dzip`, one call per file,
// with the 188-byte parameter block of platform/zip/ZipArchive.h), the
// user's mail program (platform/mapi/MailSend.h) and the desktop's folder
// view.
//
//   nuvdiag::ArchiveResult r = nuvdiag::MakeDiagArchive(temp / "NUVDIAG.ZIP", files, log);
//
// The archive is deleted first (a file or a link, never followed) and then
// made anew by the library; the files go in from the last to the first. A
// status other than 0, 12 or 13 fails the archive, the other files are
// still added. No file at all makes no archive and is a failure: there is
// nothing to send.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nuvgprs {
class CLogClient;
}

namespace nuvdiag {

inline constexpr const char* kArchiveName = "NUVDIAG.ZIP";
inline constexpr const char* kZipLibrary = "dzip32.dll";

enum class ArchiveResult { kMade, kLibraryMissing, kFailed };

[[nodiscard]] ArchiveResult MakeDiagArchive(const std::filesystem::path& archive,
                                            const std::vector<std::filesystem::path>& files,
                                            nuvgprs::CLogClient* log);

// The support address (HKCU "Software\NUV\NUVDiag" value "SupportAddress";
// no built-in value) and whether a mail can go to it.
[[nodiscard]] std::string SupportAddress();
[[nodiscard]] bool MailAvailable();
// What became of the mail: `result` 0 handed over, 1 the user cancelled,
// another value a failure (Simple MAPI's numbers, platform/mapi/MailSend.h);
// `savedMessage` set when no mail program took it and the message was only
// written to a file, which the user must then send.
struct DiagMailOutcome {
  std::uint32_t result = 0;
  std::filesystem::path savedMessage;
};
[[nodiscard]] DiagMailOutcome SendDiagMail(const std::filesystem::path& archive);
// Opens the folder in the desktop's file manager: true when the opener
// ("xdg-open") said it did, or is still busy opening it after a few
// seconds; false when there is no opener or it reported a failure (no
// file manager).
[[nodiscard]] bool OpenDiagFolder(const std::filesystem::path& folder);
// Whether the desktop has an opener that may show a folder.
[[nodiscard]] bool CanOpenDiagFolder();

}  // namespace nuvdiag
