/*
 * Implements the wizard's pages and two small system lookups for the account name and a file's
 * date. A page fills its members when it is first shown, moves them to and from its controls
 * through DoDataExchange, and takes the final values when the user presses Next or Finish.
 * Handlers for radio buttons and lists update the members and then ask the sheet for Next or
 * Finish, depending on whether the chosen path needs another page. The selection and text pages
 * set their defaults once, so going back and forth keeps what the user entered.
 */
#include "phonemanager/shell/wizards/ProfileWizardPages.h"

#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "phonemanager/data/cmdline/GSMSyncCommandLineInfo.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/StaticControl.h"
#include "ui_PageProfileCreate.h"
#include "ui_PageProfileHelp.h"
#include "ui_PageProfileInfo.h"
#include "ui_PageProfileSelect.h"
#include "ui_PageProfileVirtual.h"

namespace dravinsel {
namespace {

using plat::ui::PSWIZB_BACK;
using plat::ui::PSWIZB_FINISH;
using plat::ui::PSWIZB_NEXT;

constexpr int kProfileWizardPicture = 1209;
constexpr std::uint32_t kProfileWizardBitmap = 174;
constexpr int kHelpDoNotShow = 1092;
constexpr int kSelectCombo = 1054;
constexpr int kSelectUseRadio = 1089;
constexpr int kSelectNewRadio = 1090;
constexpr int kSelectShowAtStart = 1104;
constexpr int kSelectPicture = 1050;
constexpr int kSelectDescription = 1021;
constexpr int kSelectConnection = 1022;
constexpr int kSelectManufacturer = 1108;
constexpr int kSelectModel = 1109;
constexpr int kSelectPhone = 1049;
constexpr int kSelectSim = 1045;
// Several numbers here repeat those of the selection page. Control ids need to be unique only
// within one page's template, so each page looks up its own controls.
constexpr int kInfoDescription = 1021;
constexpr int kInfoName = 1096;
constexpr int kInfoPhone = 1049;
constexpr int kInfoSim = 1045;
constexpr int kInfoTransfer = 1016;
constexpr int kCreateDetect = 1097;
constexpr int kVirtualPhoneMessages = 1101;
constexpr int kVirtualSimMessages = 1100;
constexpr int kVirtualPhonePhonebook = 1099;
constexpr int kVirtualSimPhonebook = 1098;
constexpr std::uint32_t kNameMissing = 157;
constexpr std::uint32_t kDefaultProfileName = 159;
constexpr std::uint32_t kNameUsed = 331;
constexpr std::size_t kMaxProfileName = 254;
constexpr std::size_t kMaxUserName = 256;

// A missing string resource gives an empty text instead of an error.
std::string WizardText(std::uint32_t id) {
  const std::optional<std::string> text = plat::LoadResourceString(id);
  return text ? *text : std::string();
}

}  // namespace

std::string WizardUserName() {
  // The strings in entry point into this buffer, so it must stay alive until the name has been
  // copied out.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the account has no entry and then leaves found null, so both
  // must be tested. An entry too large for the buffer is an error and gives an empty name too.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr) {
    return {};
  }
  return plat::CutAnsiBytes(found->pw_name, kMaxUserName);
}

std::string GetFileDateText(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  std::tm local{};
  const std::time_t when = st.st_mtime;
  if (localtime_r(&when, &local) == nullptr) return {};
  // The empty locale name takes LC_TIME from the environment. If the environment names a locale
  // that is not installed, newlocale fails and the C forms are used.
  const locale_t machine = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  const locale_t forms = machine != static_cast<locale_t>(0) ? machine : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  char date[32] = {};
  char clock[32] = {};
  // strftime_l returns 0 when the text and its terminator do not fit, and the array's content is
  // then undefined. The result is therefore built from the returned lengths and not from the
  // terminators.
  const std::size_t dateLength = strftime_l(date, sizeof date, "%x", &local, forms);
  const std::size_t clockLength = strftime_l(clock, sizeof clock, "%X", &local, forms);
  if (forms != static_cast<locale_t>(0)) freelocale(forms);
  if (dateLength == 0 && clockLength == 0) return {};
  return std::string(date, dateLength) + " " + std::string(clock, clockLength);
}

// --- shared ----------------------------------------------------------------------

CProfileWizardPage::CProfileWizardPage(plat::ui::DialogTemplate dialogTemplate, CSyncManager* manager,
                                       MainFrameServices* frame)
    : PropertyPage(std::move(dialogTemplate)), manager_(manager), frame_(frame) {}

bool CProfileWizardPage::OnInitDialog() {
  PropertyPage::OnInitDialog();
  const QImage picture = plat::ui::LoadBitmapResource(kProfileWizardBitmap);
  if (!picture.isNull()) Item<plat::ui::StaticControl>(kProfileWizardPicture).SetBitmap(picture);
  return true;
}

void CProfileWizardPage::SetButtons(unsigned flags) {
  // The request is posted, so the sheet handles it after the current page handler has returned. A
  // page without a sheet asks for nothing.
  if (GetSheet() != nullptr) {
    (void)GetSheet()->PostMessage(plat::ui::PropertySheet::kSetWizardButtons, 0, static_cast<plat::LParam>(flags));
  }
}

// Uses the frame's message box when there is a frame, otherwise loads the text itself and shows an
// application box.
int CProfileWizardPage::MessageBoxRes(std::uint32_t textId, unsigned type) {
  if (frame_ != nullptr) return frame_->MessageBoxRes(textId, type);
  return plat::ui::AppMessageBox(WizardText(textId), type);
}

// --- help ------------------------------------------------------------------------

CPageProfileHelp::CPageProfileHelp(CSyncManager* manager, MainFrameServices* frame)
    : CProfileWizardPage(plat::ui::UiTemplate<Ui::PageProfileHelp>(175), manager, frame) {}

bool CPageProfileHelp::OnSetActive() {
  SetButtons(PSWIZB_NEXT);
  return true;
}

void CPageProfileHelp::DoDataExchange(plat::ui::DataExchange& dx) { plat::ui::DDX_Check(dx, kHelpDoNotShow, m_doNotShow); }

// --- select ----------------------------------------------------------------------

CPageProfileSelect::CPageProfileSelect(CSyncManager* manager, MainFrameServices* frame)
    : CProfileWizardPage(plat::ui::UiTemplate<Ui::PageProfileSelect>(173), manager, frame),
      picture_(std::make_unique<CPhonePicture>()) {
  // Both radio buttons share one handler, which reads the state of the first to tell which is set.
  messageMap().OnCommand(kSelectUseRadio, [this] { OnRadio(); });
  messageMap().OnCommand(kSelectNewRadio, [this] { OnRadio(); });
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, kSelectCombo, [this] { OnProfileChosen(); });
}

bool CPageProfileSelect::OnInitDialog() {
  CProfileWizardPage::OnInitDialog();
  picture_->Attach(*GetDlgItem(kSelectPicture));
  return true;
}

// Runs in both directions: UpdateData(false) writes the members to the controls and
// UpdateData(true) reads them back. The combo's selection is not part of it; TakeSelection reads
// that separately.
void CPageProfileSelect::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Radio(dx, kSelectUseRadio, m_choice);
  plat::ui::DDX_Check(dx, kSelectShowAtStart, m_showAtStart);
  plat::ui::DDX_Text(dx, kSelectDescription, m_description);
  plat::ui::DDX_Text(dx, kSelectConnection, m_connection);
  plat::ui::DDX_Text(dx, kSelectManufacturer, m_manufacturer);
  plat::ui::DDX_Text(dx, kSelectModel, m_model);
  plat::ui::DDX_Text(dx, kSelectPhone, m_phone);
  plat::ui::DDX_Text(dx, kSelectSim, m_sim);
}

// Sets the page up from the manager and fills the list once. The flag is set before the manager is
// tested, so a page without a manager does not try again.
void CPageProfileSelect::FirstActivation() {
  initialised_ = true;
  if (manager_ == nullptr) return;
  m_choice = manager_->IsNewProfile() ? 1 : 0;
  m_showAtStart = manager_->GetManualSelectProfile() ? 1 : 0;
  const int current = manager_->GetDefaultProfile();
  const CGSMSyncCommandLineInfo* commandLine = manager_->GetCommandLine();
  const std::string type = commandLine != nullptr ? commandLine->GetProfileType() : std::string();
  auto& combo = Item<plat::ui::ComboBox>(kSelectCombo);
  combo.ResetContent();
  // Stays -1 when the default profile is not listed, for example because its type does not match;
  // the first item is selected then.
  int currentItem = -1;
  for (int i = 0; i < manager_->GetNumberProfile(); ++i) {
    // Skipped profiles make list positions differ from profile indices. If only profiles 0 and 2
    // match, the list has two items, so the item data carries the profile index for later lookups.
    if (!manager_->ProfileTypeMatches(i, type)) continue;
    const int item = combo.AddString(manager_->GetProfileName(i));
    (void)combo.SetItemData(item, static_cast<std::uintptr_t>(i));
    if (i == current) currentItem = item;
  }
  // With no profile to offer, creating one is the only path left, so the other radio button and
  // the list are disabled.
  if (combo.GetCount() == 0) {
    m_choice = 1;
    GetDlgItem(kSelectUseRadio)->EnableWindow(false);
    combo.EnableWindow(false);
    return;
  }
  (void)combo.SetCurSel(currentItem >= 0 ? currentItem : 0);
}

bool CPageProfileSelect::OnSetActive() {
  if (!initialised_) FirstActivation();
  Refresh();
  return true;
}

void CPageProfileSelect::OnRadio() {
  m_choice = IsDlgButtonChecked(kSelectUseRadio) == plat::ui::BST_CHECKED ? 0 : 1;
  Refresh();
}

// Picking a profile from the list implies using it, so the radio buttons are brought in line
// before the refresh.
void CPageProfileSelect::OnProfileChosen() {
  m_choice = 0;
  CheckRadioButton(kSelectUseRadio, kSelectNewRadio, kSelectUseRadio);
  Refresh();
}

// Rebuilds the page from m_choice and the combo's current item: which buttons the sheet shows, the
// details of the profile and its picture. Activation and both handlers end here.
void CPageProfileSelect::Refresh() {
  auto& combo = Item<plat::ui::ComboBox>(kSelectCombo);
  const bool listed = combo.GetCount() > 0;
  combo.EnableWindow(m_choice == 0 && listed);
  // Keep the show-at-start box as the user left it.
  if (refreshed_) {
    // The UpdateData(false) below writes this member back to the box, so the user's tick must be
    // read first. Before the first refresh the box does not hold the manager's value yet and is
    // not read.
    m_showAtStart = IsDlgButtonChecked(kSelectShowAtStart) == plat::ui::BST_CHECKED ? 1 : 0;
  }
  const int item = combo.GetCurSel();
  // Without a usable profile the wizard must go on to the pages for a new one, so Next is offered
  // and the details are emptied. With one, the wizard can finish here.
  if (m_choice != 0 || manager_ == nullptr || item < 0) {
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    m_description.clear();
    m_connection.clear();
    m_manufacturer.clear();
    m_model.clear();
    m_phone.clear();
    m_sim.clear();
    picture_->Clear();
  } else {
    SetButtons(PSWIZB_BACK | PSWIZB_FINISH);
    const int index = static_cast<int>(combo.GetItemData(item));
    m_description = manager_->GetProfileComment(index);
    m_connection = manager_->GetProfileString("DevName", index);
    m_manufacturer = manager_->GetProfileManufacturer(index);
    m_model = manager_->GetProfileModel(index);
    m_phone = manager_->GetPhoneText(index);
    m_sim = manager_->GetSIMText(index);
    picture_->Select(m_manufacturer, m_model);
  }
  (void)UpdateData(false);
  refreshed_ = true;
}

// Called on both ways off the page, so m_selected and the show-at-start box are current whether
// the user goes on to create a profile or finishes.
void CPageProfileSelect::TakeSelection() {
  (void)UpdateData(true);
  auto& combo = Item<plat::ui::ComboBox>(kSelectCombo);
  const int item = combo.GetCurSel();
  m_selected = item >= 0 ? static_cast<int>(combo.GetItemData(item)) : -1;
}

int CPageProfileSelect::OnWizardNext() {
  TakeSelection();
  return 0;
}

bool CPageProfileSelect::OnWizardFinish() {
  TakeSelection();
  return true;
}

// --- info ------------------------------------------------------------------------

CPageProfileInfo::CPageProfileInfo(CSyncManager* manager, MainFrameServices* frame)
    : CProfileWizardPage(plat::ui::UiTemplate<Ui::PageProfileInfo>(176), manager, frame) {}

void CPageProfileInfo::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, kInfoDescription, m_description);
  plat::ui::DDX_Text(dx, kInfoName, m_name);
  plat::ui::DDX_Text(dx, kInfoPhone, m_phone);
  plat::ui::DDX_Text(dx, kInfoSim, m_sim);
  // The tick box is exchanged only if the template has it; without it m_transferAfter keeps its 0.
  if (FindControl(kInfoTransfer) != nullptr) plat::ui::DDX_Check(dx, kInfoTransfer, m_transferAfter);
}

bool CPageProfileInfo::OnSetActive() {
  // The defaults are set on the first showing only; later showings would otherwise overwrite what
  // the user typed.
  if (!initialised_) {
    initialised_ = true;
    const int count = manager_ != nullptr ? std::max(manager_->GetNumberProfile(), 0) : 0;
    // The suggested name is numbered one above the profile count: with two profiles it gets 3.
    m_name = plat::Format(WizardText(kDefaultProfileName), count + 1);
    m_phone = WizardUserName();
    m_sim = m_phone;
    (void)UpdateData(false);
  }
  SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return true;
}

bool CPageProfileInfo::TakeAndCheck() {
  if (!UpdateData(true)) return false;
  // The name is cut before the checks, so the comparison sees the same text that the sheet later
  // takes.
  m_name = plat::CutAnsiBytes(m_name, kMaxProfileName);
  std::uint32_t refusal = 0;
  if (m_name.empty()) {
    refusal = kNameMissing;
  } else if (manager_ != nullptr) {
    // Compares with every profile of the manager, including those the selection page left out
    // because of their type.
    for (int i = 0; i < manager_->GetNumberProfile(); ++i) {
      if (plat::AnsiCompareNoCase(manager_->GetProfileName(i), m_name) == 0) refusal = kNameUsed;
    }
  }
  if (refusal == 0) return true;
  (void)MessageBoxRes(refusal, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
  GetDlgItem(kInfoName)->SetFocus();
  return false;
}

// Returning -1 keeps the wizard on this page, 0 lets it go on; for Finish the same check answers
// with false or true.
int CPageProfileInfo::OnWizardNext() { return TakeAndCheck() ? 0 : -1; }

bool CPageProfileInfo::OnWizardFinish() { return TakeAndCheck(); }

// --- create ----------------------------------------------------------------------

CPageProfileCreate::CPageProfileCreate(CSyncManager* manager, MainFrameServices* frame)
    : CProfileWizardPage(plat::ui::UiTemplate<Ui::PageProfileCreate>(177), manager, frame) {
  messageMap().OnCommand(kCreateDetect, [this] { OnRadio(); });
  // The second radio button directly follows the first, 1097 + 1 = 1098. That number is also an
  // edit field on the demonstration page, which is a separate template.
  messageMap().OnCommand(kCreateDetect + 1, [this] { OnRadio(); });
}

bool CPageProfileCreate::OnInitDialog() {
  CProfileWizardPage::OnInitDialog();
  return true;
}

void CPageProfileCreate::DoDataExchange(plat::ui::DataExchange& dx) { plat::ui::DDX_Radio(dx, kCreateDetect, m_choice); }

bool CPageProfileCreate::OnSetActive() {
  (void)UpdateData(false);
  UpdateButtons();
  return true;
}

void CPageProfileCreate::OnRadio() {
  m_choice = IsDlgButtonChecked(kCreateDetect) == plat::ui::BST_CHECKED ? 0 : 1;
  UpdateButtons();
}

// Detecting a real phone needs no more input, so the wizard can finish here; the demonstration
// phone still needs its memory sizes on the next page.
void CPageProfileCreate::UpdateButtons() {
  SetButtons(m_choice == 1 ? (PSWIZB_BACK | PSWIZB_NEXT) : (PSWIZB_BACK | PSWIZB_FINISH));
}

// --- virtual ---------------------------------------------------------------------

CPageProfileVirtual::CPageProfileVirtual(CSyncManager* manager, MainFrameServices* frame)
    : CProfileWizardPage(plat::ui::UiTemplate<Ui::PageProfileVirtual>(178), manager, frame) {}

bool CPageProfileVirtual::OnSetActive() {
  SetButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return true;
}

void CPageProfileVirtual::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, kVirtualPhoneMessages, m_phoneMessages);
  plat::ui::DDX_Text(dx, kVirtualSimMessages, m_simMessages);
  plat::ui::DDX_Text(dx, kVirtualPhonePhonebook, m_phonePhonebook);
  plat::ui::DDX_Text(dx, kVirtualSimPhonebook, m_simPhonebook);
}

}  // namespace dravinsel
