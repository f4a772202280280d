// The title bar's add button: files from disk into the cache and the import wizard.
#include "kvshx/media/importwizard/ImportFiles.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "kvshx/media/importwizard/DropWizard.h"
#include "kvshx/media/picture/ImageWriter.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ImportItem.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/view/TitlePanel.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/messages/Messages.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MultipleFileDialog.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowFromHandle.h"

namespace kvshx {
namespace {

// Counted in characters: AddOneFile takes a path of 259 and logs and leaves out one of 260.
constexpr std::size_t kMaxPathChars = 259;
// The open dialog's name buffer, in characters.
constexpr std::size_t kOpenNameBufferChars = 532480;
// The two folder kinds that change which filter the open dialog starts on; FilterIndexFor sends
// every other value to the first.
constexpr std::uint32_t kFolderSounds = 2, kFolderVideos = 8;

// "*.EXT;" for each extension of a ";"-separated list not already in `list`.
void AppendPatterns(std::u16string& list, std::u16string_view extensions) {
  std::size_t start = 0;
  // The bound is inclusive and the missing last separator is clamped to the size, so the final
  // piece is read too. For ".A;.B" (size 5), start goes 0, 3, 6 and the loop ends.
  while (start <= extensions.size()) {
    const std::size_t end = std::min(extensions.find(u';', start), extensions.size());
    const std::u16string extension = plat::WideUpper(extensions.substr(start, end - start));
    start = end + 1;
    if (extension.empty()) continue;
    const std::u16string pattern = u"*" + extension + u";";
    // Both sides get a leading semicolon so that the first entry is compared like the rest and
    // only a whole entry counts as a duplicate. Upper case makes ".jpg" and ".JPG" the same.
    if ((u";" + list).find(u";" + pattern) == std::u16string::npos) list += pattern;
  }
}

void DropLastSemicolon(std::u16string& list) {
  if (!list.empty() && list.back() == u';') list.pop_back();
}

// Fills each "%s" from left to right. The search resumes behind the inserted value, so a "%s"
// inside a value is not filled in turn. Surplus values are dropped and surplus placeholders stay
// in the text.
std::u16string Replace(std::u16string text, std::initializer_list<std::u16string_view> values) {
  std::size_t from = 0;
  for (std::u16string_view value : values) {
    const std::size_t at = text.find(u"%s", from);
    if (at == std::u16string::npos) break;
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}

std::u16string WideOf(const std::filesystem::path& path) { return plat::Utf8ToWide(path.string()); }

}  // namespace

// Collects the phone's formats, adds the convertible pictures, and sets the three lists into the
// loaded text. Without an app object the text, and so the filter, is empty.
std::string CImportFiles::BuildFilter(std::u16string_view screenName) {
  const CDeviceCaps caps(std::u16string(screenName).c_str(), 2 * (screenName.size() + 1));
  std::u16string pictures, sounds, videos, extensions;
  // The returned index is fed back in as the position to go on from; a negative one ends the walk.
  // The loops below work the same way.
  for (int i = caps.GetNextPictureFormat(0, extensions); i >= 0; i = caps.GetNextPictureFormat(i, extensions))
    AppendPatterns(pictures, extensions);
  // The picture types the PC converts.
  char16_t convertible[16];
  for (std::int32_t slot = NextPictureExtension(convertible, sizeof convertible, 0); slot >= 0;
       slot = NextPictureExtension(convertible, sizeof convertible, slot))
    AppendPatterns(pictures, convertible);
  for (int i = caps.GetNextSoundFormat(0, extensions); i >= 0; i = caps.GetNextSoundFormat(i, extensions))
    AppendPatterns(sounds, extensions);
  for (int i = caps.GetNextVideoFormat(0, extensions); i >= 0; i = caps.GetNextVideoFormat(i, extensions))
    AppendPatterns(videos, extensions);
  for (std::u16string* list : {&pictures, &sounds, &videos}) DropLastSemicolon(*list);
  const CAppDatas* app = CAppDatas::PeekInstance();
  const std::u16string format = app != nullptr ? app->LoadString(kTextImportFilter) : std::u16string();
  // Each list goes in twice, so the text can take six "%s". FilterIndexFor counts on the order
  // pictures, sounds, videos.
  return plat::WideToUtf8(Replace(format, {pictures, pictures, sounds, sounds, videos, videos}));
}

int CImportFiles::FilterIndexFor(std::uint32_t folderKind) {
  if (folderKind == kFolderSounds) return 2;
  if (folderKind == kFolderVideos) return 3;
  return 1;
}

// Returns how many files were added; 0 also covers a refused start, a cancelled dialog and an
// empty choice.
int CImportFiles::AddFiles(NSWindowHandle owner, std::uint32_t folderKind) {
  CAppDatas* app = CAppDatas::GetInstance();
  if (app == nullptr || app->IsImportWizardOpen() || app->get_SynchroRunning() || app->IsBusy()) return 0;
  // The phone of the view the title bar stands in.
  std::u16string phone;
  if (!app->GetViewPhoneName(plat::GetParent(owner), phone, 2 * 260) || phone.empty())
    phone = app->GetImportTargetName();
  plat::ui::MultipleFileDialog dialog(BuildFilter(phone), plat::ui::WindowFromUiHandle(owner));
  dialog.SetFilterIndex(FilterIndexFor(folderKind));
  if (!app->m_szLastImportFolder.empty()) dialog.SetFolder(ShellPath(app->m_szLastImportFolder));
  dialog.SetNameBufferSize(kOpenNameBufferChars);
  if (dialog.DoModal() != plat::ui::IDOK) {
    ShowOpenFileError(owner, dialog.GetExtendedError());
    return 0;
  }
  const std::vector<std::filesystem::path>& chosen = dialog.GetPathNames();
  if (chosen.empty()) return 0;

  // Reset and cleaning come only after files are chosen, so cancelling leaves the earlier state
  // alone, and before the first copy, so the batch's own files are not caught by the cleaning.
  m_nKeyCounter = 0;
  CleanCacheTempFolder(true);
  (void)app->OnImportListEvent(owner, kImportListBegin);
  if (!phone.empty()) app->SetImportTargetName(phone);

  int added = 0;
  {
    CWaitDlg wait(owner, IDD_NS_WAIT);
    // The range stops at 500 steps however many files were chosen.
    wait.SetRange(int(std::min<std::size_t>(chosen.size(), 500)));
    for (const std::filesystem::path& file : chosen) {
      (void)wait.SetProgress(wait.GetProgress() + 1);
      (void)plat::DispatchPendingMessages(1);
      // A file that fails is skipped without ending the batch. The folder of the first one that
      // succeeds becomes the next dialog's starting folder.
      if (AddOneFile(WideOf(file)) == 0) continue;
      if (++added == 1) app->m_szLastImportFolder = WideOf(file.parent_path());
    }
    (void)wait.SetProgress(wait.m_nRangeEnd);
    WaitPumping(100, true);
  }
  // Sent after the block above has destroyed the wait dialog, and only if at least one file went
  // in.
  if (added > 0) (void)app->OnImportListEvent(owner, kImportListEnd);
  return added;
}

// Makes two copies of the file in the cache's temp folder, one prefixed "O" and one "W", and hands
// an item describing them to the app. Returns 1 on success, otherwise 0.
int CImportFiles::AddOneFile(std::u16string_view path) {
  if (path.empty()) return 0;
  if (path.size() > kMaxPathChars) {
    LogWarning("CImportFiles::AddOneFile - a path of %d characters is left out", int(path.size()));
    return 0;
  }
  const std::filesystem::path file = ShellPath(path);
  std::error_code ec;
  // With an error code the test does not throw. A missing file yields false here and is turned
  // away when the copy fails.
  if (std::filesystem::is_directory(file, ec)) return 0;
  const std::u16string title = WideOf(file.stem());
  // The extension keeps its dot: "a.b.jpg" gives the title "a.b" and the extension ".JPG".
  const std::u16string extension = plat::WideUpper(WideOf(file.extension()));

  std::u16string temp;
  if (!GetCacheTempPath(temp, 2 * 260) || temp.empty()) return 0;
  // In this system's own form: the picture readers take a path as it stands.
  temp = WideOf(ShellPath(temp));
  while (!temp.empty() && (temp.back() == u'\\' || temp.back() == u'/')) temp.pop_back();
  // Trailing separators were removed because one is added below; a path made of nothing else ends
  // up empty and is refused.
  if (temp.empty()) return 0;

  char key[32];
  // The counter separates files within a batch, the time in seconds separates batches. The third
  // file at time 1700000000 gets "003-6553F100".
  std::snprintf(key, sizeof key, "%03X-%X", unsigned(++m_nKeyCounter), unsigned(std::time(nullptr)));
  const std::u16string baseKey = plat::Utf8ToWide(key);
  const std::u16string base = baseKey + extension;
  const std::u16string source = temp + u"/O" + base, work = temp + u"/W" + base;

  // The copy below overwrites silently, so an existing file is asked about first; any answer but
  // Yes skips this file.
  if (std::filesystem::exists(ShellPath(source), ec)) {
    CAppDatas* app = CAppDatas::GetInstance();
    std::u16string question = app->LoadString(kTextOverwrite);
    if (const std::size_t at = question.find(u"%s"); at != std::u16string::npos) question.replace(at, 2, source);
    if (plat::ui::MessageBox(nullptr, plat::WideToUtf8(question), kMessageBoxCaption,
                             plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION | plat::ui::MB_TOPMOST) != plat::ui::IDYES)
      return 0;
  }
  const auto copy = [&](const std::u16string& to) {
    return std::filesystem::copy_file(file, ShellPath(to), std::filesystem::copy_options::overwrite_existing, ec);
  };
  if (!copy(source)) return 0;
  if (!copy(work)) {
    // Removes the first copy so that a failed second one leaves no lone "O" file behind.
    std::filesystem::remove(ShellPath(source), ec);
    return 0;
  }

  // The item is owned here until the final call moves it into the app's list event.
  auto item = std::make_unique<CImportItem>();
  item->m_szTitle = title;
  item->m_nMaxTitleLength = kImportTitleLengthAtCreation;
  item->m_szExtension = extension;
  // Names are stored without the folder; m_szFolder ends in a slash, so joining the two gives the
  // full path.
  item->m_szSourceName = u"O" + base;
  item->m_szWorkName = u"W" + base;
  std::uint32_t size = 0;
  GetFileSizeByName(work, &size);
  item->m_nFileSize = std::int32_t(size);
  item->m_szKey = baseKey;
  item->m_fZoom = 1.0f;
  item->m_szFolder = temp + u"/";
  (void)CAppDatas::GetInstance()->OnImportListEvent(NSWindowHandle{}, kImportListAddItem, std::move(item));
  return 1;
}

namespace {

// Adapts CDropWizard to the IImportWizard interface, mostly by forwarding.
class CContextDropWizard final : public IImportWizard {
 public:
  void SetImportList(CImportList* list) override { wizard_.SetImportList(list); }
  void SetPictures(plat::Bitmap* background, plat::Bitmap* band, plat::Bitmap* logo) override {
    // The argument order differs from this method's: the band comes first, then the background.
    wizard_.SetImages(band, background, logo);
  }
  void SetPhoneName(std::u16string_view screenName) override { wizard_.SetPhoneName(screenName); }
  bool Show(plat::WindowHandle parent) override {
    // The parent is captured by value because the handler can outlive this call. The app is looked
    // up again on closing, when it may be gone.
    wizard_.SetCloseHandler([parent](int code) {
      if (CAppDatas* app = CAppDatas::PeekInstance(); app != nullptr) (void)app->onCloseWizard(parent, code);
    });
    return static_cast<bool>(wizard_.Show(parent));
  }
  [[nodiscard]] plat::WindowHandle GetWindow() const override { return wizard_.GetDialog(); }
  [[nodiscard]] std::u16string GetPhoneName() const override { return wizard_.PhoneName(); }

 private:
  CDropWizard wizard_;
};

}  // namespace

std::unique_ptr<IImportWizard> MakeDropWizardForContext() { return std::make_unique<CContextDropWizard>(); }

// Call it once the app object exists, or the wizard maker is not set; the templates and the add
// button's handler are registered either way.
void InstallImportFlow() {
  RegisterImportWizardTemplates();
  if (CAppDatas* app = CAppDatas::PeekInstance(); app != nullptr) app->SetImportWizardMaker(&MakeDropWizardForContext);
  (void)CTitlePanel::SetAddFilesHandler([](CTitlePanel& panel) {
    // One object serves every click; AddFiles restarts its key counter for each batch.
    static CImportFiles files;
    (void)files.AddFiles(panel.m_hWnd, panel.m_nFolderKind);
  });
}

}  // namespace kvshx
