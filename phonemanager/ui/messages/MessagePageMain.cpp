/*
 * Runs the composer page where the text, the recipients and the choice of send, save and store are
 * entered. The sheet owns the recipients and the message record; the list control is a view
 * rebuilt from the sheet. Each edit goes through Recount, which refreshes the counts and then the
 * buttons, while changes to recipients or check boxes go straight to UpdateSendButton. OnApply
 * adds a recipient still being typed, counts again and fills in the record, or returns false to
 * keep the sheet open. Controls hold UTF-8 and the members and records ANSI, so text is converted
 * at each crossing.
 */
#include "phonemanager/ui/messages/MessagePageMain.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/ui/messages/ButtonIcon.h"
#include "phonemanager/ui/messages/MessageSendProp.h"
#include "platform/text/Conversion.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ReportList.h"
#include "ui_MessagePageMain.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

constexpr int kMainText = 1012;
constexpr int kMainTitle = 1007;
constexpr int kMainTitleLabel = 1008;
constexpr int kMainParts = 1134;
constexpr int kMainChars = 1014;
constexpr int kMainTyping = 1025;
constexpr int kMainRecipients = 1054;
constexpr int kMainAdd = 1017;
constexpr int kMainAddressBook = 1009;
constexpr int kMainDelete = 1130;
constexpr int kMainClass = 1160;
constexpr int kMainSend = 1159;
constexpr int kMainSave = 1016;
constexpr int kMainStore = 1022;
constexpr int kMainField = 1015;

constexpr char kNoRecipientText[] =
    "You have not specified a recipient. \nYou must either enter at least one recipient or not check the option "
    "'Send the message to the recipient(s)'.";

}  // namespace

// Enter in the recipient field: adds what was typed, or presses the
// sheet's OK when the field is empty.
class CMessagePageMain::RecipientFieldKeys : public QObject {
 public:
  // The field becomes the filter's QObject parent and deletes it, so the page's pointer to the
  // filter owns nothing.
  RecipientFieldKeys(CMessagePageMain& page, QWidget& field) : QObject(&field), page_(page) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    if (page_.GetDlgItemText(kMainTyping).empty()) {
      // Only as a click would: a disabled OK (a phone that cannot take the
      // message) is not pressed by the keyboard either.
      PropertySheet* sheet = page_.GetSheet();
      QWidget* ok = sheet != nullptr ? sheet->FindControl(IDOK) : nullptr;
      if (ok != nullptr && ok->isEnabled()) sheet->ReportCommand(IDOK, BN_CLICKED);
    } else {
      (void)page_.AddTypedRecipient();
    }
    // Reporting the key as handled keeps Enter from also reaching the field.
    return true;
  }

 private:
  CMessagePageMain& page_;
};

CMessagePageMain::CMessagePageMain(CMessageSendProp& sheet)
    : CMessagePageMain(sheet, UiTemplate<Ui::MessagePageMain>(191), true) {}

CMessagePageMain::CMessagePageMain(CMessageSendProp& sheet, DialogTemplate dialogTemplate, bool hasTitle)
    : PropertyPage(std::move(dialogTemplate)), sheet_(sheet), hasTitle_(hasTitle) {
  messageMap().OnControl(EN_CHANGE, kMainText, [this] { Recount(); });
  // A page made without a title gets no handler for title edits.
  if (hasTitle_) {
    messageMap().OnControl(EN_CHANGE, kMainTitle, [this] {
      m_title = plat::Utf8ToAnsi(GetDlgItemText(kMainTitle));
      // The header goes into the record before Recount, which passes that record to the counting.
      sheet_.message().SetSubdivisionHeader(m_title);
      Recount();
    });
  }
  // Typed text already counts as a recipient, so each keystroke can change what the buttons allow.
  messageMap().OnControl(EN_CHANGE, kMainTyping, [this] { UpdateSendButton(); });
  messageMap().OnCommand(kMainAdd, [this] { (void)AddTypedRecipient(); });
  messageMap().OnCommand(kMainAddressBook, [this] { OnAddressBook(); });
  messageMap().OnCommand(kMainDelete, [this] { OnDeleteRecipients(); });
  messageMap().OnCommand(kMainSend, [this] { UpdateSendButton(); });
  messageMap().OnCommand(kMainSave, [this] { UpdateSendButton(); });
  messageMap().OnCommand(kMainStore, [this] { UpdateSendButton(); });
  messageMap().OnCommand(kMainField, [this] { OnInsertField(); });
}

CMessagePageMain::~CMessagePageMain() = default;

bool CMessagePageMain::OnInitDialog() {
  PropertyPage::OnInitDialog();
  // The editor has to be attached to its control before the text can be put into it.
  editor_.Attach(&Control(kMainText));
  editor_.SetOwnerPage(this);
  editor_.SetWindowText(plat::AnsiToUtf8(m_text));
  if (hasTitle_) SetDlgItemText(kMainTitle, plat::AnsiToUtf8(m_title));
  (void)Item<ComboBox>(kMainClass).SetCurSel(std::clamp(m_class, 0, 4));
  // The three choices start from the page's members; the last two flags of the structure start
  // cleared.
  disposition_ = {m_send, m_save, m_store, false, false};
  WriteDisposition();
  fieldKeys_ = new RecipientFieldKeys(*this, Control(kMainTyping));
  Control(kMainTyping).installEventFilter(fieldKeys_);
  return true;
}

bool CMessagePageMain::OnSetActive() {
  // Without a document the page refuses to become active.
  if (sheet_.document() == nullptr) return false;
  auto& list = Item<ReportList>(kMainRecipients);
  // Columns and storage room are set up on the first activation; later ones keep them.
  if (firstActivation_) {
    firstActivation_ = false;
    const auto& query = sheet_.services().hasFreeSmsSlot;
    // Room in either memory is enough, and without a query the phone is taken to have room.
    phoneCanStore_ = !query || query(storage::kSim) || query(storage::kPhone);
    const int half = std::max(0, list.GetClientRect().Width() / 2);
    // The number column takes half the list, at most 130 pixels: a width of 400 gives 130 and 270,
    // a width of 200 gives 100 and 100.
    const int number = half > 130 ? 130 : half;
    (void)list.InsertColumn(0, "Number", LVCFMT_LEFT, number);
    (void)list.InsertColumn(1, "Phonebook entry", LVCFMT_LEFT, std::max(0, list.GetClientRect().Width() - number));
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    FillRecipients();
  }
  (void)SetButtonIcon(*GetDlgItem(kMainField), InsertionFieldIconForDisplay());
  // Counting again on each activation picks up a subdivision changed on the settings page in the
  // meantime.
  Recount();
  return true;
}

// Rebuilds the rows in the sheet's order, so a row number is also a recipient index, which
// OnDeleteRecipients relies on. The entry to select is matched by address and has to be the
// sheet's own object, not a copy; null selects nothing.
void CMessagePageMain::FillRecipients(const CContactNumber* select) {
  auto& list = Item<ReportList>(kMainRecipients);
  (void)list.DeleteAllItems();
  for (int i = 0; i < sheet_.GetRecipientCount(); ++i) {
    const CContactNumber* entry = sheet_.GetRecipient(i);
    const int row = list.InsertItem(i, plat::AnsiToUtf8(entry->GetNumber()));
    (void)list.SetItemText(row, 1, plat::AnsiToUtf8(entry->GetName()));
    if (entry == select) {
      (void)list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      (void)list.EnsureVisible(row);
    }
  }
  UpdateSendButton();
}

void CMessagePageMain::AddRecipientCopy(const CContactNumber& entry) {
  // The sheet takes ownership of the copy, and the entry is fetched back by index because
  // FillRecipients compares addresses.
  const int index = sheet_.AddRecipient(std::make_unique<CContactNumber>(entry));
  FillRecipients(sheet_.GetRecipient(index));
}

// Tries the typed text as an address-book name first and as a number second. True means the text
// was used up and the field cleared, also when the recipient was already listed and just gets
// selected. An empty field opens the address book and gives false.
bool CMessagePageMain::AddTypedRecipient() {
  const std::string typed = plat::Utf8ToAnsi(GetDlgItemText(kMainTyping));
  if (typed.empty()) {
    OnAddressBook();
    return false;
  }
  CGSMSyncDoc* document = sheet_.document();
  const auto done = [this] {
    SetDlgItemText(kMainTyping, "");
    GetDlgItem(kMainTyping)->SetFocus();
    return true;
  };
  if (const CContactNumber* named = document != nullptr ? document->FindEntryByName(typed) : nullptr) {
    if (const CContactNumber* listed = sheet_.FindRecipient(named->GetNumber())) FillRecipients(listed);
    else AddRecipientCopy(*named);
    return done();
  }
  std::string number = typed;
  // The number is cleaned in place, so the searches below work on the cleaned form while the typed
  // original stays available for the field.
  if (!CleanDialString(number)) {
    MessageBeep(kSimpleBeep);
    // Refused text stays in the field for correction, cut at the first line break: "abc", a line
    // break and "def" leave "abc".
    const std::size_t end = typed.find_first_of("\r\n");
    if (end != std::string::npos) SetDlgItemText(kMainTyping, plat::AnsiToUtf8(typed.substr(0, end)));
    return false;
  }
  if (const CContactNumber* listed = sheet_.FindRecipient(number)) {
    FillRecipients(listed);
    return done();
  }
  // A number known to the address book brings its whole entry along, so the list can show the
  // name; otherwise an entry without a name is made.
  if (const CContactNumber* known = document != nullptr ? document->FindNumber(number) : nullptr) {
    AddRecipientCopy(*known);
  } else {
    AddRecipientCopy(CContactNumber("", number, storage::kComputer, -1, numtype::kMobile));
  }
  return done();
}

// The chooser leaves its result as selection marks on the document's entries, which are collected
// here. When it is cancelled, the recipients stay as they were.
void CMessagePageMain::OnAddressBook() {
  CGSMSyncDoc* document = sheet_.document();
  const auto& choose = sheet_.services().chooseCorrespondents;
  if (document == nullptr || !choose || !choose(*document)) return;
  const CContactNumber* last = nullptr;
  for (const auto& contact : document->contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      const CContactNumber& entry = contact->GetNumber(i);
      // The search runs against the growing recipient list, so a number marked under two contacts
      // is added once.
      if (!entry.IsSelected() || entry.GetNumber().empty() || sheet_.FindRecipient(entry.GetNumber()) != nullptr) {
        continue;
      }
      last = sheet_.GetRecipient(sheet_.AddRecipient(std::make_unique<CContactNumber>(entry)));
    }
  }
  // The last entry added is selected; with none added the pointer is null and no row is.
  FillRecipients(last);
}

void CMessagePageMain::OnDeleteRecipients() {
  auto& list = Item<ReportList>(kMainRecipients);
  // The entries are collected before any is removed, because a removal shifts the later indices:
  // with rows 1 and 2 chosen, removing 1 first would make row 2 stand for another recipient.
  std::vector<const CContactNumber*> chosen;
  for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED)) {
    chosen.push_back(sheet_.GetRecipient(row));
  }
  for (const CContactNumber* entry : chosen) (void)sheet_.RemoveRecipient(entry);
  FillRecipients();
}

Edit* CMessagePageMain::InsertionTarget(bool) { return &editor_; }

bool CMessagePageMain::ChooseInsertionField(std::string& text, int& kind) {
  const auto& choose = sheet_.services().chooseInsertionField;
  if (!choose) return false;
  // The first recipient's number is offered to the chooser, or an empty string when there is no
  // recipient. The text is written only after a choice was made.
  const CContactNumber* first = sheet_.GetRecipient(0);
  std::string chosen;
  if (!choose(first != nullptr ? first->GetNumber() : std::string(), chosen, kind)) return false;
  text = plat::AnsiToUtf8(chosen);
  return true;
}

void CMessagePageMain::OnInsertField() {
  (void)InsertChosenField(editor_, [this](std::string& text, int& kind) { return ChooseInsertionField(text, kind); });
}

// Takes the editor's text, has it counted against the settings page's current subdivision and
// spreads the result: the mode and the standardised option go to the settings page, the rest to
// this page's controls.
void CMessagePageMain::Recount() {
  // Without a window there are no controls to read or update.
  if (widget() == nullptr) return;
  m_text = plat::Utf8ToAnsi(editor_.GetWindowText());
  CMessagePageSettings& settings = sheet_.settingsPage();
  ComposerSubdivision subdivision = settings.CurrentSubdivision();
  counts_ = RecountComposerText(sheet_.message(), m_text, subdivision);
  if (counts_.modeSwitched) settings.ShowMode(subdivision.mode);
  settings.EnableStandardised(counts_.standardisedEnabled);
  // The tick is cleared before the box is disabled, since UpdateSendButton below reads the boxes
  // and would otherwise take over a choice that is no longer available.
  if (!counts_.storeEnabled) CheckDlgButton(kMainStore, 0);
  GetDlgItem(kMainStore)->EnableWindow(counts_.storeEnabled);
  UpdateCounters();
  UpdateSendButton();
}

void CMessagePageMain::UpdateCounters() {
  SetDlgItemText(kMainParts, counts_.partText);
  SetDlgItemText(kMainChars, counts_.charText);
  for (int id : {kMainTitle, kMainTitleLabel}) GetDlgItem(id)->ShowWindow(counts_.titleVisible ? SW_SHOW : SW_HIDE);
  // Repainting lets OnCtlColorStatic choose the counter's colour again from the new counts.
  Invalidate();
}

std::optional<StaticColors> CMessagePageMain::OnCtlColorStatic(int controlId) {
  // The counter turns red under the same excess condition that RefusesExcess tests; other controls
  // keep their default colours.
  if (controlId != kMainChars || !counts_.excess || counts_.concatenated) return std::nullopt;
  return StaticColors{RGB(255, 0, 0), false};
}

bool CMessagePageMain::HasRecipients() {
  // Unchecked text in the field is enough here; whether it names a recipient is settled when it is
  // added.
  return sheet_.GetRecipientCount() > 0 || !GetDlgItemText(kMainTyping).empty();
}

void CMessagePageMain::ReadDisposition() {
  disposition_.send = IsDlgButtonChecked(kMainSend) != 0;
  disposition_.save = IsDlgButtonChecked(kMainSave) != 0;
  disposition_.store = IsDlgButtonChecked(kMainStore) != 0;
}

void CMessagePageMain::WriteDisposition() {
  CheckDlgButton(kMainSend, disposition_.send ? 1 : 0);
  CheckDlgButton(kMainSave, disposition_.save ? 1 : 0);
  CheckDlgButton(kMainStore, disposition_.store ? 1 : 0);
}

bool CMessagePageMain::RefusesExcess() const {
  // Text that is too long blocks sending and storing, but not a message for which just saving is
  // ticked.
  return counts_.excess && !counts_.concatenated && (disposition_.send || disposition_.store);
}

// Reads the boxes, passes them through the disposition rules and writes the outcome back, so the
// boxes and disposition_ agree afterwards. The order matters: writing first would overwrite the
// user's click with the previous state.
void CMessagePageMain::UpdateSendButton() {
  if (widget() == nullptr) return;
  ReadDisposition();
  hasRecipients_ = HasRecipients() ? 1 : 0;
  UpdateComposerDisposition(disposition_, hasRecipients_ == 1, DispositionMultiPart(), phoneCanStore_);
  WriteDisposition();
  GetDlgItem(kMainDelete)->EnableWindow(Item<ReportList>(kMainRecipients).GetItemCount() > 0);
  // The sheet or its OK button may not exist yet, so both are checked. The button reads "Send"
  // when sending is ticked and "Save" for any other choice.
  if (PropertySheet* sheet = GetSheet(); sheet != nullptr && sheet->FindControl(IDOK) != nullptr) {
    sheet->SetDlgItemText(IDOK, disposition_.send ? "Send" : "Save");
    sheet->GetDlgItem(IDOK)->EnableWindow(!RefusesOk());
  }
}

bool CMessagePageMain::ApplyRecipients() {
  // A typed recipient that is no number keeps the sheet open: sent to the
  // others alone, the message would silently miss the one being typed.
  const bool typedRefused = !GetDlgItemText(kMainTyping).empty() && !AddTypedRecipient();
  ReadDisposition();
  m_send = disposition_.send;
  m_save = disposition_.save;
  m_store = disposition_.store;
  // No selection is reported as a negative index and becomes class 0.
  m_class = std::max(0, Item<ComboBox>(kMainClass).GetCurSel());
  // This test follows the adding of the typed recipient, so a single number typed but not yet
  // added is enough to send.
  if (m_send && sheet_.GetRecipientCount() == 0) {
    (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), kNoRecipientText, MB_OK | MB_ICONINFORMATION);
    GetDlgItem(kMainTyping)->SetFocus();
    return false;
  }
  // Refused text blocks the sheet even when nothing is to be sent.
  if (typedRefused) {
    GetDlgItem(kMainTyping)->SetFocus();
    return false;
  }
  return true;
}

bool CMessagePageMain::OnApply() {
  m_text = plat::Utf8ToAnsi(editor_.GetWindowText());
  m_title = plat::Utf8ToAnsi(GetDlgItemText(kMainTitle));
  if (!ApplyRecipients()) return false;
  const bool hasRecipients = sheet_.GetRecipientCount() > 0;
  // The recount comes after the recipients are settled, so the excess test and the pending action
  // below use current counts and choices.
  Recount();
  if (RefusesExcess()) {
    MessageBeep(kSimpleBeep);
    editor_.SetFocus();
    return false;
  }
  CMessageRecord& message = sheet_.message();
  message.SetSubdivisionHeader(m_title);
  // The kind is put back after the text is set, so that setting the text and its encoding cannot
  // change it.
  const int kind = message.kind;
  message.SetTextAndEncoding(&m_text);
  message.kind = kind;
  // The pending action combines the ticked choices with the recipients, the multi-part state and
  // the phone's room found at the first activation.
  message.pendingAction = ComposerPendingAction(disposition_, hasRecipients, counts_.multiPart, phoneCanStore_);
  message.messageClass = m_class;
  return true;
}

}  // namespace dravinsel
