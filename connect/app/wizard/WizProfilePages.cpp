// The first pages of the profile wizard: the type and how the profile is
// made, its description, and the modem driver's declaration and check.
#include "connect/app/wizard/WizProfilePages.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QWidget>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/edition/EditionTexts.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/wizard/ProfileWizardRules.h"
#include "connect/app/wizard/WizProfile.h"
#include "connect/device/wizard/ModemListDlg.h"
#include "platform/core/SystemVersion.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Edit.h"
#include "platform/ui/UiTypes.h"
#include "ui_Wiz1Profile.h"
#include "ui_Wiz2Profile.h"
#include "ui_Wiz3Profile.h"
#include "ui_Wiz4Profile.h"

namespace nuvgprs {
namespace {

using plat::ui::PSWIZB_BACK;
using plat::ui::PSWIZB_FINISH;
using plat::ui::PSWIZB_NEXT;

// Runs the wizard pages with template ids 139 to 142 and decides which page comes next. Each page
// keeps its values in its own fields and shares the run's state through the CWizProfile that
// Sheet() returns. OnWizardNext and OnWizardBack answer with the template id to go to, 0 for the
// following page or -1 to stay. Page 1 prepares the record and the proposed name before page 2
// shows them. Page 2 skips the driver pages when the modem check passes; otherwise page 3 installs
// and page 4 checks, returning to page 3 until the check succeeds.
constexpr std::uint32_t kNoFallback = 8000;
constexpr std::uint32_t kInstructionsText = 1040;
constexpr std::uint32_t kDriverMissing = 1041;
constexpr std::uint32_t kNt4Hint = 1520;
constexpr std::int32_t kComPortLine = 4;

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
// gives it on every way out of a scope, and copying is forbidden because a copy would restore
// twice.
class PageWaitCursor {
 public:
  PageWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~PageWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  PageWaitCursor(const PageWaitCursor&) = delete;
  PageWaitCursor& operator=(const PageWaitCursor&) = delete;
};

std::string Substituted(std::string_view text) { return nuvedition::GetEditionTexts().Substitute(text); }

}  // namespace

// ---- shared ----

CWizProfile& CWizProfilePage::Sheet() const { return *static_cast<CWizProfile*>(GetSheet()); }

// Installed on the page widget, so it sees key presses sent to the page or passed up by a child
// that ignored them. It holds a reference to the page object, which must outlive the widget that
// owns the filter.
class CWizProfilePage::EnterKeyWatch : public QObject {
 public:
  EnterKeyWatch(QObject* parent, CWizProfilePage& page) : QObject(parent), page_(page) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() != Qt::NoModifier) return false;
    // A multi-line field needs Enter for its own line breaks, so the press goes on unhandled.
    if (qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()) != nullptr) return false;
    if (page_.GetSheet() == nullptr) return false;
    page_.GetSheet()->PressDefault();
    // True ends the event here, so the same Enter is not handled a second time further up.
    return true;
  }

 private:
  CWizProfilePage& page_;
};

// Pages with their own OnInitDialog call this one first. It replaces the tokens in the template's
// title and keeps the result for Title() as well as in the widget.
bool CWizProfilePage::OnInitDialog() {
  PropertyPage::OnInitDialog();
  if (QWidget* page = widget()) {
    m_strTitle = Substituted(page->windowTitle().toStdString());
    page->setWindowTitle(QString::fromStdString(m_strTitle));
    // The page widget is the filter's parent, so Qt deletes the filter together with it.
    page->installEventFilter(new EnterKeyWatch(page, *this));
    // The page's own buttons never take Enter for themselves.
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
      // Qt turns autoDefault on for push buttons inside a QDialog, which lets a focused button
      // become the default one. Both flags are cleared so that Enter reaches the sheet.
      button->setAutoDefault(false);
      button->setDefault(false);
    }
  }
  return true;
}

void CWizProfilePage::SetButtons(unsigned flags) {
  if (GetSheet() != nullptr) GetSheet()->SetWizardButtons(flags);
}

void CWizProfilePage::FocusFirst(int id) {
  if (QWidget* control = FindControl(id); control != nullptr && control->isEnabled()) control->setFocus();
}

// ---- page 1 ----

CWiz1Profile::CWiz1Profile() : CWizProfilePage(plat::ui::UiTemplate<Ui::Wiz1Profile>(kTemplateId)) {
  for (const int id : {kUsePredefined, kCreateNew, kCopyPredefined}) {
    messageMap().OnCommand(id, [this, id] { OnCreationChoice(id); });
  }
  // The type buttons share one handler because it only notes that a click happened; ReadType looks
  // up later which one is checked. CDMA has no handler here, as OnInitDialog hides its button.
  for (const int id : {kTypePacket, kTypeGsm, kTypeWlan}) messageMap().OnCommand(id, [this] { OnTypeClicked(); });
}

bool CWiz1Profile::OnInitDialog() {
  CWizProfilePage::OnInitDialog();
  CheckRadioButton(kUsePredefined, kCopyPredefined, kUsePredefined);
  EnableTypes(false);
  ShowWindowOf(kTypeCdma, false);
  const bool wifi = Sheet().App().GetWiFiOption();
  CheckRadioButton(kTypePacket, kTypeCdma, kTypePacket);
  ShowWindowOf(kTypeWlan, wifi);
  // The hidden rows close up and the page gets shorter by as much.
  QWidget& cdma = Control(kTypeCdma);
  QWidget& wlan = Control(kTypeWlan);
  QWidget& copy = Control(kCopyPredefined);
  // The row distance must be read before the wireless button moves. With CDMA at 100, wireless at
  // 120 and the copy button at 150, the shift is 20: with the wireless option the copy button goes
  // to 130, without it two rows are gone and it goes to 110.
  const int shift = wlan.y() - cdma.y();
  if (wifi) wlan.move(wlan.x(), cdma.y());
  copy.move(copy.x(), copy.y() - (wifi ? shift : 2 * shift));
  for (const int id : {kTypePacket, kTypeGsm, kTypeCdma}) {
    SetDlgItemText(id, Substituted(GetDlgItemText(id)));
  }
  return true;
}

void CWiz1Profile::ShowWindowOf(int id, bool show) {
  if (QWidget* control = FindControl(id)) control->setVisible(show);
}

void CWiz1Profile::EnableTypes(bool enable) {
  for (const int id : {kSelectLabel, kTypePacket, kTypeGsm, kTypeCdma, kTypeWlan}) {
    if (QWidget* control = FindControl(id)) control->setEnabled(enable);
  }
}

bool CWiz1Profile::OnSetActive() {
  SetButtons(PSWIZB_NEXT);
  const int checked = GetCheckedRadioButton(kUsePredefined, kCopyPredefined);
  FocusFirst(checked != 0 ? checked : kUsePredefined);
  return true;
}

// Page 2 reads this mode to find its way back: 1 leads to this page, 0 and 2 to the operator page.
// OnWizardNext sets it again from the buttons, so it is right even if nothing was clicked.
void CWiz1Profile::OnCreationChoice(int id) {
  Sheet().m_nCreationMode = id == kUsePredefined ? 0 : (id == kCreateNew ? 1 : 2);
  EnableTypes(id == kCreateNew);
}

// Set by a click on packet, GSM or wireless, even on the one already chosen. The next OnWizardNext
// for a new profile uses it up and proposes a fresh name.
void CWiz1Profile::OnTypeClicked() { m_bTypeChanged = true; }

// The button ids are not in the order of the type numbers: wireless is 1007 but type 3, CDMA is
// 1008 but type 2. Packet data, or no button checked, gives 0.
void CWiz1Profile::ReadType() {
  const int checked = GetCheckedRadioButton(kTypePacket, kTypeCdma);
  switch (checked) {
    case kTypeGsm: m_nType = 1; break;
    case kTypeCdma: m_nType = 2; break;
    case kTypeWlan: m_nType = 3; break;
    default: m_nType = 0; break;
  }
}

int CWiz1Profile::OnWizardNext() {
  CWizProfile& sheet = Sheet();
  if (IsDlgButtonChecked(kUsePredefined) == plat::ui::BST_CHECKED) {
    sheet.m_nCreationMode = 0;
    return CWiz8Profile::kTemplateId;
  }
  if (IsDlgButtonChecked(kCopyPredefined) == plat::ui::BST_CHECKED) {
    sheet.m_nCreationMode = 2;
    return CWiz8Profile::kTemplateId;
  }
  sheet.m_nCreationMode = 1;
  // The flag and the type are held in locals, so nothing that LoadNewRecord writes to the pages
  // can change the decisions below.
  const bool typeChanged = m_bTypeChanged;
  ReadType();
  const std::int32_t type = m_nType;
  sheet.LoadNewRecord();
  // The wireless defaults come after LoadNewRecord, so they are what page 9 starts with whatever
  // that call put there. Only the other types need the phone-book entry cleared.
  if (type == kProfileWlan) {
    CWiz9Profile& wlan = sheet.m_Page9;
    wlan.m_bWEP = false;
    wlan.m_bExport = false;
    wlan.m_byChannel = 1;
    wlan.m_strLinkSpeed = plat::Format("%lu", 0UL);
    wlan.m_strShownSpeed = wlan.m_strLinkSpeed;
  } else {
    // The scratch entry of an earlier pass carries nothing into the new one.
    std::uint32_t code = 0;
    if (sheet.App().RASEntryExists(sheet.WorkingEntryName(), &code)) {
      (void)sheet.App().DeleteRASConnection(sheet.WorkingEntryName());
    }
  }
  // Going back and coming again without touching the type keeps the name the user typed. An empty
  // name or a click on a type replaces it with a new proposal, chosen with the existing profile
  // names at hand.
  if (sheet.m_Page2.m_strName.empty() || typeChanged) {
    sheet.m_Page2.m_strName = profilewizard::ProposeProfileName(static_cast<std::uint32_t>(type), sheet.ProfileNames());
  }
  m_bTypeChanged = false;
  // The starting name of a new profile is the proposed one.
  sheet.m_Page2.m_strStartName = sheet.m_Page2.m_strName;
  // Keeps page 2's OnSetActive from taking the starting name a second time when it is first shown.
  sheet.m_Page2.m_bStartNameTaken = true;
  return 0;
}

// ---- page 2 ----

CWiz2Profile::CWiz2Profile() : CWizProfilePage(plat::ui::UiTemplate<Ui::Wiz2Profile>(kTemplateId)) {
  messageMap().OnControl(plat::ui::EN_CHANGE, kName, [this] { OnNameChanged(); });
  messageMap().OnControl(plat::ui::EN_CHANGE, kComment, [this] {
    if (filtering_) return;
    auto* edit = qobject_cast<QPlainTextEdit*>(FindControl(kComment));
    if (edit == nullptr) return;
    const QString text = edit->toPlainText();
    // The limit counts bytes of the local 8-bit encoding, not characters: 251 bytes pass, 252 are
    // cut.
    if (text.toLocal8Bit().size() <= static_cast<qsizetype>(kMaxComment)) return;
    // setPlainText raises the change notification again; the flag makes that nested call return at
    // once.
    filtering_ = true;
    edit->setPlainText(QString::fromLocal8Bit(text.toLocal8Bit().left(static_cast<qsizetype>(kMaxComment))));
    // setPlainText puts the cursor at the start, so typing would otherwise go on in front of the
    // text.
    edit->moveCursor(QTextCursor::End);
    filtering_ = false;
  });
}

bool CWiz2Profile::OnInitDialog() {
  CWizProfilePage::OnInitDialog();
  SetDlgItemText(kFallbackText, Substituted(GetDlgItemText(kFallbackText)));
  return true;
}

void CWiz2Profile::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, kName, m_strName);
  plat::ui::DDX_Text(dx, kComment, m_strComment);
}

void CWiz2Profile::ReadControls() {
  m_strName = GetDlgItemText(kName);
  m_strComment = std::string(plat::CutAnsiBytes(GetDlgItemText(kComment), kMaxComment));
}

// Writes the fields into the controls without waking the change handlers. The flag's old value is
// put back rather than cleared, so a call made while filtering leaves filtering on. Equal texts
// are not written, which spares the cursor.
void CWiz2Profile::WriteControls() {
  const bool was = filtering_;
  filtering_ = true;
  if (GetDlgItemText(kName) != m_strName) SetDlgItemText(kName, m_strName);
  if (GetDlgItemText(kComment) != m_strComment) SetDlgItemText(kComment, m_strComment);
  filtering_ = was;
}

void CWiz2Profile::OnNameChanged() {
  if (filtering_) return;
  auto& edit = Item<plat::ui::Edit>(kName);
  int start = 0;
  int end = 0;
  edit.GetSel(start, end);
  const profilewizard::CleanedText cleaned =
      profilewizard::CleanProfileName(GetDlgItemText(kName), static_cast<std::size_t>(std::max(0, start)));
  m_strName = cleaned.text;
  if (GetDlgItemText(kName) != m_strName) {
    filtering_ = true;
    SetDlgItemText(kName, m_strName);
    // Characters removed in front of the caret pull it back. For "ab:c" with the caret at 3 the
    // colon goes, one removal is counted and the caret lands at 2, still before the "c".
    const int caret = std::max(0, start - static_cast<int>(cleaned.removedBeforeCaret));
    edit.SetSel(caret, caret);
    filtering_ = false;
    // A character the name cannot hold is refused audibly, not dropped unseen.
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
  }
  unsigned flags = m_strName.empty() ? 0 : PSWIZB_NEXT;
  if (!Sheet().m_bEditing) flags |= PSWIZB_BACK;
  SetButtons(flags);
}

bool CWiz2Profile::OnSetActive() {
  CWizProfile& sheet = Sheet();
  if (!m_bStartNameTaken) {
    m_strStartName = m_strName;
    m_bStartNameTaken = true;
  }
  // The order matters: OnNameChanged copies the control's text into m_strName, so the stored name
  // must be in the control first or an old text would replace it. The call is needed because
  // WriteControls silences the handler, and it also sets the buttons.
  WriteControls();
  OnNameChanged();
  auto& list = Item<plat::ui::ComboBox>(kFallback);
  list.ResetContent();
  const std::uint32_t type = sheet.Type();
  const bool fallback = type == kProfileGprs || type == kProfileWlan;
  for (const int id : {kFallbackGroup, kFallbackText, kFallback}) {
    if (QWidget* control = FindControl(id)) control->setVisible(fallback);
  }
  if (fallback) {
    list.AddString(LoadAppText(kNoFallback));
    CNUVGPRSApp& app = sheet.App();
    for (int i = 0; i < app.GetProfileCount(); ++i) {
      const CONNPROFILE& p = app.GetProfile(i);
      // A fallback has to be of another type than this profile: packet data is offered GSM data
      // profiles, wireless LAN is offered both kinds. The excluded index keeps an edited profile
      // out of its own list.
      if ((p.dwType == kProfileGprs || p.dwType == kProfileGsmData) && p.dwType != type && i != sheet.m_nExcludeIndex) {
        list.AddString(ProfileText(p.szName));
      }
    }
    // Row 0 is the "no fallback" text. It stays chosen when no fallback is stored or the stored
    // name is no longer listed.
    int chosen = 0;
    for (int i = 1; i < list.GetCount() && !m_strFallback.empty(); ++i) {
      if (list.GetLBText(i) == m_strFallback) chosen = i;
    }
    (void)list.SetCurSel(chosen);
  }
  if (!sheet.m_bNewConnection) SetButtons(m_strName.empty() ? 0 : PSWIZB_NEXT);
  FocusFirst(kName);
  return true;
}

int CWiz2Profile::OnWizardBack() { return Sheet().m_nCreationMode == 1 ? CWiz1Profile::kTemplateId : CWiz8Profile::kTemplateId; }

int CWiz2Profile::OnWizardNext() {
  CWizProfile& sheet = Sheet();
  const PageWaitCursor wait;
  auto& list = Item<plat::ui::ComboBox>(kFallback);
  const int chosen = list.GetCurSel();
  // Row 0 and a hidden list both store an empty name. This happens before the name is checked, so
  // the choice is kept even if the page stays.
  m_strFallback = chosen > 0 && FindControl(kFallback)->isVisible() ? list.GetLBText(chosen) : std::string();
  const std::string typed = GetDlgItemText(kName);
  if (typed.empty()) return -1;
  if (sheet.NameTaken(typed)) {
    // Focused first too: the window gives the focus back where it was when the box closes.
    GetDlgItem(kName)->SetFocus();
    (void)MessageBoxStr(this, LoadAppText(CWizProfile::kMessageDuplicateName), plat::ui::MB_ICONEXCLAMATION);
    GetDlgItem(kName)->SetFocus();
    return -1;
  }
  ReadControls();
  const std::uint32_t type = sheet.Type();
  if (type == kProfileWlan) return CWiz9Profile::kTemplateId;
  // Wireless profiles have already left without a modem check. A modem that passes leads straight
  // to the parameters page; otherwise the driver pages come in between.
  if (sheet.App().CheckWindowsModem(type)) return CWizProfile::ParametersPage(type);
  return CWiz3Profile::kTemplateId;
}

// ---- page 3 ----

CWiz3Profile::CWiz3Profile() : CWizProfilePage(plat::ui::UiTemplate<Ui::Wiz3Profile>(kTemplateId)) {}

// Page 4 shows this text too. A line of type 4 on port 3 gives "COM3"; other line types give a
// bare "COM".
std::string CWiz3Profile::Instructions() const {
  CNUVGPRSApp& app = Sheet().App();
  const CNUVLine& line = app.GetLine();
  const std::string port = line.devType() == kComPortLine ? plat::Format("COM%u", line.GetPort()) : std::string("COM");
  return plat::Format(LoadAppText(kInstructionsText), app.GetModemName(Sheet().Type()), port);
}

bool CWiz3Profile::OnSetActive() {
  SetDlgItemText(kTitleLine, LoadAppText(kDriverMissing));
  SetDlgItemText(kInstructions, Instructions());
  SetDlgItemText(kInstallText, m_strInstallText);
  SetButtons(PSWIZB_NEXT | (Sheet().m_bDriverOnly ? 0U : PSWIZB_BACK));
  return true;
}

int CWiz3Profile::OnWizardBack() { return CWiz2Profile::kTemplateId; }

int CWiz3Profile::OnWizardNext() {
  CWizProfile& sheet = Sheet();
  {
    // The inner block ends before the modem list opens, so the user does not get a wait cursor
    // over that dialog. The installer's result is ignored here; page 4's check decides.
    const PageWaitCursor wait;
    (void)sheet.App().InstallModemDriver(&m_strInstallText);
  }
  SetDlgItemText(kInstallText, m_strInstallText);
  // The modems this machine declares, as the system's modem panel lists them.
  CModemListDlg modems(&sheet);
  (void)modems.DoModal();
  if (sheet.App().IsWinNT4()) (void)MessageBoxStr(this, LoadAppText(kNt4Hint), plat::ui::MB_ICONINFORMATION);
  return 0;
}

// ---- page 4 ----

CWiz4Profile::CWiz4Profile() : CWizProfilePage(plat::ui::UiTemplate<Ui::Wiz4Profile>(kTemplateId)) {}

bool CWiz4Profile::OnSetActive() {
  CWizProfile& sheet = Sheet();
  SetDlgItemText(CWiz3Profile::kInstructions, sheet.m_Page3.Instructions());
  SetDlgItemText(CWiz3Profile::kInstallText, sheet.m_Page3.m_strInstallText);
  SetButtons(PSWIZB_BACK | (sheet.m_bDriverOnly ? PSWIZB_FINISH : PSWIZB_NEXT));
  return true;
}

// A failed check sends the user back to page 3, so the parameters page cannot be reached from here
// without a modem that passes.
int CWiz4Profile::OnWizardNext() {
  CWizProfile& sheet = Sheet();
  if (sheet.App().CheckWindowsModem(sheet.Type())) return CWizProfile::ParametersPage(sheet.Type());
  (void)MessageBoxStr(this, LoadAppText(CWizProfile::kMessageNoModem), plat::ui::MB_ICONEXCLAMATION);
  return CWiz3Profile::kTemplateId;
}

bool CWiz4Profile::OnWizardFinish() {
  CWizProfile& sheet = Sheet();
  if (sheet.App().CheckWindowsModem(sheet.Type())) return true;
  (void)MessageBoxStr(this, LoadAppText(CWizProfile::kMessageNoModem), plat::ui::MB_ICONEXCLAMATION);
  // Finish can only answer yes or no, so the change to page 3 is made by hand, and false then
  // keeps the wizard open.
  sheet.SetActivePage(sheet.GetPageIndex(&sheet.m_Page3));
  return false;
}

}  // namespace nuvgprs
