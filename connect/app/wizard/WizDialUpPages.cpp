// The parameters pages of a dial-up profile: GSM data (and CDMA) on page 6,
// packet data on page 7, with the working phone-book entry behind the
// advanced and DNS settings.
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <algorithm>
#include <cstring>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/dialogs/DnsProxyDlg.h"
#include "connect/app/edition/EditionTexts.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/wizard/InitCommandsDlg.h"
#include "connect/app/wizard/ProfileWizardRules.h"
#include "connect/app/wizard/WizProfile.h"
#include "connect/app/wizard/WizProfilePages.h"
#include "platform/core/SystemVersion.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Edit.h"
#include "platform/ui/UiTypes.h"
#include "ui_Wiz6Profile.h"
#include "ui_Wiz7Profile.h"

namespace nuvgprs {
namespace {

using plat::ui::PSWIZB_BACK;
using plat::ui::PSWIZB_DISABLEDFINISH;
using plat::ui::PSWIZB_FINISH;

// An empty access point name on Finish.
constexpr std::uint32_t kComCtl471 = (4u << 16) | 71u;

// Reads at most the array's size, so a number that fills the field without a terminator does not
// run past it. The "0" that PutEntryNumber writes is turned back into an empty text.
std::string EntryNumber(const RasEntryBuffer& buffer) {
  const char* number = buffer.entry.szLocalPhoneNumber;
  const std::string text(number, strnlen(number, sizeof buffer.entry.szLocalPhoneNumber));
  // An empty number is stored as "0".
  return text == "0" ? std::string() : text;
}

// Counterpart of EntryNumber. The field is zeroed first and at most its size minus one bytes are
// copied, so the text stays terminated and a longer number is cut without notice.
void PutEntryNumber(RasEntryBuffer& buffer, const std::string& number) {
  const std::string text = number.empty() ? std::string("0") : number;
  std::memset(buffer.entry.szLocalPhoneNumber, 0, sizeof buffer.entry.szLocalPhoneNumber);
  std::memcpy(buffer.entry.szLocalPhoneNumber, text.data(),
              std::min(text.size(), sizeof buffer.entry.szLocalPhoneNumber - 1));
}

DnsAddress FromRas(const plat::ras::RasIpAddr& a) { return {a.a, a.b, a.c, a.d}; }
plat::ras::RasIpAddr ToRas(const DnsAddress& a) { return {a[0], a[1], a[2], a[3]}; }

}  // namespace

// ---- shared by pages 6 and 7 ----

void CWizDialUpPage::ExchangeCredentials(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, kUser, m_strUser);
  plat::ui::DDX_Text(dx, kPassword, m_strPassword);
  plat::ui::DDX_Text(dx, kDomain, m_strDomain);
  if (dx.m_bSaveAndValidate) {
    m_bRequestInfo = IsDlgButtonChecked(kRequestInfo) == plat::ui::BST_CHECKED;
    m_bExport = IsDlgButtonChecked(kExport) == plat::ui::BST_CHECKED;
  } else {
    CheckDlgButton(kRequestInfo, m_bRequestInfo ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
    CheckDlgButton(kExport, m_bExport ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
  }
}

void CWizDialUpPage::OnMobile() {
  CInitCommandsDlg dialog(&Sheet());
  dialog.m_strCommands = m_strInitCommands;
  if (dialog.DoModal() == plat::ui::IDOK) m_strInitCommands = dialog.m_strCommands;
}

// Turns the entry's option bits into the m_adwSecurity slots, each 0 or 1 except slot 2, which
// holds the encryption type if it is 0 to 3. kFlags has a 0 at index 2 just to keep the other
// flags aligned with their slots. Slot 10 is written last and only on some systems; elsewhere it
// keeps its earlier value.
void CWizDialUpPage::CaptureSecurity(std::uint32_t options, std::uint32_t options2, std::uint32_t encryption) {
  constexpr std::uint32_t kFlags[] = {kRaseoCustom,         kRaseoRequireDataEncryption, 0,
                                      kRaseoRequireEAP,     kRaseoRequirePAP,            kRaseoRequireSPAP,
                                      kRaseoRequireCHAP,    kRaseoRequireMsCHAP,         kRaseoRequireMsCHAP2,
                                      kRaseoRequireW95MSCHAP};
  for (std::size_t i = 0; i < 10; ++i) {
    if (i == 2) {
      m_adwSecurity[2] = encryption <= 3 ? encryption : 0;
    } else {
      m_adwSecurity[i] = (options & kFlags[i]) != 0 ? 1 : 0;
    }
  }
  const plat::SystemVersion v = plat::SystemVersion::Current();
  // XP and every later version (6.0 included).
  if (v.ntPlatform && (v.major > 5 || (v.major == 5 && v.minor >= 1))) {
    // The sense is reversed: the option bit forbids multilink negotiation, while a 1 in slot 10
    // means it is not forbidden. Version 5.0 does not get here, 5.1 does.
    m_adwSecurity[10] = (options2 & kRaseo2DontNegotiateMultilink) == 0 ? 1 : 0;
  }
}

// Prepares the working phone-book entry, has it edited through EditRASConnection, then reads it
// again to pick up the changes. For the circuit page the number goes into the entry before the
// edit and comes back from it afterwards. The first step to fail ends the method with false and
// shows nothing here; telling the user is left to the caller.
bool CWizDialUpPage::EditWorkingEntry(bool circuitPage) {
  CWizProfile& sheet = Sheet();
  CNUVGPRSApp& app = sheet.App();
  const std::string& working = sheet.WorkingEntryName();
  if (!sheet.PrepareWorkingEntry()) return false;
  // The cast is unchecked, so circuitPage may be true only when this object is a CWiz6Profile.
  auto* circuit = circuitPage ? static_cast<CWiz6Profile*>(this) : nullptr;
  RasEntryBuffer buffer{};
  std::uint32_t size = 0;
  if (circuit != nullptr) {
    if (!app.GetRASConnection(working, buffer, &size)) return false;
    PutEntryNumber(buffer, circuit->m_strPhoneNumber);
    if (!app.SetASConnection(working, buffer, size)) return false;
  }
  if (!app.EditRASConnection(&sheet, working)) return false;
  // Cleared so that nothing from the read before the edit remains in fields the second read may
  // leave alone.
  buffer = RasEntryBuffer{};
  if (!app.GetRASConnection(working, buffer, &size)) return false;
  const plat::SystemVersion v = plat::SystemVersion::Current();
  // The entry structure grew with Windows versions. A field beyond the size reported for this
  // entry was not filled in, so 0 stands in for it.
  const std::uint32_t options2 = size >= plat::ras::kEntrySizeXp ? buffer.entry.dwfOptions2 : 0;
  const std::uint32_t encryption = size >= plat::ras::kEntrySize2000 ? buffer.entry.dwEncryptionType : 0;
  if (circuit != nullptr) {
    circuit->m_strPhoneNumber = EntryNumber(buffer);
    if (v.IsNt5OrLater()) CaptureSecurity(buffer.entry.dwfOptions, options2, encryption);
  } else if (v.ntPlatform && !(v.major == 4 && v.minor == 0)) {
    CaptureSecurity(buffer.entry.dwfOptions, options2, encryption);
  }
  return true;
}

// The dialog's two halves end up in different places: proxy address and port stay in the page's
// members, while the DNS addresses are written to the working entry as soon as the dialog is
// accepted. Cancel changes neither.
void CWizDialUpPage::OnDnsProxy() {
  CWizProfile& sheet = Sheet();
  CNUVGPRSApp& app = sheet.App();
  const std::string& working = sheet.WorkingEntryName();
  (void)UpdateData(true);
  RasEntryBuffer buffer{};
  std::uint32_t size = 0;
  if (!sheet.PrepareWorkingEntry() || !app.GetRASConnection(working, buffer, &size)) {
    sheet.ShowEntryFailed();
    return;
  }
  std::unique_ptr<CDnsProxyBase> dialog;
  // Versions are compared as one number with the major part in the upper 16 bits: 4.71 is 4 *
  // 65536 + 71 = 262215, so 4.70 at 262214 gets CDnsProxyEditDlg.
  if (app.GetComCtlVersion(false) >= kComCtl471) {
    dialog = std::make_unique<CDnsProxyDlg>(&sheet);
  } else {
    dialog = std::make_unique<CDnsProxyEditDlg>(&sheet);
  }
  dialog->m_primary = FromRas(buffer.entry.ipaddrDns);
  dialog->m_secondary = FromRas(buffer.entry.ipaddrDnsAlt);
  dialog->m_strProxyAddress = m_strProxyAddress;
  dialog->m_strProxyPort = m_nProxyPort != 0 ? std::to_string(m_nProxyPort) : std::string();
  if (dialog->DoModal() != plat::ui::IDOK) return;
  m_strProxyAddress = dialog->m_strProxyAddress;
  // Port 0 stands for no port in both directions: it was shown as an empty text above, and a text
  // that ProxyPortValue does not accept is kept as 0.
  m_nProxyPort = ProxyPortValue(dialog->m_strProxyPort).value_or(0);
  // The entry's own name servers count only while kSpecificNameServers is set. With both addresses
  // zero the flag is cleared and the old addresses stay in the buffer unused; one non-zero address
  // is enough to write both and set it.
  if (IsZeroAddress(dialog->m_primary) && IsZeroAddress(dialog->m_secondary)) {
    buffer.entry.dwfOptions &= ~CWizProfile::kSpecificNameServers;
  } else {
    buffer.entry.ipaddrDns = ToRas(dialog->m_primary);
    buffer.entry.ipaddrDnsAlt = ToRas(dialog->m_secondary);
    buffer.entry.dwfOptions |= CWizProfile::kSpecificNameServers;
  }
  if (!app.SetASConnection(working, buffer, size)) sheet.ShowEntryFailed();
}

// ---- page 6 ----

CWiz6Profile::CWiz6Profile() : CWizDialUpPage(plat::ui::UiTemplate<Ui::Wiz6Profile>(kTemplateId)) {
  m_adwSecurity = kNewSecurity;
  messageMap().OnControl(plat::ui::EN_CHANGE, kNumber, [this] { OnNumberChanged(); });
  messageMap().OnCommand(kMobile, [this] {
    (void)UpdateData(true);
    OnMobile();
  });
  messageMap().OnCommand(kDnsProxy, [this] { OnDnsProxy(); });
  messageMap().OnCommand(kAdvanced, [this] { OnAdvanced(); });
}

bool CWiz6Profile::OnInitDialog() {
  CWizDialUpPage::OnInitDialog();
  SetDlgItemText(kTitleLine, nuvedition::GetEditionTexts().Substitute(GetDlgItemText(kTitleLine)));
  return true;
}

void CWiz6Profile::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, kNumber, m_strPhoneNumber);
  ExchangeCredentials(dx);
  if (dx.m_bSaveAndValidate) {
    m_nCallType = IsDlgButtonChecked(kDigital) == plat::ui::BST_CHECKED ? 1 : 0;
  } else {
    CheckRadioButton(kAnalog, kDigital, m_nCallType == 1 ? kDigital : kAnalog);
  }
}

bool CWiz6Profile::OnSetActive() {
  CWizProfile& sheet = Sheet();
  CNUVGPRSApp& app = sheet.App();
  RasEntryBuffer buffer{};
  std::uint32_t size = 0;
  std::uint32_t code = 0;
  // The working entry wins, because it may hold edits made during this run; the entry under the
  // starting name is tried next. If neither can be read, m_strPhoneNumber keeps the value it had.
  const bool read = (app.RASEntryExists(sheet.WorkingEntryName(), &code) &&
                     app.GetRASConnection(sheet.WorkingEntryName(), buffer, &size)) ||
                    (!sheet.m_Page2.m_strStartName.empty() && app.RASEntryExists(sheet.m_Page2.m_strStartName, &code) &&
                     app.GetRASConnection(sheet.m_Page2.m_strStartName, buffer, &size));
  if (read) m_strPhoneNumber = EntryNumber(buffer);
  // Filling the edit raises EN_CHANGE; the flag makes OnNumberChanged return at once instead of
  // treating the fill as typing.
  filtering_ = true;
  (void)UpdateData(false);
  filtering_ = false;
  UpdateButtons();
  FocusFirst(kNumber);
  return true;
}

void CWiz6Profile::UpdateButtons() {
  SetButtons(PSWIZB_BACK | (m_strPhoneNumber.empty() ? PSWIZB_DISABLEDFINISH : PSWIZB_FINISH));
}

// Cleans the number at each change and rewrites the edit only if the cleaning altered it, with a
// beep. The caret moves back by the characters dropped before it: if the a in "12a3" is dropped
// with the caret at 3, it lands at 2.
void CWiz6Profile::OnNumberChanged() {
  if (filtering_) return;
  auto& edit = Item<plat::ui::Edit>(kNumber);
  int start = 0;
  int end = 0;
  edit.GetSel(start, end);
  const profilewizard::CleanedText cleaned =
      profilewizard::CleanPhoneNumber(GetDlgItemText(kNumber), static_cast<std::size_t>(std::max(0, start)));
  m_strPhoneNumber = cleaned.text;
  if (GetDlgItemText(kNumber) != m_strPhoneNumber) {
    filtering_ = true;
    SetDlgItemText(kNumber, m_strPhoneNumber);
    const int caret = std::max(0, start - static_cast<int>(cleaned.removedBeforeCaret));
    edit.SetSel(caret, caret);
    filtering_ = false;
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
  }
  UpdateButtons();
}

void CWiz6Profile::OnAdvanced() {
  (void)UpdateData(true);
  if (!EditWorkingEntry(true)) Sheet().ShowEntryFailed();
  filtering_ = true;
  (void)UpdateData(false);
  filtering_ = false;
  UpdateButtons();
}

// Returning false keeps the wizard open. The number is tested again although UpdateButtons
// disables Finish for an empty one, and its address goes to PlaceEntry; page 7, having no number,
// passes null.
bool CWiz6Profile::OnWizardFinish() {
  if (!UpdateData(true)) return false;
  if (m_strPhoneNumber.empty()) return false;
  if (!Sheet().PlaceEntry(&m_strPhoneNumber)) {
    Sheet().ShowEntryFailed();
    return false;
  }
  return true;
}

// ---- page 7 ----

// The access point box losing the focus (its edit or the box itself).
class CWiz7Profile::FocusWatch : public QObject {
 public:
  FocusWatch(QObject* parent, CWiz7Profile& page) : QObject(parent), page_(page) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) page_.OnApnLeft();
    return QObject::eventFilter(watched, event);
  }

 private:
  CWiz7Profile& page_;
};

CWiz7Profile::CWiz7Profile() : CWizDialUpPage(plat::ui::UiTemplate<Ui::Wiz7Profile>(kTemplateId)) {
  m_adwSecurity = kNewSecurity;
  messageMap().OnCommand(kMobile, [this] {
    (void)UpdateData(true);
    OnMobile();
  });
  messageMap().OnCommand(kDnsProxy, [this] { OnDnsProxy(); });
  messageMap().OnCommand(kAdvanced, [this] {
    (void)UpdateData(true);
    if (!EditWorkingEntry(false)) Sheet().ShowEntryFailed();
  });
  messageMap().OnCommand(kQos, [this] { OnQos(); });
  messageMap().OnCommand(kDelete, [this] { OnDelete(); });
}

CWiz7Profile::~CWiz7Profile() = default;

bool CWiz7Profile::OnInitDialog() {
  CWizDialUpPage::OnInitDialog();
  const nuvedition::CEditionTexts& texts = nuvedition::GetEditionTexts();
  SetDlgItemText(kTitleLine, texts.Substitute(GetDlgItemText(kTitleLine)));
  SetDlgItemText(kApnText, texts.Substitute(GetDlgItemText(kApnText)));
  const std::vector<std::string> stored = profilewizard::LoadApnList();
  m_astrAPNList.insert(m_astrAPNList.end(), stored.begin(), stored.end());
  if (auto* box = qobject_cast<QComboBox*>(FindControl(kApnBox))) {
    focusWatch_ = new FocusWatch(box, *this);
    // In an editable combo box the focus usually sits in the inner line edit, so both widgets are
    // watched. The box is the watcher's parent and deletes it.
    box->installEventFilter(focusWatch_);
    if (QLineEdit* edit = box->lineEdit()) {
      edit->installEventFilter(focusWatch_);
      edit->setMaxLength(static_cast<int>(profilewizard::kMaxApnChars));
      QObject::connect(edit, &QLineEdit::textEdited, edit, [this] { OnApnEdited(); });
    }
  }
  return true;
}

void CWiz7Profile::DoDataExchange(plat::ui::DataExchange& dx) {
  ExchangeCredentials(dx);
  auto* box = qobject_cast<QComboBox*>(FindControl(kApnBox));
  if (box == nullptr) return;
  if (dx.m_bSaveAndValidate) {
    m_strAPN = box->currentText().toStdString();
  } else {
    box->setEditText(QString::fromStdString(m_strAPN));
  }
}

void CWiz7Profile::FillApnBox() {
  auto* box = qobject_cast<QComboBox*>(FindControl(kApnBox));
  if (box == nullptr) return;
  box->clear();
  std::vector<std::string> sorted = m_astrAPNList;
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& name : sorted) box->addItem(QString::fromStdString(name));
}

bool CWiz7Profile::OnSetActive() {
  CWizProfile& sheet = Sheet();
  m_bShown = true;
  // Refilling the box can change its edit text, so this has to come before UpdateData puts
  // m_strAPN there.
  FillApnBox();
  // A sole stored name is offered as a preset for a new connection. Creation mode 2 is excluded
  // because there the values come from the copied profile.
  if (sheet.m_bNewConnection && m_astrAPNList.size() == 1 && sheet.m_nCreationMode != 2) m_strAPN = m_astrAPNList.front();
  (void)UpdateData(false);
  SetButtons(PSWIZB_BACK | PSWIZB_FINISH);
  FocusFirst(kApnBox);
  return true;
}

void CWiz7Profile::OnApnEdited() {
  auto* box = qobject_cast<QComboBox*>(FindControl(kApnBox));
  if (box == nullptr || box->lineEdit() == nullptr || filtering_) return;
  QLineEdit* edit = box->lineEdit();
  const std::string typed = edit->text().toStdString();
  const int caret = edit->cursorPosition();
  const profilewizard::CleanedText cleaned = profilewizard::CleanApn(typed, static_cast<std::size_t>(caret));
  if (cleaned.text == typed) return;
  filtering_ = true;
  edit->setText(QString::fromStdString(cleaned.text));
  edit->setCursorPosition(std::max(0, caret - static_cast<int>(cleaned.removedBeforeCaret)));
  filtering_ = false;
  plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
}

// Adds the typed name to the drop-down list when it is non-empty, valid and not yet there.
// MatchFixedString ignores case, so "Internet" is not added beside "internet". It touches the box
// alone; TakeApnList carries the change into m_astrAPNList.
void CWiz7Profile::OnApnLeft() {
  auto* box = qobject_cast<QComboBox*>(FindControl(kApnBox));
  if (box == nullptr) return;
  const QString typed = box->currentText();
  if (typed.isEmpty() || box->findText(typed, Qt::MatchFixedString) >= 0) return;
  if (!profilewizard::IsValidApn(typed.toStdString())) return;
  // In alphabetical order, the typed text kept in the edit.
  int at = 0;
  while (at < box->count() && box->itemText(at).toStdString() < typed.toStdString()) ++at;
  // The place is found by the same byte order FillApnBox sorts with, where capitals come first:
  // "Zeta" goes before "internet".
  box->insertItem(at, typed);
  box->setEditText(typed);
}

void CWiz7Profile::OnDelete() {
  auto* box = qobject_cast<QComboBox*>(FindControl(kApnBox));
  if (box == nullptr) return;
  // The item the typed name stands for, as the box finds it when a name is
  // added (whatever the case).
  const int at = box->findText(box->currentText(), Qt::MatchFixedString);
  if (at >= 0 && !box->currentText().isEmpty()) box->removeItem(at);
  box->setEditText(QString());
  m_strAPN.clear();
}

// The box is the working copy of the names while the page is in use; this makes m_astrAPNList
// match it, dropping names removed by OnDelete.
void CWiz7Profile::TakeApnList() {
  auto* box = qobject_cast<QComboBox*>(FindControl(kApnBox));
  if (box == nullptr) return;
  m_astrAPNList.clear();
  for (int i = 0; i < box->count(); ++i) {
    const std::string name = box->itemText(i).toStdString();
    if (!name.empty()) m_astrAPNList.push_back(name);
  }
}

void CWiz7Profile::SaveApnList() { (void)profilewizard::SaveApnList(m_astrAPNList); }

bool CWiz7Profile::OnKillActive() {
  // OnApnLeft goes first so that a valid name still being typed is in the box when the list is
  // taken.
  OnApnLeft();
  TakeApnList();
  return true;
}

bool CWiz7Profile::OnQueryCancel() {
  // Names added or deleted in the box reach m_astrAPNList even when the wizard is cancelled.
  TakeApnList();
  return true;
}

void CWiz7Profile::OnQos() {
  (void)UpdateData(true);
  m_QOSSheet.SetActivePage(0);
  (void)m_QOSSheet.DoModal();
}

bool CWiz7Profile::OnWizardFinish() {
  if (!UpdateData(true)) return false;
  // No access point is allowed: the network then gives its default one.
  if (!m_strAPN.empty() && !profilewizard::IsValidApn(m_strAPN)) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    FocusFirst(kApnBox);
    return false;
  }
  OnApnLeft();
  TakeApnList();
  if (!Sheet().PlaceEntry(nullptr)) {
    Sheet().ShowEntryFailed();
    return false;
  }
  return true;
}

}  // namespace nuvgprs
