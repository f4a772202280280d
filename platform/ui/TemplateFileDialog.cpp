/*
 * Builds a file chooser out of plain Qt widgets and runs it on the dialog's commands. The
 * constructor wraps the child template and parses the filter; OnInitDialog then fills the type
 * box, the name and the folder. From there folder_ is the state that the folder box and the file
 * list are drawn from: ShowFolder sets it and refills both. OnCommand turns the user's choices
 * into a new folder, type or name, and OnOK checks the name step by step before it closes the
 * dialog with path_ set.
 */
#include "platform/ui/TemplateFileDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <system_error>

#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"
#include "platform/text/UserLanguage.h"
#include "platform/ui/Beep.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtConvert.h"

namespace plat::ui {
namespace {

namespace fs = std::filesystem;

constexpr int kTemplateDialogWidth = 560;
// Height of the standard part, and the y at which the child panel starts. The lowest controls
// above it end at 238 + 26 = 264.
constexpr int kChildTop = 276;
// Marks a list row as folder (true) or file (false); OnListChoice decides by it without asking the
// disk.
constexpr int kFolderRole = Qt::UserRole + 1;

// The standard part's texts in the language of the user's desktop, as the
// system's own file dialogs speak it whatever the program's language (the
// message boxes' buttons do the same); English for a language without
// texts here.
struct StandardTexts {
  const char* folder;
  const char* up;
  const char* name;
  const char* ok;
  const char* type;
  const char* cancel;
  const char* title;
  const char* noFolder;   // %s: the folder
  const char* noFile;     // %s: the file
  const char* replace;    // %s: the file
};

// Each of these texts takes exactly one %s, filled by Format in OnOK, so a translation has to keep
// it.
constexpr char kNoFolder[] = "%s\nThe folder does not exist.\nCheck the path and try again.";
constexpr char kNoFile[] = "%s\nFile not found.\nCheck the file name and try again.";
constexpr char kReplace[] = "%s already exists.\nDo you want to replace it?";
constexpr char kNoFolderFr[] = "%s\nLe dossier n'existe pas.\nVérifiez le chemin d'accès et réessayez.";
constexpr char kNoFileFr[] = "%s\nFichier introuvable.\nVérifiez le nom du fichier et réessayez.";
constexpr char kReplaceFr[] = "%s existe déjà.\nVoulez-vous le remplacer ?";

// Entry 0 of each table is for saving and entry 1 for opening, so the order of the rows matters.
const StandardTexts& TextsFor(bool open) {
  static const StandardTexts english[2] = {
      {"Save &in:", "&Up", "File &name:", "&Save", "Save as &type:", "Cancel", "Save As", kNoFolder, kNoFile, kReplace},
      {"Look &in:", "&Up", "File &name:", "&Open", "Files of &type:", "Cancel", "Open", kNoFolder, kNoFile, kReplace}};
  static const StandardTexts french[2] = {
      {"Enregistrer &dans :", "&Haut", "&Nom du fichier :", "&Enregistrer", "&Type :", "Annuler", "Enregistrer sous",
       kNoFolderFr, kNoFileFr, kReplaceFr},
      {"Regarder &dans :", "&Haut", "&Nom du fichier :", "&Ouvrir", "&Fichiers de type :", "Annuler", "Ouvrir",
       kNoFolderFr, kNoFileFr, kReplaceFr}};
  const bool inFrench = UserLanguageIsFrench();
  return (inFrench ? french : english)[open ? 1 : 0];
}

// Id 0 leaves the id property unset, as for the folder label.
QWidget* MakeControl(QWidget* widget, int id, int x, int y, int width, int height) {
  widget->setGeometry(x, y, width, height);
  if (id != 0) widget->setProperty(kControlIdProperty, id);
  return widget;
}

// The standard part, then the program's template below it.
DialogTemplate WithStandardControls(bool open, DialogTemplate child) {
  DialogTemplate whole;
  whole.id = child.id;
  // The child's build function moves into this closure and runs only when the closure is given a
  // dialog to fill.
  whole.build = [open, build = std::move(child.build), id = child.id](QDialog& dialog) {
    dialog.setProperty(kTemplateIdProperty, id);
    const StandardTexts& texts = TextsFor(open);
    auto* folderLabel = new QLabel(QString::fromUtf8(texts.folder), &dialog);
    MakeControl(folderLabel, 0, 10, 14, 80, 20);
    auto* folder = new QComboBox(&dialog);
    MakeControl(folder, TemplateFileDialog::kFolderCombo, 92, 12, 370, 24);
    folderLabel->setBuddy(folder);
    auto* up = new QPushButton(QString::fromUtf8(texts.up), &dialog);
    MakeControl(up, TemplateFileDialog::kUpButton, 470, 12, 80, 24);
    auto* list = new QListWidget(&dialog);
    MakeControl(list, TemplateFileDialog::kFileList, 10, 44, 540, 150);
    auto* nameLabel = new QLabel(QString::fromUtf8(texts.name), &dialog);
    MakeControl(nameLabel, TemplateFileDialog::kFileNameLabel, 10, 206, 96, 20);
    auto* name = new QLineEdit(&dialog);
    MakeControl(name, TemplateFileDialog::kFileNameEdit, 110, 204, 340, 24);
    nameLabel->setBuddy(name);
    auto* ok = new QPushButton(QString::fromUtf8(texts.ok), &dialog);
    MakeControl(ok, IDOK, 464, 204, 86, 26);
    ok->setDefault(true);
    auto* typeLabel = new QLabel(QString::fromUtf8(texts.type), &dialog);
    MakeControl(typeLabel, TemplateFileDialog::kTypeLabel, 10, 240, 96, 20);
    auto* type = new QComboBox(&dialog);
    MakeControl(type, TemplateFileDialog::kTypeCombo, 110, 238, 340, 24);
    typeLabel->setBuddy(type);
    auto* cancel = new QPushButton(QString::fromUtf8(texts.cancel), &dialog);
    MakeControl(cancel, IDCANCEL, 464, 238, 86, 26);
    int width = kTemplateDialogWidth;
    int height = kChildTop;
    if (build) {
      // The child template is a dialog of its own in the resources; here it
      // is a plain panel of this dialog.
      auto* panel = new QDialog(&dialog);
      // A QDialog is a window by default; Qt::Widget embeds it in its parent. Changing the flags
      // hides the widget, hence the show() below.
      panel->setWindowFlags(Qt::Widget);
      build(*panel);
      // An invalid QVariant removes the property, so an id that the child's build set does not
      // stay on the panel; the outer dialog carries it.
      panel->setProperty(kTemplateIdProperty, QVariant());
      panel->move(0, kChildTop);
      panel->show();
      width = std::max(width, panel->width());
      height += panel->height();
    }
    // A child panel of 600 by 100 gives a dialog of 600 by 276 + 100 + 4 = 380; without a child it
    // is 560 by 280.
    dialog.resize(width, height + 4);
  };
  return whole;
}

// "*.txt; *.log" gives "*.txt" and "*.log": blanks around a pattern are trimmed and empty pieces
// dropped.
std::vector<std::string> SplitPatterns(const std::string& field) {
  std::vector<std::string> out;
  for (std::string p : Split(field, ';')) {
    p = Trim(p);
    if (!p.empty()) out.push_back(p);
  }
  return out;
}

}  // namespace

TemplateFileDialog::TemplateFileDialog(bool open, std::string_view defaultExtension, std::string_view fileName,
                                       unsigned flags, std::string_view filter, DialogTemplate childTemplate,
                                       Window* parent)
    : Dialog(WithStandardControls(open, std::move(childTemplate)), parent),
      open_(open),
      defaultExtension_(defaultExtension),
      fileName_(fileName),
      flags_(flags) {
  const std::vector<std::string> fields = Split(filter, '|');
  // Fields go in pairs, description then patterns: "Text|*.txt|Logs|*.log;*.out||" gives two
  // types. The bound i + 1 leaves out a last description that has no patterns.
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    if (fields[i].empty()) break;  // the closing "||"
    types_.push_back({fields[i], SplitPatterns(fields[i + 1])});
  }
}

bool TemplateFileDialog::OnInitDialog() {
  if (dialogWidget() != nullptr && dialogWidget()->windowTitle().isEmpty()) {
    dialogWidget()->setWindowTitle(QString::fromUtf8(TextsFor(open_).title));
  }
  auto& type = static_cast<QComboBox&>(Control(kTypeCombo));
  type.clear();
  for (const FileType& t : types_) type.addItem(ToQString(t.description));
  // The index is 1-based: with 3 types, 0 or 4 falls back to 1. The type is set before ShowFolder
  // below because the file list is filtered by the box's current type.
  if (filterIndex_ < 1 || filterIndex_ > GetTypeCount()) filterIndex_ = 1;
  type.setCurrentIndex(filterIndex_ - 1);
  SetDlgItemText(kFileNameEdit, fileName_);
  std::error_code ec;
  // A folder that is unset or no longer there gives way to the working directory.
  if (folder_.empty() || !fs::is_directory(folder_, ec)) folder_ = fs::current_path(ec);
  ShowFolder(folder_);
  return Dialog::OnInitDialog();
}

// A position out of range leaves the choice as it is, but the list is refilled either way.
void TemplateFileDialog::SetTypeComboIndex(int position) {
  if (QWidget* control = FindControl(kTypeCombo)) {
    auto& type = static_cast<QComboBox&>(*control);
    if (position >= 0 && position < type.count()) type.setCurrentIndex(position);
    FillFileList();
  }
}

void TemplateFileDialog::ShowFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(folder, ec);
  // `folder` may refer to an element of folderChain_, which FillFolderCombo clears, so it is
  // copied into folder_ first and not used again. A path that cannot be resolved is kept as given.
  folder_ = ec ? folder : canonical;
  FillFolderCombo();
  FillFileList();
}

void TemplateFileDialog::FillFolderCombo() {
  auto& combo = static_cast<QComboBox&>(Control(kFolderCombo));
  combo.clear();
  folderChain_.clear();
  // The root is its own parent, so without the break this walk would never end. For /srv/data the
  // chain, once reversed, is /, /srv, /srv/data, and entry 2 is made current. Box positions and
  // chain indexes must stay equal, since OnCommand finds the folder by position.
  for (fs::path p = folder_; !p.empty(); p = p.parent_path()) {
    folderChain_.push_back(p);
    if (p == p.parent_path()) break;
  }
  std::reverse(folderChain_.begin(), folderChain_.end());
  const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
  for (std::size_t i = 0; i < folderChain_.size(); ++i) {
    const fs::path& p = folderChain_[i];
    // Two blanks of indent for each level; the root has no file name, so its whole path is the
    // label.
    const std::string label = std::string(i * 2, ' ') + (p.has_filename() ? p.filename().string() : p.string());
    combo.addItem(icon, ToQString(label));
  }
  combo.setCurrentIndex(static_cast<int>(folderChain_.size()) - 1);
}

void TemplateFileDialog::FillFileList() {
  auto& list = static_cast<QListWidget&>(Control(kFileList));
  list.clear();
  QDir dir(ToQString(folder_.string()));
  const QIcon folderIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon fileIcon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  // The type's patterns apply to files only; folders are listed first, whatever the type.
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
    // The item adds itself to the list passed as its parent, which then owns it.
    auto* item = new QListWidgetItem(folderIcon, name, &list);
    item->setData(kFolderRole, true);
  }
  // With no type chosen this stays empty, and QDir then lists all files.
  QStringList patterns;
  const int type = static_cast<QComboBox&>(Control(kTypeCombo)).currentIndex();
  if (type >= 0 && type < GetTypeCount()) {
    for (const std::string& p : types_[static_cast<std::size_t>(type)].patterns) patterns << ToQString(p);
  }
  for (const QString& name : dir.entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
    auto* item = new QListWidgetItem(fileIcon, name, &list);
    item->setData(kFolderRole, false);
  }
}

// The filter index and the list are brought up to date before OnTypeChange, so that an override
// finds the new type in place.
void TemplateFileDialog::OnTypeChosen() {
  const int position = static_cast<QComboBox&>(Control(kTypeCombo)).currentIndex();
  filterIndex_ = position + 1;
  FillFileList();
  OnTypeChange();
}

// `open` means a double click here, not the kind of dialog. A single click on a file only copies
// its name to the edit box, and on a folder does nothing.
void TemplateFileDialog::OnListChoice(bool open) {
  auto& list = static_cast<QListWidget&>(Control(kFileList));
  const QListWidgetItem* item = list.currentItem();
  if (item == nullptr) return;
  const std::string name = ToUtf8(item->text());
  if (item->data(kFolderRole).toBool()) {
    // Refilling the list deletes `item`, so the name was copied out beforehand and the item is not
    // touched afterwards.
    if (open) ShowFolder(folder_ / name);
    return;
  }
  SetDlgItemText(kFileNameEdit, name);
  if (open) OnOK();
}

bool TemplateFileDialog::OnCommand(unsigned id, unsigned code) {
  if (id == static_cast<unsigned>(kTypeCombo) && code == CBN_SELCHANGE) {
    OnTypeChosen();
    return true;
  }
  if (id == static_cast<unsigned>(kFolderCombo) && code == CBN_SELCHANGE) {
    const int at = static_cast<QComboBox&>(Control(kFolderCombo)).currentIndex();
    if (at >= 0 && at < static_cast<int>(folderChain_.size())) ShowFolder(folderChain_[static_cast<std::size_t>(at)]);
    return true;
  }
  if (id == static_cast<unsigned>(kUpButton) && code == BN_CLICKED) {
    // At the root, parent_path() is the folder itself and the button does nothing.
    if (folder_.has_parent_path() && folder_.parent_path() != folder_) ShowFolder(folder_.parent_path());
    return true;
  }
  if (id == static_cast<unsigned>(kFileList) && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
    OnListChoice(code == LBN_DBLCLK);
    return true;
  }
  return Dialog::OnCommand(id, code);
}

// Each check that fails returns with the dialog still open, and closing is left to the last line.
void TemplateFileDialog::OnOK() {
  const std::string typed = Trim(GetDlgItemText(kFileNameEdit));
  if (typed.empty()) {
    MessageBeep(MB_ICONWARNING);
    return;
  }
  fs::path path(typed);
  if (path.is_relative()) path = folder_ / path;
  std::error_code ec;
  // Tested before the default extension is added; otherwise a typed folder "reports" would be
  // looked up as "reports.txt".
  if (fs::is_directory(path, ec)) {
    ShowFolder(path);
    SetDlgItemText(kFileNameEdit, "");
    return;
  }
  // With "txt" as the default, "notes" becomes "notes.txt", while "v1.2" stays as typed, its ".2"
  // counting as an extension. The dot is added here, so defaultExtension_ has to come without one.
  if (!path.has_extension() && !defaultExtension_.empty()) path += "." + defaultExtension_;
  if (!fs::is_directory(path.parent_path(), ec)) {
    (void)MessageBox(this, Format(TextsFor(open_).noFolder, path.parent_path().string()),
                     dialogWidget() != nullptr ? ToUtf8(dialogWidget()->windowTitle()) : std::string(),
                     MB_OK | MB_ICONWARNING);
    return;
  }
  if (open_ && !fs::is_regular_file(path, ec)) {
    (void)MessageBox(this, Format(TextsFor(open_).noFile, path.string()), {},
                     MB_OK | MB_ICONWARNING);
    return;
  }
  // Set before OnFileNameOK so that an override can read it through GetPathName. It keeps its
  // value when the name is then refused, so the path counts only after IDOK.
  path_ = path;
  if (OnFileNameOK()) return;
  if (!open_ && (flags_ & OFN_OVERWRITEPROMPT) != 0 && fs::exists(path, ec)) {
    const int answer = MessageBox(this, Format(TextsFor(open_).replace, path.string()),
                                  dialogWidget() != nullptr ? ToUtf8(dialogWidget()->windowTitle()) : std::string(),
                                  MB_YESNO | MB_ICONWARNING);
    // Any answer but Yes goes back to the dialog, with the typed name still in the edit box.
    if (answer != IDYES) return;
  }
  EndDialog(IDOK);
}

}  // namespace plat::ui
