// The sound and video pane's export: the types the converter can write the
// open media to, the save dialog with the encoders and their settings
// (template 579) driving the conversion catalogue, and the conversion.
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>

#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/engine/MediaEngine.h"
#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/media/player/Videos.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/NSDialog.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TemplateFileDialog.h"
#include "platform/ui/UiTypes.h"

namespace kvshx {
namespace {

// Exports the open sound or video to another format, and turns to a plain save-as when the media
// cannot be opened, is not exportable or has no fitting target type. OnExport leads:
// FillExportFilters lists the types the converter accepts, the dialog runs over that list, and
// ExportTo converts to the chosen path and checks the result. The dialog and OnExport share one
// catalogue, so a type must hold the same place in it as in the filter text. The catalogue counts
// from 0, the dialog's filter index from 1.
std::u16string UpperExtensionOf(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  return ext.size() < 2 ? std::u16string() : plat::WideUpper(plat::Utf8ToWide(ext.substr(1)));
}

}  // namespace

// Template 579 below the save dialog's controls: the audio encoder and its
// settings, and the video encoder, in their groups.
plat::ui::DialogTemplate CVideos::ExportTemplate() {
  const auto build = [](QDialog& panel) {
    // Positions inside a group are relative to that group, since it is the control's Qt parent.
    // The parent also owns the control and deletes it, which is why the bare new is enough.
    const auto numbered = [](QWidget* control, int id, int x, int y, int width, int height) {
      control->setGeometry(x, y, width, height);
      control->setProperty(plat::ui::kControlIdProperty, id);
    };
    // The audio group covers 4 to 66 and the video group 68 to 108, which leaves 4 free below. If
    // one group grows, the next must move and this height must follow.
    panel.resize(440, 112);
    auto* audio = new QGroupBox(QString::fromUtf8("Paramètres Audio"), &panel);
    numbered(audio, kAudioGroupId, 8, 4, 424, 62);
    numbered(new QLabel(QString::fromUtf8("Encodeur Audio :"), audio), kAudioEncoderLabelId, 10, 16, 110, 18);
    numbered(new QComboBox(audio), kAudioEncoderListId, 124, 14, 290, 20);
    numbered(new QLabel(QString::fromUtf8("Attributs :"), audio), kAttributesLabelId, 10, 38, 110, 18);
    numbered(new QComboBox(audio), kAttributesListId, 124, 36, 290, 20);
    auto* video = new QGroupBox(QString::fromUtf8("Paramètres Vidéo"), &panel);
    numbered(video, kVideoGroupId, 8, 68, 424, 40);
    numbered(new QLabel(QString::fromUtf8("Encodeur Vidéo :"), video), kVideoEncoderLabelId, 10, 16, 110, 18);
    numbered(new QComboBox(video), kVideoEncoderListId, 124, 14, 290, 20);
  };
  return LanguageDialogTemplate(plat::ui::DialogTemplate{kExportTemplate, build});
}

// The export dialog: its title and centre, the catalogue's lists bound to
// the template's, the lists refilled when the type or the encoder changes,
// the typed name following the chosen type.
class CVideos::CExportDialog : public plat::ui::TemplateFileDialog {
 public:
  CExportDialog(CVideos& pane, CMediaConvert& catalogue, std::string_view fileName, const std::u16string& filter)
      : TemplateFileDialog(false, {}, fileName, plat::ui::OFN_OVERWRITEPROMPT | plat::ui::OFN_HIDEREADONLY,
                           plat::WideToUtf8(filter), ExportTemplate()),
        pane_(pane), catalogue_(catalogue), filter_(filter) {}

 protected:
  bool OnInitDialog() override {
    const bool result = TemplateFileDialog::OnInitDialog();
    SetWindowText(plat::WideToUtf8(PlayerPaneText(pane_.context_, kTextExportTitle)));
    CenterWindow();
    catalogue_.BindLists(*this);
    Refill();
    return result;
  }
  // The steps run in order: a new audio encoder first refreshes the attributes list, and only then
  // are the selected settings updated. The notification code is not looked at, so these steps must
  // bear being repeated.
  bool OnCommand(unsigned id, unsigned code) override {
    if (id == unsigned(kAudioEncoderListId)) catalogue_.RefreshAudioAttributs();
    if (id == unsigned(kAttributesListId) || id == unsigned(kAudioEncoderListId)) catalogue_.UpdateSelectedSettings();
    if (id == unsigned(kVideoEncoderListId)) catalogue_.ReadVideoFormatId();
    return TemplateFileDialog::OnCommand(id, code);
  }
  void OnTypeChange() override {
    const std::string renamed = CPictures::ExportTypeChange(filter_, filterIndex(), GetDlgItemText(kFileNameEdit));
    if (!renamed.empty()) SetDlgItemText(kFileNameEdit, renamed);
    Refill();
  }

 private:
  // Brings the catalogue in line with the chosen type, then rebuilds the lists. Filter index 3
  // selects catalogue entry 2, and an index of 0 is held at entry 0. The type is stored before the
  // lists are filled, and the settings are updated last, once the lists have their new content.
  void Refill() {
    const int index = std::max(0, filterIndex() - 1);
    if (std::size_t(index) < catalogue_.filters().size()) {
      catalogue_.formatType = catalogue_.GetFilterAt(index).formatType;
      catalogue_.storedSelection = index;
    }
    catalogue_.FillAudioEncoderList();
    catalogue_.FillVideoEncoderList();
    catalogue_.RefreshAudioAttributs();
    catalogue_.UpdateSelectedSettings();
  }
  CVideos& pane_;
  // Held by reference, so the catalogue must outlive the dialog. OnExport declares it first and
  // reads the selected settings from it after the dialog closes.
  CMediaConvert& catalogue_;
  std::u16string filter_;
};

// Returns the catalogue position of the type with the work file's own extension, or 0 when none
// matches. For MP3 the text gains "MP3 (*.MP3)|*.MP3|", one such pair for each type the catalogue
// accepts.
int CVideos::FillExportFilters(CMediaConvert& catalogue, std::u16string& filter) {
  filter.clear();
  if (context_.probe == nullptr || context_.converter == nullptr) return 0;
  const std::u16string own = UpperExtensionOf(ShellPath(m_szWorkPath));
  int current = 0;
  for (int i = 0; i < CDeviceCaps::FormatIdentifierCount(); ++i) {
    const std::int32_t type = CDeviceCaps::FormatIdentifier(i);
    MediaTypeDescriptor descriptor;
    context_.probe->GetTypeDescriptor(descriptor, type, true);
    if (descriptor.kind == 0 || int(descriptor.kind) != core_->MediaKind()) continue;
    if (!context_.converter->IsDecodable(fileToPlay_, type)) continue;
    const std::u16string ext = plat::WideUpper(std::u16string_view(descriptor.extension));
    // A refused type must add no text either, or the dialog's entries would slip against the
    // catalogue's and the wrong format would be converted to.
    if (!catalogue.AddFilter(u"." + ext, type)) continue;
    filter += ext + u" (*." + ext + u")|*." + ext + u"|";
    LogVerbose("OnExport() CMediaConvert::GetFilterItemsAt(%d) =%s", int(catalogue.filters().size()) - 1,
               plat::WideToUtf8(ext));
    if (ext == own) current = int(catalogue.filters().size()) - 1;
  }
  return current;
}

bool CVideos::ExportTo(const std::filesystem::path& target, const CEncoderSettings& settings) {
  const std::u16string name = plat::Utf8ToWide(target.filename().string());
  const std::u16string shown = PlayerPaneFormat(PlayerPaneText(context_, kTextConversionFailed), name);
  LogVerbose("OnConvert %s to %s", plat::WideToUtf8(fileToPlay_), target.string());
  if (!OnConvert(plat::Utf8ToWide(target.string()), true, true, settings)) {
    LogError("La conversion de %s a échouée.", target.string());
    Show(shown, plat::ui::MB_ICONHAND | plat::ui::MB_TOPMOST);
    return false;
  }
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(target, ec);
  LogVerbose("OnExport()  GetFileSize()=%ld", long(ec ? 0 : size));
  CNSViewBase* host = GetHost();
  // The size is capped before it becomes an int: 3,000,000,000 bytes would not fit and is passed
  // as 2,147,483,647. A read error or an empty file counts as a failed conversion even though the
  // converter reported success.
  if (ec || size == 0 || (host != nullptr && host->IsValidItemNumber(int(std::min<std::uintmax_t>(size, 0x7FFFFFFF))) == 0)) {
    Show(shown, plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TOPMOST);
    return false;
  }
  return true;
}

bool CVideos::OnExport() {
  if (!InFolderView() || m_szWorkPath.empty()) return false;
  std::u16string name;
  (void)CleanFileName(m_szScreenName, name, 260);
  if (const std::size_t dot = name.rfind(u'.'); dot != std::u16string::npos) name.resize(dot);
  const std::u16string phone = m_szPhoneName;
  // The length is in bytes and includes the terminator: a name of 5 UTF-16 units gives 12.
  const CDeviceCaps caps(phone.c_str(), 2 * (phone.size() + 1));
  const std::u16string extension = u"." + UpperExtensionOf(ShellPath(m_szWorkPath));
  const bool exportable = CDeviceCaps::IsStillImageOrWaveOrMp3(extension, std::int32_t(core_->MediaInfo().audioCodec));
  if (!core_->Opened() && context_.probe != nullptr) core_->SetOpened(core_->OpenMedia(true));
  if (!core_->Opened() || !exportable) return OnSaveAs();
  if (context_.converter == nullptr) return false;
  CMediaConvert catalogue(context_);
  catalogue.deviceKey = m_szPhoneName;
  std::u16string filter;
  const int current = FillExportFilters(catalogue, filter);
  if (catalogue.filters().empty()) return OnSaveAs();
  CExportDialog dialog(*this, catalogue, plat::WideToUtf8(name), filter);
  CAppDatas* app = CAppDatas::GetInstance();
  if (!app->m_szLastExportFolder.empty()) dialog.SetFolder(ShellPath(app->m_szLastExportFolder));
  dialog.SetFilterIndexValue(current + 1);
  if (dialog.DoModal() != plat::ui::IDOK) return false;
  int index = dialog.filterIndex() - 1;
  if (index < 0 || std::size_t(index) >= catalogue.filters().size()) index = 0;
  std::filesystem::path target = dialog.GetPathName();
  // The chosen type decides the extension, whatever was typed: "song.txt" saved as MP3 gets the
  // MP3 entry's extension.
  target.replace_extension(plat::WideToUtf8(catalogue.GetFilterAt(index).keyText));
  app->m_szLastExportFolder = plat::Utf8ToWide(target.parent_path().string());
  // The dialog keeps these settings current through its refills and encoder changes, so they can
  // be read after it has closed.
  const CEncoderSettings settings = catalogue.selectedSettings;
  return ExportTo(target, settings);
}

}  // namespace kvshx
