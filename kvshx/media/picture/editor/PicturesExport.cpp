// The picture pane's ways out to the PC: "Enregistrer sous..." in the
// picture's own type and "Exporter..." in any of the five picture types,
// the whole picture or the frame's content, through the save dialog with
// its extra choice.
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "kvshx/media/picture/ImageWriter.h"
#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/NSDialog.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"
#include <QDialog>
#include <QGroupBox>
#include <QRadioButton>

#include "platform/ui/TemplateFileDialog.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTypes.h"

namespace kvshx {
namespace {

// The export template's texts (template 587).
constexpr char kExportGroupText[] = "Exporter";
constexpr char kExportWholeText[] = "L'image entière";
constexpr char kExportSelectionText[] = "Le contenu de la sélection";

// An empty text counts as missing, so the dialog's title does not stay blank.
std::u16string ExportText(std::uint32_t id, std::u16string_view fallback) {
  std::u16string text = CAppDatas::GetInstance()->LoadStringOrOwn(id);
  return text.empty() ? std::u16string(fallback) : text;
}

// The name without < > | \ / : ; * ? " and control characters.
std::u16string CleanedName(std::u16string_view screenName) {
  std::u16string out;
  (void)CleanFileName(screenName, out, 260);
  return out;
}

// The last dot counts and stays in the result: "a.b.jpg" gives ".jpg". Separators are not looked
// at, so this is for bare file names, not paths.
std::u16string ExtensionOf(std::u16string_view name) {
  const std::size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string() : std::u16string(name.substr(dot));
}

// Only what follows the last dot is replaced: "sea.1.png" with ".jpg" gives "sea.1.jpg". A name
// without a dot gets the extension added. The extension has to bring its own dot.
std::u16string WithExtension(std::u16string_view name, std::u16string_view extension) {
  const std::size_t dot = name.rfind(u'.');
  return std::u16string(dot == std::u16string_view::npos ? name : name.substr(0, dot)) + std::u16string(extension);
}

std::u16string PictureFilterText() {
  // Zeroed so that the buffer still reads as an empty text if nothing is written to it. The size
  // passed is in bytes: 260 characters are 520.
  std::array<char16_t, 260> buffer{};
  (void)GetPictureFilter(buffer.data(), sizeof buffer);
  return std::u16string(buffer.data());
}

// n counts from 0 while the dialog's filter index counts from 1, which is why callers subtract 1.
// An empty answer means there is no such type, and callers then leave the name alone.
std::u16string PictureExtensionAt(int n) {
  std::array<char16_t, 32> buffer{};
  if (!GetPictureExtensionAt(buffer.data(), sizeof buffer, n)) return {};
  return std::u16string(buffer.data());
}

// An error of 0 would be described as a success, so EIO stands in when the failure left no code.
void ShowWriteFailure(const std::filesystem::path& target, int error) {
  const std::string text = target.string() + "\n" + std::generic_category().message(error != 0 ? error : EIO);
  (void)plat::ui::MessageBox(nullptr, text, kMessageBoxCaption,
                             plat::ui::MB_OK | plat::ui::MB_ICONERROR | plat::ui::MB_TOPMOST);
}

}  // namespace

// Template 587 below the save dialog's controls: the group "Exporter" with
// its two radio buttons.
plat::ui::DialogTemplate CPictures::ExportTemplate() {
  // The lambda captures nothing, so the template can be kept and built later without depending on
  // this call. The ids set on the buttons are the ones OnInitDialog and OnCommand of the export
  // dialog use.
  const auto build = [](QDialog& panel) {
    panel.resize(420, 76);
    auto* group = new QGroupBox(QString::fromUtf8(kExportGroupText), &panel);
    group->setGeometry(8, 4, 404, 66);
    group->setProperty(plat::ui::kControlIdProperty, kExportChoiceGroup);
    auto* whole = new QRadioButton(QString::fromUtf8(kExportWholeText), group);
    whole->setGeometry(12, 18, 380, 20);
    whole->setProperty(plat::ui::kControlIdProperty, kExportWhole);
    auto* selection = new QRadioButton(QString::fromUtf8(kExportSelectionText), group);
    selection->setGeometry(12, 40, 380, 20);
    selection->setProperty(plat::ui::kControlIdProperty, kExportSelection);
  };
  return LanguageDialogTemplate(plat::ui::DialogTemplate{587, build});
}

// The save dialog of the export with its choice: the title, the radio
// button of the pane's choice, the choice kept as the user clicks, and the
// name's extension following the type the user picks.
class CPictures::CExportDialog : public plat::ui::TemplateFileDialog {
 public:
  // The dialog keeps a reference to the pane, which has to outlive it; Export makes it as a local
  // variable for that reason. It reads and writes the pane's exportChoice_ and exportFilter_.
  CExportDialog(CPictures& pane, std::string_view fileName, std::string_view filter)
      : TemplateFileDialog(false, {}, fileName, plat::ui::OFN_OVERWRITEPROMPT | plat::ui::OFN_HIDEREADONLY, filter,
                           ExportTemplate()),
        pane_(pane) {}

 protected:
  bool OnInitDialog() override {
    // The base runs first, since the title and the radio buttons can only be set once the dialog's
    // controls exist.
    const bool result = TemplateFileDialog::OnInitDialog();
    SetWindowText(plat::WideToUtf8(ExportText(kTextExportTitle, u"Exporter")));
    CenterWindow();
    CheckRadioButton(kExportWhole, kExportSelection, pane_.exportChoice_ == 1 ? kExportSelection : kExportWhole);
    return result;
  }
  bool OnCommand(unsigned id, unsigned code) override {
    // Kept in the pane at each click, so Export can read the choice after the dialog has closed.
    // The command still goes on to the base.
    if (id == unsigned(kExportWhole)) pane_.exportChoice_ = 0;
    if (id == unsigned(kExportSelection)) pane_.exportChoice_ = 1;
    return TemplateFileDialog::OnCommand(id, code);
  }
  void OnTypeChange() override {
    const std::string name = GetDlgItemText(kFileNameEdit);
    const std::string renamed = ExportTypeChange(pane_.exportFilter_, filterIndex(), name);
    // An empty answer means nothing is to be changed, and what the user typed stays.
    if (!renamed.empty()) SetDlgItemText(kFileNameEdit, renamed);
  }

 private:
  CPictures& pane_;
};

// The filter is a row of "text|pattern|" pairs and the index counts from 1. With
// "JPEG|*.JPG|PNG|*.PNG|" and index 2, three separators are passed, the "*" is skipped and ".PNG"
// is left, so "sea.jpg" becomes "sea.PNG". An index past the last pair, an empty name or an empty
// pattern gives an empty answer.
std::string CPictures::ExportTypeChange(const std::u16string& filter, int filterIndex, const std::string& fileName) {
  if (fileName.empty() || filterIndex < 1) return {};
  // Past 2 × index − 1 separators stands the chosen type's pattern.
  std::size_t at = 0;
  for (int separators = 0; separators < 2 * filterIndex - 1; ++separators) {
    at = filter.find(u'|', at);
    if (at == std::u16string::npos) return {};
    ++at;
  }
  if (at < filter.size() && filter[at] == u'*') ++at;
  const std::size_t end = filter.find(u'|', at);
  // Without a closing separator end is npos, and the difference is still so large that the limit
  // of 19 characters decides.
  const std::u16string extension = filter.substr(at, std::min<std::size_t>(end - at, 19));
  if (extension.empty()) return {};
  return plat::WideToUtf8(WithExtension(plat::Utf8ToWide(fileName), extension));
}

// An edited picture is written from the canvas; an unedited one is copied as a file, which spares
// it a second encoding. False covers both a cancelled dialog and a failed write, but only the
// failure is shown to the user.
bool CPictures::SaveAs() {
  const std::u16string name = CleanedName(m_szScreenName);
  std::u16string own = ExtensionOf(name);
  // The dot is cut off and the rest put in capitals: "sea.jpg" gives "JPG", and the filter reads
  // "JPG (*.JPG)|*.JPG|".
  own = own.empty() ? std::u16string() : plat::WideUpper(std::u16string_view(own).substr(1));
  const std::string ext = plat::WideToUtf8(own);
  const std::string filter = ext + " (*." + ext + ")|*." + ext + "|";
  plat::ui::FileDialog dialog(false, filter);
  CAppDatas* context = CAppDatas::GetInstance();
  dialog.SetFolder(ShellPath(context->m_szLastExportFolder));
  dialog.SetFileName(plat::WideToUtf8(name));
  if (dialog.DoModal() != plat::ui::IDOK) return false;
  std::filesystem::path chosen = dialog.GetPathName();
  // A name typed without an extension gets the picture's own: "sea" becomes "sea.JPG". Another
  // extension the user typed is kept.
  if (chosen.extension().string().size() < 2 && !own.empty()) chosen += "." + ext;
  const std::filesystem::path folder = chosen.parent_path();
  // Export starts in this same folder, and it is remembered even if the writing below fails.
  context->m_szLastExportFolder = plat::Utf8ToWide(folder.string());
  bool written = false;
  int error = 0;
  if (modified_) {
    written = SavePictureFiles(folder, plat::Utf8ToWide(chosen.filename().string()), {}, {}, true, -1);
    error = errno;
  } else {
    // The file shown, byte for byte: once the edits were saved into the
    // cache, the work file they were written to.
    const std::filesystem::path& shown = savedPath_.empty() ? readPath_ : savedPath_;
    std::error_code ec;
    // With no file to copy, written stays false and the error stays 0, which ShowWriteFailure then
    // words as an input/output error.
    written = !shown.empty() &&
              std::filesystem::copy_file(shown, chosen, std::filesystem::copy_options::overwrite_existing, ec);
    error = ec.value();
  }
  if (!written) {
    LogError("CPictures::SaveAs - %s could not be written", chosen.string());
    ShowWriteFailure(chosen, error);
  }
  return written;
}

bool CPictures::Export() {
  if (InImportWizard()) return false;
  // Turned off while the dialog is open and the files are written, and turned on again at the end.
  // A return added in between would have to turn them on as well.
  m_bSaveAllowed = m_bSaveAsAllowed = m_bExportAllowed = 0;
  std::u16string name = CleanedName(m_szScreenName);
  const std::u16string phone = m_szPhoneName;
  const CDeviceCaps caps(phone.c_str(), 2 * (phone.size() + 1));
  // Without a known phone there is no list of types: the filter stays empty, the index stays 1 and
  // the name keeps the extension it has.
  const bool typed = caps.HasDevice();
  int index = 1;
  std::u16string filter;
  if (typed) {
    index = GetPictureFilterIndex(name.c_str(), name.size());
    const std::u16string main = PictureExtensionAt(index - 1);
    // The suggested name takes the main extension of its type, so name and selected type agree
    // when the dialog opens.
    if (!main.empty()) name = WithExtension(name, main);
    filter = PictureFilterText();
  }
  // Both members have to be set before the dialog is made: its type change reads the filter and
  // its first look reads the choice. Each export starts again with the whole picture.
  exportFilter_ = filter;
  exportChoice_ = 0;
  CAppDatas* context = CAppDatas::GetInstance();
  CExportDialog dialog(*this, plat::WideToUtf8(name), plat::WideToUtf8(filter));
  if (!context->m_szLastExportFolder.empty()) dialog.SetFolder(ShellPath(context->m_szLastExportFolder));
  dialog.SetFilterIndexValue(index);
  const bool ok = dialog.DoModal() == plat::ui::IDOK;
  bool written = false;
  if (ok) {
    std::filesystem::path chosen = dialog.GetPathName();
    if (typed) {
      const std::u16string main = PictureExtensionAt(dialog.filterIndex() - 1);
      // The type picked in the dialog decides the extension, whatever was typed: "sea.txt" saved
      // as JPEG ends in that type's main extension.
      if (!main.empty()) chosen.replace_extension(plat::WideToUtf8(main));
    }
    const std::filesystem::path folder = chosen.parent_path();
    context->m_szLastExportFolder = plat::Utf8ToWide(folder.string());
    written = SavePictureFiles(folder, plat::Utf8ToWide(chosen.filename().string()), {}, {}, true, exportChoice_);
    if (!written) {
      const int error = errno;
      LogError("CPictures::Export - %s could not be written", chosen.string());
      ShowWriteFailure(chosen, error);
    }
    lastExportPath_ = chosen;
  }
  m_bSaveAllowed = m_bSaveAsAllowed = m_bExportAllowed = 1;
  return written;
}

}  // namespace kvshx
