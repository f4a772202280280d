#include "diagnostic/PSheetWiz.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "connect/app/edition/EditionTexts.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/LogSink.h"
#include "connect/app/tracelog/LogSinkFlags.h"
#include "diagnostic/DiagArchive.h"
#include "diagnostic/DiagDialogs.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTypes.h"

namespace nuvdiag {
namespace {

// Texts telling where what could not be sent is (diagnostic.strings).
constexpr std::uint32_t kZipMissingText = 7042;
constexpr std::uint32_t kMessageSavedText = 7043;
constexpr std::uint32_t kOpenTheFolderText = 7044;

}  // namespace

nuvgprs::AddWizardIds DiagnosticWizardIds() {
  nuvgprs::AddWizardIds ids;
  ids.typePage = kPage21;
  ids.typeBoxes = {1026, 1006, 1003, 1005};
  ids.irdaIcon = 1512;
  ids.rangeStart = 1012;
  ids.rangeEnd = 1013;
  ids.typeStatus = 1009;
  ids.devicePage = kPage22;
  ids.deviceList = 1014;
  ids.diagnosisButton = 1513;
  ids.wifiIcon = 1110;
  ids.warnings = {1085, 1086};
  return ids;
}

CPSheetWiz::CPSheetWiz(std::uint32_t captionId, plat::ui::Window* parent, int startPage, bool wlanOption)
    : CAddWizardBase(nullptr, false, DiagText(captionId), false, wlanOption, parent,
                     startPage, true, std::string(kDiagnosticKey), DiagnosticWizardIds()),
      wlanOption_(wlanOption) {
  // The connection manager's last line, when it kept one.
  if (auto key = plat::RegKey::Open(plat::HKeyCurrentUser, "SOFTWARE\\NUV\\NUVGPRS\\Line"); key.valid())
    (void)m_line.Serialize(key.handle(), true);
  plat::ui::PropertyPage* pages[] = {&page1, &page21, &page22, &page3, &page41, &page42, &page5};
  for (plat::ui::PropertyPage* page : pages) AddPage(page);
  m_page2 = &page21;
  m_page3 = &page22;
  page1.sheet = page21.sheet = page22.sheet = page3.sheet = page41.sheet = page42.sheet = page5.sheet = this;
  page21.SetSheet(this);
  page22.SetSheet(this);
  device.Reset();
  m_runDiagnosis = RunDiagDetectDiagnosis;
  SetWizardMode();
}

CPSheetWiz::~CPSheetWiz() {
  (void)CloseReport();
  if (!keepArchive_) (void)::unlink(ArchivePath().c_str());
}

int CPSheetWiz::DoModal() {
  const int result = CAddWizardBase::DoModal();
  // Whatever closed the wizard, the report goes, and the archive unless the
  // user takes it elsewhere.
  (void)CloseReport();
  if (!keepArchive_) (void)::unlink(ArchivePath().c_str());
  return result;
}

std::filesystem::path CPSheetWiz::TempFolder() const { return plat::LocationPath(plat::Location::Temp); }
std::filesystem::path CPSheetWiz::ArchivePath() const { return TempFolder() / kArchiveName; }

int CPSheetWiz::OpenReport() {
  if (reportOpen_) return 1;
  reportPath_ = TempFolder() / std::string(kReportName);
  // A report left behind, or a link planted in its place, goes first; the
  // new one is made here, privately, before the log appends to it.
  (void)::unlink(reportPath_.c_str());
  const int fd = ::open(reportPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 1;  // no report this run; the wizard goes on
  ::close(fd);
  reportSink_ = nuvgprs::CLogSink::Start(nuvgprs::kUnlimitedLogFlags, reportPath_, {}, 0);
  reportLog_ = std::make_unique<nuvgprs::CLogClient>(0, reportSink_.get());
  reportOpen_ = true;
  return 1;
}

int CPSheetWiz::CloseReport() {
  if (!reportOpen_) return 1;
  nuvgprs::LogTraceRes(reportLog_.get(), 'T', 2, 20012);
  reportLog_->WriteStatistics();
  reportLog_.reset();
  reportSink_->Stop();
  reportSink_.reset();
  if (!keepReport_) (void)::unlink(reportPath_.c_str());
  reportOpen_ = false;
  return 1;
}

void CPSheetWiz::CloseReportFile() {
  if (reportOpen_) reportSink_->CloseFile();
}

void CPSheetWiz::ReopenReportFile() {
  if (reportOpen_) (void)reportSink_->OpenFile();
}

bool CPSheetWiz::MakeArchive() {
  const ArchiveResult result = MakeDiagArchive(ArchivePath(), filesToSend, reportLog_.get());
  zipMissing_ = result == ArchiveResult::kLibraryMissing;
  if (zipMissing_) {
    // The wizard goes on: the files stay where they are, the report too,
    // so the user can still send them.
    keepReport_ = reportOpen_;
    (void)MessageBoxText(plat::Format(DiagText(kZipMissingText), TempFolder().string()),
                         plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
    return false;
  }
  return result == ArchiveResult::kMade;
}

bool CPSheetWiz::MailAvailable() const { return nuvdiag::MailAvailable(); }

bool CPSheetWiz::SendMail() {
  mailCancelled_ = false;
  const DiagMailOutcome outcome = SendDiagMail(ArchivePath());
  if (outcome.result == 0) {
    // A mail program attaches the file when the user sends, which may be
    // after the wizard ends: the archive stays, as it does for a saved one.
    keepArchive_ = true;
    if (!outcome.savedMessage.empty()) TellWhereTheMessageIs(outcome.savedMessage);
    return true;
  }
  mailCancelled_ = outcome.result == 1;
  if (!mailCancelled_) (void)MessageBoxId(7039, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
  return false;
}

void CPSheetWiz::TellWhereTheMessageIs(const std::filesystem::path& message) {
  std::string where = plat::Format(DiagText(kMessageSavedText), message.string(), ArchivePath().string());
  if (!CanOpenDiagFolder()) {
    (void)MessageBoxText(where, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
    return;
  }
  where += "\n\n" + DiagText(kOpenTheFolderText);
  if (MessageBoxText(where, plat::ui::MB_YESNO | plat::ui::MB_ICONINFORMATION) == plat::ui::IDYES &&
      !OpenDiagFolder(message.parent_path()))
    (void)MessageBoxId(7033, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
}

bool CPSheetWiz::OpenTempFolder() { return OpenDiagFolder(TempFolder()); }

int CPSheetWiz::MessageBoxText(std::string_view text, unsigned flags) {
  const std::string caption(nuvedition::GetEditionTexts().GetText(2).value_or(""));
  return plat::ui::MessageBox(this, text, caption, flags | plat::ui::MB_TOPMOST);
}

std::string DiagText(std::uint32_t id) {
  const std::optional<std::string> text = plat::LoadResourceString(id);
  return text ? nuvedition::GetEditionTexts().SubstituteString(*text) : std::string();
}

int CPSheetWiz::MessageBoxId(std::uint32_t id, unsigned flags) { return MessageBoxText(DiagText(id), flags); }

void CPSheetWiz::SetDiagCaption() { SetWindowText(DiagText(1)); }

}  // namespace nuvdiag
