/*
 * Runs the six-page wizard that brings data from a source phone, another profile or a file into
 * the current profile. The pages share the sheet's m_import: the source page sets mode and path,
 * the data page sets the read flags and, for a phone, fills the buffers, and the destination page
 * sets the replace flags. Only a phone source goes through the three detection pages; the other
 * two jump from the source page to the data page. The profile's own phone is disconnected before
 * the source is opened and connected again on Finish, since both may use one port.
 */
#include "phonemanager/shell/wizards/MigrateWizard.h"

#include <QApplication>
#include <QCursor>
#include <QStandardPaths>
#include <algorithm>
#include <system_error>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/wizards/MigrateImportFile.h"
#include "phonemanager/shell/wizards/ProfileWizardPages.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/StaticControl.h"
#include "platform/ui/UiTypes.h"
#include "ui_MigrateWiz0Dlg.h"
#include "ui_MigrateWiz1Dlg.h"
#include "ui_MigrateWiz2Dlg.h"
#include "ui_MigrateWiz3Dlg.h"
#include "ui_MigrateWiz4Dlg.h"
#include "ui_MigrateWiz5Dlg.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;
using plat::ui::BST_CHECKED;
using plat::ui::BST_UNCHECKED;
using plat::ui::PSWIZB_BACK;
using plat::ui::PSWIZB_FINISH;
using plat::ui::PSWIZB_NEXT;

// Page 369.
constexpr int kRadioPhone = 1204;
// The three source radios must stay in the order of the modes, because the page adds the mode to
// the first id: mode 2 checks 1206.
constexpr int kRadioProfile = 1205;
constexpr int kRadioFile = 1206;
constexpr int kProfileList = 1305;
constexpr int kPathEdit = 1306;
constexpr int kBrowse = 1017;
// Pages 356 and 357.
constexpr int kIntroText = 1304;
constexpr int kDetectStatusLine = 1007;
constexpr int kDetectProgress = 1100;
constexpr int kDetectWaitLine = 1303;
// Page 359: category boxes with their icons and memory boxes.
constexpr int kBoxBook = 3010;
// The four category boxes are numbered in a row, and so are their icons below; SetCategory
// computes one from the other.
constexpr int kBoxMessages = 3011;
constexpr int kBoxEvents = 3012;
constexpr int kBoxTasks = 3013;
constexpr int kBookSim = 1115;
// A phone box must stay one above its SIM box, since the handlers reach it as sim + 1.
constexpr int kBookPhone = 1116;
constexpr int kMessagesSim = 1117;
constexpr int kMessagesPhone = 1118;
constexpr int kReadingText = 3014;
constexpr int kReadingBar = 1100;
constexpr int kIconBook = 1283;
constexpr int kIconMessages = 1284;
constexpr int kIconEvents = 1285;
constexpr int kIconTasks = 1286;
// Page 360.
constexpr int kAddAll = 1203;
// The source page uses 1204 and 1205 for other radios. Each page looks its controls up in its own
// template, so the numbers do not clash.
constexpr int kReplaceAll = 1204;
constexpr int kEachCategory = 1205;
constexpr int kPhonePicture = 1309;
constexpr int kQuestionText = 1258;
constexpr int kReconnectText = 1282;
constexpr int kReconnectLine = 1310;
// The control ids of one category on the destination page.
struct MigrateCategoryRow {
  int label;
  int add;
  int replace;
};
// The row index is also the index into the import's replaceFlags. Rows 2 and 3 are events and
// tasks, which are offered only when the profile's phone takes them.
constexpr MigrateCategoryRow kMigrateRows[] = {{1299, 1291, 1292}, {1300, 1293, 1294}, {1301, 1295, 1296}, {1302, 1297, 1298}};

constexpr std::uint32_t kMigrateWizardBitmap = 320;

std::string MigrateText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(std::string()); }

// Qt stacks override cursors, so each one set needs exactly one restore. The destructor gives it
// on every way out, and copying is off because a copy would restore a second time.
struct MigrateWaitCursor {
  MigrateWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~MigrateWaitCursor() { QApplication::restoreOverrideCursor(); }
  MigrateWaitCursor(const MigrateWaitCursor&) = delete;
  MigrateWaitCursor& operator=(const MigrateWaitCursor&) = delete;
};

// "%s" markers filled in order; other text kept.
std::string FillMarkers(std::string text, std::initializer_list<std::string> values) {
  // The search goes on behind the inserted value, so a "%s" inside a name is not filled in turn:
  // "%s in %s" with "A%sB" and "C" gives "A%sB in C". Values without a marker are dropped, and
  // markers without a value stay.
  std::size_t from = 0;
  for (const std::string& value : values) {
    const std::size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}

}  // namespace

// --- the sheet -------------------------------------------------------------------

CMigrateWizard::CMigrateWizard(std::uint32_t captionId, plat::ui::Window* parent, int startPage,
                               nuvgprs::CLogClient* log, CSyncManager* manager, MainFrameServices* frame)
    : CAddWizardBase(MigrateText(captionId), parent, log, false, true),
      m_page0(this),
      m_page1(this),
      m_page2(this),
      m_page3(this),
      m_page4(this),
      m_page5(this),
      manager_(manager),
      frame_(frame) {
  m_frame = frame;
  AddPage(&m_page0);
  AddPage(&m_page1);
  AddPage(&m_page2);
  AddPage(&m_page3);
  AddPage(&m_page4);
  AddPage(&m_page5);
  // The three shared detection pages are also made known to the base class by their roles.
  m_startPage = &m_page1;
  m_paramsPage = &m_page2;
  m_devicePage = &m_page3;
  SetActivePage(startPage);
}

CMigrateWizard::~CMigrateWizard() { ClearImportBuffers(); }

// Has to be called before the source page is initialised, because only OnInitDialog carries the
// preset over into the radios and the path edit.
void CMigrateWizard::PresetSource(int mode, const fs::path& path) {
  m_import.sourceMode = mode;
  m_import.path = path;
  m_sourceModeSet = true;
}

std::string CMigrateWizard::ProfilePhoneText() const {
  if (manager_ == nullptr) return {};
  const std::string maker = manager_->GetProfileManufacturer(-1);
  const std::string model = manager_->GetProfileModel(-1);
  // Joined with a space only when both parts are known, so a missing maker or model leaves no
  // stray blank.
  if (!maker.empty() && !model.empty()) return maker + " " + model;
  return maker.empty() ? model : maker;
}

std::string CMigrateWizard::ProfileName() const { return manager_ != nullptr ? manager_->GetProfileName(-1) : std::string(); }

bool CMigrateWizard::ProfileEvents() const {
  // Without a manager or a device the answer is no, and the events are then not offered on any
  // page. ProfileTasks works the same way.
  CPhoneDevice* device = manager_ != nullptr ? manager_->GetDevice() : nullptr;
  return device != nullptr && device->IsVEventEnabled() != 0;
}

bool CMigrateWizard::ProfileTasks() const {
  CPhoneDevice* device = manager_ != nullptr ? manager_->GetDevice() : nullptr;
  return device != nullptr && device->IsVTodoEnabled() != 0;
}

void CMigrateWizard::ReleaseProfilePhone() {
  CPhoneDevice* device = manager_ != nullptr ? manager_->GetDevice() : nullptr;
  // The flag makes a second call do nothing. Both the source page and OpenSource call this,
  // whichever comes first.
  if (device == nullptr || m_profileDisconnected) return;
  device->Disconnect();
  m_profileDisconnected = true;
}

bool CMigrateWizard::ReconnectProfilePhone() {
  CPhoneDevice* device = manager_ != nullptr ? manager_->GetDevice() : nullptr;
  if (device == nullptr) return false;
  // The source's reader is closed first, since an open port would keep the profile's phone from
  // connecting on the same cable.
  m_page4.CloseSource();
  // The identity is asked only of a phone that did connect.
  if (device->ConnectProfile(nullptr) == 0 || device->CheckProfileIdentity() == 0) {
    // Whatever answered is not the profile's phone: it is let go again.
    device->Disconnect();
    m_profileDisconnected = true;
    return false;
  }
  m_profileDisconnected = false;
  return true;
}

bool CMigrateWizard::FoundSourceDevice() {
  const CDeviceDetector* detector = Detector();
  // One listed result of any kind is enough. A missing detector counts as nothing found. The user
  // is told here, so the calling pages only have to restore themselves and stay.
  bool found = false;
  if (detector != nullptr) {
    for (const TapiDetectResult& r : detector->tapiResults()) found = found || r.listed != 0;
    for (const SerialDetectResult& r : detector->serialResults()) found = found || r.listed != 0;
    for (const IrDADetectResult& r : detector->irdaResults()) found = found || r.listed != 0;
  }
  if (!found && frame_ != nullptr) (void)frame_->MessageBoxStr(NoDeviceText(), plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
  return found;
}

// --- page 1: the source ------------------------------------------------------------

CMigrateWiz0Dlg::CMigrateWiz0Dlg(CMigrateWizard* sheet)
    : plat::ui::PropertyPage(plat::ui::UiTemplate<Ui::MigrateWiz0Dlg>(migratepage::kSource)), sheet_(sheet) {
  for (const int radio : {kRadioPhone, kRadioProfile, kRadioFile}) {
    messageMap().OnCommand(radio, [this] { UpdateEnabling(); });
  }
  // Choosing a profile also checks its radio. The filling_ flag silences this handler and the one
  // for the path while the page fills its own controls, as those changes raise the same
  // notifications.
  messageMap().OnControl(plat::ui::LBN_SELCHANGE, kProfileList, [this] {
    if (filling_) return;
    CheckRadioButton(kRadioPhone, kRadioFile, kRadioProfile);
    UpdateEnabling();
  });
  messageMap().OnControl(plat::ui::EN_CHANGE, kPathEdit, [this] {
    if (filling_) return;
    CheckRadioButton(kRadioPhone, kRadioFile, kRadioFile);
    UpdateEnabling();
    // The focus is put back into the edit, so that typing can go on after the radio and the
    // enabling have changed.
    GetDlgItem(kPathEdit)->SetFocus();
  });
  messageMap().OnCommand(kBrowse, [this] { OnBrowse(); });
}

bool CMigrateWiz0Dlg::OnInitDialog() {
  plat::ui::PropertyPage::OnInitDialog();
  // From here until it is cleared, adding rows and setting the path do not change the chosen
  // radio.
  filling_ = true;
  const QImage picture = plat::ui::LoadBitmapResource(kMigrateWizardBitmap);
  if (!picture.isNull()) Item<plat::ui::StaticControl>(1209).SetBitmap(picture);
  auto& list = Item<plat::ui::ListBox>(kProfileList);
  CSyncManager* manager = sheet_->Manager();
  if (manager != nullptr) {
    const int current = manager->GetDefaultProfile();
    // The current profile cannot be its own source and is left out, so rows and profile indexes
    // drift apart. With profiles 0 to 2 and 1 as current, row 1 is profile 2; each row therefore
    // carries its profile index as item data.
    for (int index = 0; index < manager->GetNumberProfile(); ++index) {
      if (index == current) continue;
      std::string text = manager->GetProfileName(index);
      const std::string model = manager->GetProfileModel(index);
      if (!model.empty()) text += " [" + model + "]";
      const std::string date = GetFileDateText(manager->GetProfileFilePath(index));
      if (!date.empty()) text += " (" + date + ")";
      const int row = list.AddString(text);
      (void)list.SetItemData(row, static_cast<std::uintptr_t>(index));
    }
  }
  if (list.GetCount() > 0) (void)list.SetCurSel(0);
  const int mode = sheet_->m_sourceModeSet ? sheet_->m_import.sourceMode : migratesource::kPhone;
  // The clamp keeps the computed id inside the three radios whatever mode was preset.
  CheckRadioButton(kRadioPhone, kRadioFile, kRadioPhone + std::clamp(mode, 0, 2));
  if (mode == migratesource::kFile) SetDlgItemText(kPathEdit, sheet_->m_import.path.string());
  // With no other profile to choose, the profile source is switched off. This comes after the
  // preset mode was checked, so that a preset to a profile falls back to the phone.
  if (list.GetCount() == 0) {
    GetDlgItem(kRadioProfile)->EnableWindow(false);
    if (mode == migratesource::kProfile) CheckRadioButton(kRadioPhone, kRadioFile, kRadioPhone);
  }
  filling_ = false;
  UpdateEnabling();
  return true;
}

void CMigrateWiz0Dlg::UpdateEnabling() {
  const int mode = CheckedMode();
  // The list stays off when it is empty, even with its radio checked.
  const bool profiles = Item<plat::ui::ListBox>(kProfileList).GetCount() > 0;
  GetDlgItem(kProfileList)->EnableWindow(mode == migratesource::kProfile && profiles);
  GetDlgItem(kPathEdit)->EnableWindow(mode == migratesource::kFile);
  GetDlgItem(kBrowse)->EnableWindow(mode == migratesource::kFile);
}

int CMigrateWiz0Dlg::CheckedMode() {
  if (IsDlgButtonChecked(kRadioProfile) == BST_CHECKED) return migratesource::kProfile;
  if (IsDlgButtonChecked(kRadioFile) == BST_CHECKED) return migratesource::kFile;
  // The phone is also the answer when no radio is checked.
  return migratesource::kPhone;
}

void CMigrateWiz0Dlg::OnBrowse() {
  // The filter with calendar files is offered only when the profile's phone takes both events and
  // tasks.
  const bool calendar = sheet_->ProfileEvents() && sheet_->ProfileTasks();
  std::string filter = MigrateText(calendar ? migratetext::kFilterWithCalendar : migratetext::kFilter);
  if (MainFrameServices* frame = sheet_->Frame()) filter = frame->EditionTexts().Substitute(filter);
  plat::ui::FileDialog dialog(true, filter, this);
  CAppProfile profile;
  // The folder of the last import comes first, then that of the export, then the user's documents.
  std::string folder = profile.GetProfileString("Path", "Import", "");
  if (folder.empty()) folder = profile.GetProfileString("Path", "Export", "");
  if (folder.empty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  dialog.SetFolder(folder);
  // Filter indexes count from 1, so a stored 0 or a negative value is raised to 1.
  dialog.SetFilterIndex(std::max(profile.GetProfileInt("Settings", "ModeImport", 1), 1));
  if (dialog.DoModal() != plat::ui::IDOK) return;
  // The next Browse opens on the kind of file chosen this time.
  (void)profile.WriteProfileInt("Settings", "ModeImport", dialog.GetFilterIndex());
  // The edit's change handler is kept quiet here; the file radio is checked explicitly below,
  // without moving the focus.
  filling_ = true;
  SetDlgItemText(kPathEdit, dialog.GetPathName().string());
  filling_ = false;
  CheckRadioButton(kRadioPhone, kRadioFile, kRadioFile);
  UpdateEnabling();
}

bool CMigrateWiz0Dlg::OnSetActive() {
  sheet_->SetWizardButtons(PSWIZB_NEXT);
  return true;
}

int CMigrateWiz0Dlg::OnWizardNext() {
  // Leaving the page returns -1 to stay, 0 for the next page in order, or the id of the page to
  // jump to. The mode and the path are stored before the checks, so they are kept even when the
  // page stays.
  const int mode = CheckedMode();
  MigrationImport& import = sheet_->m_import;
  import.sourceMode = mode;
  sheet_->m_sourceModeSet = true;
  import.path = GetDlgItemText(kPathEdit);
  if (mode == migratesource::kFile) {
    // This form of the check reports errors through the code instead of throwing, so an
    // unreachable path is simply refused with a beep.
    std::error_code error;
    if (import.path.empty() || !fs::is_regular_file(import.path, error)) {
      plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
      GetDlgItem(kPathEdit)->SetFocus();
      return -1;
    }
    return migratepage::kData;
  }
  if (mode == migratesource::kProfile) {
    // The path taken from the edit above is replaced by the file of the chosen profile, found
    // through the row's item data. With no row selected the page stays.
    auto& list = Item<plat::ui::ListBox>(kProfileList);
    const int row = list.GetCurSel();
    CSyncManager* manager = sheet_->Manager();
    if (row < 0 || manager == nullptr) return -1;
    import.path = manager->GetProfileFilePath(static_cast<int>(list.GetItemData(row)));
    return migratepage::kData;
  }
  // The source phone may come on the profile's own cable: the profile's
  // phone lets the port go before the detection opens it.
  sheet_->ReleaseProfilePhone();
  return 0;
}

// --- pages 2 to 4: the source phone --------------------------------------------------

CMigrateWiz1Dlg::CMigrateWiz1Dlg(CMigrateWizard* sheet)
    : CDetectStartPage(plat::ui::UiTemplate<Ui::MigrateWiz1Dlg>(migratepage::kDetectStart), sheet, migratepage::kDevices),
      wizard_(sheet) {}

bool CMigrateWiz1Dlg::OnInitDialog() {
  CDetectStartPage::OnInitDialog();
  // The template's text has two markers, the phone and then the profile. They are filled once at
  // initialisation, when they are still in the text.
  SetDlgItemText(kIntroText, FillMarkers(GetDlgItemText(kIntroText), {wizard_->ProfilePhoneText(), wizard_->ProfileName()}));
  return true;
}

int CMigrateWiz1Dlg::OnWizardNext() {
  const int target = CDetectStartPage::OnWizardNext();
  // Only an automatic run that was not cancelled goes on to the devices.
  if (target != migratepage::kDevices || wizard_->FoundSourceDevice()) return target;
  // Nothing was listed: the controls of the run are hidden again, and -1 keeps the user on the
  // page for another try.
  for (const int id : {kDetectProgress, kDetectStatusLine, kDetectWaitLine}) {
    GetDlgItem(id)->ShowWindow(plat::ui::SW_HIDE);
  }
  return -1;
}

CMigrateWiz2Dlg::CMigrateWiz2Dlg(CMigrateWizard* sheet)
    : CDetectParamsPage(plat::ui::UiTemplate<Ui::MigrateWiz2Dlg>(migratepage::kDetectParams), sheet), wizard_(sheet) {}

int CMigrateWiz2Dlg::OnWizardNext() {
  const int target = CDetectParamsPage::OnWizardNext();
  // Only 0, the step to the device page, is held back when nothing was found; any other answer of
  // the base page is passed on as it is. The test for 0 comes first, so no message appears after a
  // cancelled run.
  if (target != 0 || wizard_->FoundSourceDevice()) return target;
  // The kinds' boxes keep what the run said of each.
  GetDlgItem(kDetectProgress)->ShowWindow(plat::ui::SW_HIDE);
  return -1;
}

CMigrateWiz3Dlg::CMigrateWiz3Dlg(CMigrateWizard* sheet)
    : CDeviceChoicePage(plat::ui::UiTemplate<Ui::MigrateWiz3Dlg>(migratepage::kDevices), sheet, migratepage::kDetectStart) {}

// --- page 5: the data ---------------------------------------------------------------------

CMigrateWiz4Dlg::CMigrateWiz4Dlg(CMigrateWizard* sheet)
    : plat::ui::PropertyPage(plat::ui::UiTemplate<Ui::MigrateWiz4Dlg>(migratepage::kData)), sheet_(sheet) {
  for (const int box : {kBoxBook, kBoxMessages, kBoxEvents, kBoxTasks}) {
    // The id is captured by value, because the loop variable is gone when the handler runs.
    messageMap().OnCommand(box, [this, box] { OnCategoryBox(box); });
  }
  for (const int box : {kBookSim, kBookPhone, kMessagesSim, kMessagesPhone}) {
    messageMap().OnCommand(box, [this, box] { OnMemoryBox(box); });
  }
}

CMigrateWiz4Dlg::~CMigrateWiz4Dlg() = default;

bool CMigrateWiz4Dlg::OnInitDialog() {
  plat::ui::PropertyPage::OnInitDialog();
  const QImage picture = plat::ui::LoadBitmapResource(kMigrateWizardBitmap);
  if (!picture.isNull()) Item<plat::ui::StaticControl>(1209).SetBitmap(picture);
  const plat::ui::Rect book = GetDlgItem(kBookSim)->GetWindowRect();
  // One memory row with a gap of 2, the distance by which ShowMemoryRows moves the controls below
  // it.
  memoryRowsHeight_ = book.Height() + 2;
  return true;
}

bool CMigrateWiz4Dlg::Checked(int id) { return IsDlgButtonChecked(id) == BST_CHECKED; }

void CMigrateWiz4Dlg::SetCategory(int box, bool enabled, bool checked) {
  // Boxes and icons run in parallel: the events box gives 3012 - 3010 + 1283 = 1285, its icon.
  const int icon = box - kBoxBook + kIconBook;
  GetDlgItem(box)->EnableWindow(enabled);
  GetDlgItem(icon)->EnableWindow(enabled);
  CheckDlgButton(box, checked ? BST_CHECKED : BST_UNCHECKED);
  // The address book and the messages have two memory boxes each. They take the category's check
  // and can be used only while it is both enabled and checked.
  if (box == kBoxBook || box == kBoxMessages) {
    const int sim = box == kBoxBook ? kBookSim : kMessagesSim;
    for (const int memory : {sim, sim + 1}) {
      GetDlgItem(memory)->EnableWindow(enabled && checked);
      CheckDlgButton(memory, checked ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

// The rows below the memory boxes move up when those are hidden.
void CMigrateWiz4Dlg::ShowMemoryRows(bool show) {
  for (const int box : {kBookSim, kBookPhone, kMessagesSim, kMessagesPhone}) {
    GetDlgItem(box)->ShowWindow(show ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  }
  // The moves below are relative to the present position, so a second call with the same state
  // would shift the rows again.
  if (show == memoryRowsShown_) return;
  memoryRowsShown_ = show;
  const int shift = show ? memoryRowsHeight_ : -memoryRowsHeight_;
  const auto move = [&](int id, int rows) {
    plat::ui::Window* control = GetDlgItem(id);
    const plat::ui::Rect rect = ScreenToClient(control->GetWindowRect());
    control->MoveWindow(rect.left, rect.top + shift * rows, rect.Width(), rect.Height());
  };
  // The messages lie below one memory row, the events and tasks below two. With a memory box 20
  // high, hiding moves the messages up by 22 and the events by 44. The hidden memory boxes of the
  // messages move too, so they are in place when shown again.
  for (const int id : {kIconMessages, kBoxMessages, kMessagesSim, kMessagesPhone, 1287}) move(id, 1);
  for (const int id : {1288, kIconEvents, kBoxEvents, 1289, kIconTasks, kBoxTasks, 1290, kReadingText, kReadingBar}) {
    move(id, 2);
  }
}

bool CMigrateWiz4Dlg::OpenSource() {
  // A phone that is already open is used again, so the read after Next does not connect and ask
  // for the code a second time.
  if (reader_ && reader_->IsOpen()) return true;
  if (!reader_) {
    reader_ = std::make_unique<CMigrateReader>(sheet_->GetLogger(), sheet_->Frame());
  }
  // The profile's phone may be on the same cable: it lets the port go.
  sheet_->ReleaseProfilePhone();
  CAppProfile settings;
  // A negative setting becomes 0, which leaves the speed to the device record.
  const auto speed = static_cast<std::uint32_t>(std::max(settings.GetProfileInt("Settings", "ForceDTESpeed", 0), 0));
  return reader_->Open(sheet_->m_device, speed);
}

bool CMigrateWiz4Dlg::OnSetActive() {
  // Each visit starts with all categories on; what the source or the profile's phone cannot give
  // is then taken away.
  for (const int box : {kBoxBook, kBoxMessages, kBoxEvents, kBoxTasks}) SetCategory(box, true, true);
  GetDlgItem(kReadingText)->ShowWindow(plat::ui::SW_HIDE);
  GetDlgItem(kReadingBar)->ShowWindow(plat::ui::SW_HIDE);
  const MigrationImport& import = sheet_->m_import;
  if (import.sourceMode == migratesource::kPhone) {
    ShowMemoryRows(true);
    // When the phone does not open, events and tasks go off while the address book and the
    // messages stay checked. Nothing is said yet: ReadSource tries again on Next and tells the
    // user if that fails too.
    bool events = false;
    bool tasks = false;
    {
      MigrateWaitCursor wait;
      if (OpenSource() && sheet_->Manager() != nullptr && sheet_->Manager()->GetDevice() != nullptr) {
        events = reader_->SupportsEvents() && sheet_->ProfileEvents();
        tasks = reader_->SupportsTasks() && sheet_->ProfileTasks();
      }
    }
    SetCategory(kBoxEvents, events, events);
    SetCategory(kBoxTasks, tasks, tasks);
  } else {
    ShowMemoryRows(false);
    // A vCalendar file with events only gives 4, so the address book, the messages and the tasks
    // are switched off. Events and tasks also need a profile phone that takes them.
    const int contents = GetImportFileContents(import.path);
    if ((contents & migrateflag::kAddressBook) == 0) SetCategory(kBoxBook, false, false);
    if ((contents & migrateflag::kMessages) == 0) SetCategory(kBoxMessages, false, false);
    if ((contents & migrateflag::kEvents) == 0 || !sheet_->ProfileEvents()) SetCategory(kBoxEvents, false, false);
    if ((contents & migrateflag::kTasks) == 0 || !sheet_->ProfileTasks()) SetCategory(kBoxTasks, false, false);
  }
  UpdateButtons();
  return true;
}

void CMigrateWiz4Dlg::OnCategoryBox(int box) {
  if (box == kBoxBook || box == kBoxMessages) {
    const int sim = box == kBoxBook ? kBookSim : kMessagesSim;
    const bool on = Checked(box);
    // Switching a category on with neither memory chosen checks both, since it would otherwise
    // read nothing. An existing choice of one memory is kept.
    const bool neither = !Checked(sim) && !Checked(sim + 1);
    for (const int memory : {sim, sim + 1}) {
      GetDlgItem(memory)->EnableWindow(on);
      if (on && neither) CheckDlgButton(memory, BST_CHECKED);
    }
  }
  UpdateButtons();
}

void CMigrateWiz4Dlg::OnMemoryBox(int box) {
  const int sim = box == kBookSim || box == kBookPhone ? kBookSim : kMessagesSim;
  const int category = sim == kBookSim ? kBoxBook : kBoxMessages;
  // The category follows its memories: without either of them it is unchecked. The memory boxes
  // are not disabled here, so checking one again brings the category back.
  CheckDlgButton(category, Checked(sim) || Checked(sim + 1) ? BST_CHECKED : BST_UNCHECKED);
  UpdateButtons();
}

void CMigrateWiz4Dlg::UpdateButtons() {
  // Next needs at least one category; Back stays possible in any case.
  const bool any = Checked(kBoxBook) || Checked(kBoxMessages) || Checked(kBoxEvents) || Checked(kBoxTasks);
  sheet_->SetWizardButtons(any ? (PSWIZB_BACK | PSWIZB_NEXT) : PSWIZB_BACK);
}

int CMigrateWiz4Dlg::OnWizardBack() {
  // Going back closes the source phone, so that a new detection finds the port free.
  reader_.reset();
  return sheet_->m_import.sourceMode == migratesource::kPhone ? migratepage::kDevices : migratepage::kSource;
}

int CMigrateWiz4Dlg::OnWizardNext() {
  MigrateWaitCursor wait;
  GetDlgItem(kReadingText)->ShowWindow(plat::ui::SW_SHOW);
  GetDlgItem(kReadingBar)->ShowWindow(plat::ui::SW_SHOW);
  // All wizard buttons are off while the read runs inside this call.
  sheet_->SetWizardButtons(0);
  // Emptied first, because the reads append: coming back to this page and pressing Next again
  // would otherwise double the entries.
  sheet_->ClearImportBuffers();
  MigrationImport& import = sheet_->m_import;
  import.readFlags = 0;
  // A profile or a file is not read here; the flags only say which of its categories are wanted.
  if (import.sourceMode != migratesource::kPhone) {
    if (Checked(kBoxBook)) import.readFlags |= migrateflag::kAddressBook;
    if (Checked(kBoxMessages)) import.readFlags |= migrateflag::kMessages;
    if (Checked(kBoxEvents)) import.readFlags |= migrateflag::kEvents;
    if (Checked(kBoxTasks)) import.readFlags |= migrateflag::kTasks;
  } else {
    ReadSource();
  }
  sheet_->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  if (import.sourceMode == migratesource::kPhone && import.readFlags == 0) {
    // Nothing came from the source phone (the user was told why): going on
    // would end in a transfer of nothing told as done.
    GetDlgItem(kReadingText)->ShowWindow(plat::ui::SW_HIDE);
    GetDlgItem(kReadingBar)->ShowWindow(plat::ui::SW_HIDE);
    return -1;
  }
  return 0;
}

void CMigrateWiz4Dlg::ReadSource() {
  MigrationImport& import = sheet_->m_import;
  // A failed opening leaves the read flags at 0, by which OnWizardNext knows to stay on the page.
  if (!OpenSource()) {
    reader_.reset();
    if (MainFrameServices* frame = sheet_->Frame()) {
      (void)frame->MessageBoxRes(migratetext::kSourceSilent, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    }
    return;
  }
  const bool book = Checked(kBoxBook);
  const bool bookSim = book && Checked(kBookSim);
  const bool bookPhone = book && Checked(kBookPhone);
  const bool messages = Checked(kBoxMessages);
  const bool messagesSim = messages && Checked(kMessagesSim);
  const bool messagesPhone = messages && Checked(kMessagesPhone);
  // The support is asked again, because the reader may have been opened anew since the boxes were
  // set.
  const bool events = Checked(kBoxEvents) && reader_->SupportsEvents();
  const bool tasks = Checked(kBoxTasks) && reader_->SupportsTasks();

  // Both phone-book memories are asked even when only one is read: ReadPhoneBook puts both ranges
  // in force, and both first positions go into the import.
  const MigrateMemoryInfo simBook = reader_->GetPhoneBookInfo(1);
  const MigrateMemoryInfo phoneBook = reader_->GetPhoneBookInfo(2);
  const MigrateMemoryInfo simMessages = reader_->GetMessageInfo(1);
  const MigrateMemoryInfo phoneMessages = reader_->GetMessageInfo(2);
  const bool vCards = reader_->HasVCardMemory();
  const MigrateMemoryInfo vCardBook = vCards ? reader_->GetVCardBookInfo() : MigrateMemoryInfo{};
  const MigrateMemoryInfo eventMemory = events ? reader_->GetEventInfo() : MigrateMemoryInfo{};
  const MigrateMemoryInfo taskMemory = tasks ? reader_->GetTaskInfo() : MigrateMemoryInfo{};
  import.sourceSimFirst = simBook.first;
  import.sourcePhoneFirst = phoneBook.first;

  // The bar's length is the sum of the expected records: 120 used SIM entries and a phone memory
  // of 500 with unknown use give 620. A category that was not chosen keeps the default info and
  // adds 0.
  int range = 0;
  if (bookSim) range += simBook.Expected();
  if (bookPhone) range += phoneBook.Expected() + (vCards ? vCardBook.Expected() : 0);
  if (messagesSim) range += simMessages.Expected();
  if (messagesPhone) range += phoneMessages.Expected();
  range += eventMemory.Expected() + taskMemory.Expected();
  auto& bar = Item<plat::ui::ProgressBar>(kReadingBar);
  // A length of at least 1 keeps the bar's range from being empty when nothing is expected.
  bar.SetRange32(0, std::max(range, 1));
  (void)bar.SetPos(0);
  int position = 0;
  // The callback holds references to this method's locals, so it is taken away again before the
  // method ends.
  reader_->SetStep([&] { (void)bar.SetPos(++position); });

  // A category counts as read only when every memory of it was read: one
  // taken as read after a failure would let "Replace" empty it.
  int read = 0;
  int failed = 0;
  bool objects = false;
  // Sets the flag in exactly one of the two masks, according to the outcome.
  const auto take = [&](int flag, bool ok) { (ok ? read : failed) |= flag; };
  if (book) {
    // An empty memory counts as read. After the first failure the remaining memories of the
    // category are not read any more, because the category is lost anyway.
    bool ok = true;
    if (bookSim && !simBook.Empty()) ok = reader_->ReadPhoneBook(1, simBook.first, simBook.last, import);
    if (ok && bookPhone && !phoneBook.Empty()) ok = reader_->ReadPhoneBook(2, phoneBook.first, phoneBook.last, import);
    // An indexed store is read only when it reports contents. One without an index is read
    // whatever its count says.
    if (ok && bookPhone && vCards && (!reader_->IsVCardIndexed() || !vCardBook.Empty())) {
      ok = reader_->ReadVCardContacts(vCardBook.first, vCardBook.last, import);
    }
    take(migrateflag::kAddressBook, ok);
    objects = true;
  }
  if (messages) {
    bool ok = true;
    if (messagesSim && !simMessages.Empty()) ok = reader_->ReadMessages(1, import);
    if (ok && messagesPhone && !phoneMessages.Empty()) ok = reader_->ReadMessages(2, import);
    take(migrateflag::kMessages, ok);
  }
  if (events) {
    take(migrateflag::kEvents, reader_->ReadEvents(import));
    objects = true;
  }
  if (tasks) {
    take(migrateflag::kTasks, reader_->ReadTasks(import));
    objects = true;
  }
  if (failed != 0) TellUnreadCategories(failed);
  // The session is ended after the last read and before the reader is destroyed, as the object
  // store goes with it.
  if (objects) reader_->EndObjectSession();
  reader_->SetStep({});
  import.readFlags = read;
  // The source phone is let go as soon as its data is in the buffers, so the port is free when
  // Finish calls for the profile's phone.
  reader_.reset();
}

// Names the categories the source phone did not give whole; the profile
// keeps what it holds of them.
void CMigrateWiz4Dlg::TellUnreadCategories(int failed) {
  std::string names;
  for (const auto& [flag, box] : {std::pair(migrateflag::kAddressBook, kBoxBook), std::pair(migrateflag::kMessages, kBoxMessages),
                                  std::pair(migrateflag::kEvents, kBoxEvents), std::pair(migrateflag::kTasks, kBoxTasks)}) {
    if ((failed & flag) == 0) continue;
    std::string label = GetDlgItemText(box);
    // The label comes from the category's own box, without the mark of its access key: "&Tasks"
    // becomes "Tasks".
    std::erase(label, '&');
    names += "\n" + label;
  }
  // Each name brings its own leading line break, so the names stand one below the other after the
  // message's words.
  const std::string text = plat::Format(MigrateText(migratetext::kNotRead).c_str(), names.c_str());
  if (MainFrameServices* frame = sheet_->Frame()) {
    (void)frame->MessageBoxStr(text, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
  }
}

// --- page 6: the destination ------------------------------------------------------------------

CMigrateWiz5Dlg::CMigrateWiz5Dlg(CMigrateWizard* sheet)
    : plat::ui::PropertyPage(plat::ui::UiTemplate<Ui::MigrateWiz5Dlg>(migratepage::kDestination)), sheet_(sheet) {
  for (const int radio : {kAddAll, kReplaceAll, kEachCategory}) {
    messageMap().OnCommand(radio, [this] { UpdateEnabling(); });
  }
}

bool CMigrateWiz5Dlg::OnInitDialog() {
  plat::ui::PropertyPage::OnInitDialog();
  // Beside the words that ask for the profile's phone back.
  const QImage picture = plat::ui::LoadBitmapResource(kMigrateWizardBitmap);
  if (!picture.isNull()) Item<plat::ui::StaticControl>(kPhonePicture).SetBitmap(picture);
  const std::string phone = sheet_->ProfilePhoneText();
  const std::string name = sheet_->ProfileName();
  CheckRadioButton(kAddAll, kEachCategory, kAddAll);
  SetDlgItemText(kReconnectText, FillMarkers(GetDlgItemText(kReconnectText), {phone, name}));
  // A phone text longer than 20 is cut to its first 20 and ends with a full stop; the reconnect
  // text above gets it whole.
  const std::string shortPhone = phone.size() > 20 ? phone.substr(0, 20) + "." : phone;
  SetDlgItemText(kQuestionText, FillMarkers(GetDlgItemText(kQuestionText), {shortPhone, name}));
  SetDlgItemText(kReplaceAll, FillMarkers(GetDlgItemText(kReplaceAll), {name}));
  for (std::size_t i = 0; i < std::size(kMigrateRows); ++i) {
    // The first two categories are offered in any case. Each offered one starts with Add checked,
    // and Replace starts unchecked everywhere, so nothing is replaced unless the user asks for it.
    const bool offered = i < 2 || (i == 2 ? sheet_->ProfileEvents() : sheet_->ProfileTasks());
    CheckDlgButton(kMigrateRows[i].add, offered ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kMigrateRows[i].replace, BST_UNCHECKED);
  }
  UpdateEnabling();
  return true;
}

void CMigrateWiz5Dlg::UpdateEnabling() {
  const bool each = IsDlgButtonChecked(kEachCategory) == BST_CHECKED;
  for (std::size_t i = 0; i < std::size(kMigrateRows); ++i) {
    const bool offered = i < 2 || (i == 2 ? sheet_->ProfileEvents() : sheet_->ProfileTasks());
    for (const int id : {kMigrateRows[i].label, kMigrateRows[i].add, kMigrateRows[i].replace}) {
      // The rows can be used only under the choice for each category, and then only where the
      // profile's phone takes that category.
      GetDlgItem(id)->EnableWindow(each && offered);
    }
  }
}

bool CMigrateWiz5Dlg::OnSetActive() {
  sheet_->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  const bool phone = sheet_->m_import.sourceMode == migratesource::kPhone;
  // The request to connect the profile's phone again makes sense only after a source phone was
  // used, so it is hidden for a profile or a file.
  for (const int id : {kPhonePicture, kReconnectText, kReconnectLine}) {
    GetDlgItem(id)->ShowWindow(phone ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  }
  UpdateEnabling();
  return true;
}

int CMigrateWiz5Dlg::OnWizardBack() {
  // The page before has Next where this one has Finish, so the buttons are set back before
  // leaving.
  sheet_->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return 0;
}

bool CMigrateWiz5Dlg::OnWizardFinish() {
  // The profile's phone has to be back before the wizard can end. While it is not, the sheet stays
  // open with the replace flags untouched, and the user can change the cable and press Finish
  // again.
  if (sheet_->m_import.sourceMode == migratesource::kPhone) {
    sheet_->SetWizardButtons(0);
    bool back = false;
    {
      // The block ends the wait cursor before a message box can appear.
      MigrateWaitCursor wait;
      back = sheet_->ReconnectProfilePhone();
    }
    if (!back) {
      const std::string text = FillMarkers(MigrateText(migratetext::kPhoneNotBack), {sheet_->ProfilePhoneText()});
      if (MainFrameServices* frame = sheet_->Frame()) {
        (void)frame->MessageBoxStr(text, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
      }
      sheet_->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
      return false;
    }
  }
  // One entry for each category, 1 for replace and 0 otherwise. The two general choices fill them
  // all alike; the third takes each from its row's Replace box.
  auto& replace = sheet_->m_import.replaceFlags;
  if (IsDlgButtonChecked(kAddAll) == BST_CHECKED) {
    replace.fill(0);
  } else if (IsDlgButtonChecked(kReplaceAll) == BST_CHECKED) {
    replace.fill(1);
  } else {
    for (std::size_t i = 0; i < std::size(kMigrateRows); ++i) {
      replace[i] = IsDlgButtonChecked(kMigrateRows[i].replace) == BST_CHECKED ? 1 : 0;
    }
  }
  return true;
}

}  // namespace dravinsel
