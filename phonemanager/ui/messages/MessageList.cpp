/*
 * Shows either the received or the sent messages of the document as a sortable list and carries
 * out commands on the selected rows. Each row's item data is a plain pointer to a record held by
 * the document, so a row must not outlive its record. Fill takes the selection from the document
 * and the focus from focusedMessage_; user changes travel back through OnItemChanged, which
 * refilling_ silences during refills and sorts. Commands that concern the phone mark records with
 * a pending action, refill the list and then ask the host to synchronize. Commands the list does
 * not handle go to the host.
 */
#include "phonemanager/ui/messages/MessageList.h"

#include <QAbstractScrollArea>
#include <algorithm>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/ui/messages/MessageComposer.h"
#include "phonemanager/ui/messages/StoreTemplateDlg.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Conversion.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuTemplates.h"
#include "platform/ui/MessageBox.h"

namespace dravinsel {
namespace {

constexpr plat::ui::Color kMessageListMagenta = plat::ui::RGB(255, 0, 255);
constexpr int kMessageCategory = 5;  // the synchronisation manager's messages
constexpr unsigned kBothStates = plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED;

constexpr std::uint32_t kDeleteQuestion = 281;  // "Are you sure you want to delete the selected messages?"
constexpr std::uint32_t kUnknownAddress = 261;  // "<Unknown address>"
constexpr std::uint32_t kMessageListNewCaption = 235;

// The settings of one list, by column, with their defaults.
struct MessageListSettingNames {
  const char* sort;
  const char* date;
  const char* type;
  const char* number;
  const char* message;
  const char* widths[msgsortcol::kCount];
};
constexpr MessageListSettingNames kReceivedSettings{
    "SortRecMsg",        "SortRecMsgDate",   "SortRecMsgType",     "SortRecMsgNumber",
    "SortRecMsgMessage", {"dxMessageRecType", "dxMessageRecTime", "dxMessageRecNumber", "dxMessageRecTitle"}};
constexpr MessageListSettingNames kSentSettings{
    "SortSendMsg",        "SortSendMsgDate",   "SortSendMsgType",     "SortSendMsgNumber",
    "SortSendMsgMessage", {"dxMessageSendType", "dxMessageSendTime", "dxMessageSendNumber", "dxMessageSendTitle"}};
constexpr int kMessageListDefaultWidths[msgsortcol::kCount] = {48, 120, 120, 280};

// A stored value other than 1, such as 2 or -1, falls back to direction 0.
int ZeroOrOne(int value) { return value == 1 ? 1 : 0; }

// The first `count` characters of a UTF-8 text.
std::string MessageTypeAheadKey(const std::string& utf8, int count) {
  std::size_t end = 0;
  int taken = 0;
  while (end < utf8.size()) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls
    // between characters. For "añb" (61 C3 B1 62) and a count of 2, the loop passes B1 and stops
    // at 62, giving the three bytes of "añ". A shorter text comes back whole.
    if ((static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80) {
      if (taken == count) break;
      ++taken;
    }
    ++end;
  }
  return utf8.substr(0, end);
}

std::string UiText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(std::string()); }

// Menus 189 (received) and 190 (sent): the rows' popup menus.
void RegisterMessageListMenus() {
  using plat::ui::MenuTemplate;
  using plat::ui::MenuTemplateItem;
  const MenuTemplateItem separator{"", 0, plat::ui::MF_SEPARATOR, {}};
  static const plat::ui::MenuTemplateRegistration received(MenuTemplate{
      CMessageList::kReceivedMenu,
      {MenuTemplateItem{"Messages",
                        0,
                        0,
                        {{"&New message (SMS)...", msgcmd::kNewSms, 0, {}},
                         {"New &enhanced message (EMS)...", msgcmd::kNewEms, 0, {}},
                         {"New &multimedia message (MMS)...", msgcmd::kNewMms, 0, {}},
                         separator,
                         {"Displa&y information", msgcmd::kInformation, 0, {}},
                         separator,
                         {"&Reply\tEnter", msgcmd::kReply, 0, {}},
                         {"&Forward", msgcmd::kForward, 0, {}},
                         {"S&tore in the phone...", msgcmd::kStoreInPhone, 0, {}},
                         separator,
                         {"&Copy", msgcmd::kCopy, 0, {}},
                         {"&Paste", msgcmd::kPaste, 0, {}},
                         {"&Delete", msgcmd::kDelete, 0, {}},
                         {"Delete from p&hone", msgcmd::kRemoveFromPhone, 0, {}},
                         separator,
                         {"Sa&ve number(s)...", msgcmd::kSaveNumbers, 0, {}},
                         {"C&all sender", msgcmd::kCallCorrespondent, 0, {}},
                         separator,
                         {"Pr&int...", msgcmd::kPrint, 0, {}}}}}});
  static const plat::ui::MenuTemplateRegistration sent(MenuTemplate{
      CMessageList::kSentMenu,
      {MenuTemplateItem{"Messages",
                        0,
                        0,
                        {{"&New message (SMS)...", msgcmd::kNewSms, 0, {}},
                         {"New SMS for this/these &recipient(s)...", msgcmd::kNewSmsForSelection, 0, {}},
                         {"New &EMS...", msgcmd::kNewEms, 0, {}},
                         {"New EMS for this/these re&cipient(s)...", msgcmd::kNewEmsForSelection, 0, {}},
                         {"New &MMS...", msgcmd::kNewMms, 0, {}},
                         {"New MMS for this/these recipient(s)...", msgcmd::kNewMmsForSelection, 0, {}},
                         separator,
                         {"Displa&y information", msgcmd::kInformation, 0, {}},
                         separator,
                         {"Re&send\tEnter", msgcmd::kResend, 0, {}},
                         {"S&tore in the phone...", msgcmd::kStoreInPhone, 0, {}},
                         separator,
                         {"&Copy", msgcmd::kCopy, 0, {}},
                         {"&Paste", msgcmd::kPaste, 0, {}},
                         {"&Delete", msgcmd::kDelete, 0, {}},
                         {"Remove from p&hone", msgcmd::kRemoveFromPhone, 0, {}},
                         separator,
                         {"Sa&ve number(s)...", msgcmd::kSaveNumbers, 0, {}},
                         {"C&all recipient", msgcmd::kCallCorrespondent, 0, {}},
                         separator,
                         {"Pr&int...", msgcmd::kPrint, 0, {}}}}}});
}

}  // namespace

// Picks a row's two icons: the first shows the memory or that an action is pending, the second the
// message's state. Values outside the tested ranges leave the defaults of MessageRowImages.
MessageRowImages MessageImagesOf(const CMessageRecord& m) {
  MessageRowImages images;
  if (m.pendingAction != 0) {
    images.first = m.GetStatusText(nullptr) != 0 ? msgimage::kPendingWithStatus : msgimage::kPending;
  } else if (m.memory >= 0 && m.memory <= 2) {
    images.first = m.memory;
  }
  // The first match wins for the second icon: kind 4 hides the delivery state, and a delivery
  // state hides the pending action, which the first icon still shows.
  if (m.kind == 4) {
    images.second = msgimage::kMarked;
  } else if (m.status == 3 && m.messageReference != -1) {
    // The order matters: 255 has bit 0x20 set as well, so testing the bit first would show a
    // transferring message as failed.
    if (m.deliveryStatus == 0) images.second = msgimage::kDelivered;
    else if (m.deliveryStatus == 255) images.second = msgimage::kTransferring;
    else if ((m.deliveryStatus & 0x20) != 0) images.second = msgimage::kDeliveryFailed;
    else images.second = msgimage::kDeliveryPending;
  } else {
    switch (m.pendingAction) {
      // Statuses 0 to 3 are added to kNotRead, so status 2 shows image kNotRead + 2. The four
      // images must stay consecutive and in status order.
      case 0: images.second = m.status >= 0 && m.status <= 3 ? msgimage::kNotRead + m.status : msgimage::kNone; break;
      case 1: images.second = msgimage::kSendAndSave; break;
      case 2: images.second = msgimage::kSendOnly; break;
      case 3: images.second = msgimage::kStoreAndSend; break;
      case 4: images.second = msgimage::kStoreInPhone; break;
      case 6:
      case 7: images.second = msgimage::kDeletion; break;
      default: break;
    }
  }
  return images;
}

CMessageList::CMessageList(bool received) : received_(received) {
  RegisterMessageListMenus();
  const MessageListSettingNames& names = received ? kReceivedSettings : kSentSettings;
  const CAppProfile profile;
  sortColumn_ = profile.GetProfileInt(kSettingsSection, names.sort, msgsortcol::kDate);
  // An unknown column falls back to the date, while kNone is let through as a valid stored choice.
  if (sortColumn_ < msgsortcol::kNone || sortColumn_ >= msgsortcol::kCount) sortColumn_ = msgsortcol::kDate;
  dateDirection_ = ZeroOrOne(profile.GetProfileInt(kSettingsSection, names.date, 0));
  // The type column has four modes instead of two directions. A stored 9 is clamped to 3 rather
  // than reset to 0.
  typeMode_ = std::clamp(profile.GetProfileInt(kSettingsSection, names.type, 0), 0, 3);
  numberDirection_ = ZeroOrOne(profile.GetProfileInt(kSettingsSection, names.number, 0));
  textDirection_ = ZeroOrOne(profile.GetProfileInt(kSettingsSection, names.message, 0));
  for (int c = 0; c < msgsortcol::kCount; ++c) {
    widths_[static_cast<std::size_t>(c)] =
        profile.GetProfileInt(kSettingsSection, names.widths[c], kMessageListDefaultWidths[c]);
  }
}

CMessageList::~CMessageList() {
  // The same choice of key names as in the constructor keeps the received and sent lists from
  // overwriting each other's settings.
  const MessageListSettingNames& names = received_ ? kReceivedSettings : kSentSettings;
  CAppProfile profile;
  (void)profile.WriteProfileInt(kSettingsSection, names.sort, sortColumn_);
  (void)profile.WriteProfileInt(kSettingsSection, names.date, dateDirection_);
  (void)profile.WriteProfileInt(kSettingsSection, names.type, typeMode_);
  (void)profile.WriteProfileInt(kSettingsSection, names.number, numberDirection_);
  (void)profile.WriteProfileInt(kSettingsSection, names.message, textDirection_);
  for (int c = 0; c < msgsortcol::kCount; ++c) {
    (void)profile.WriteProfileInt(kSettingsSection, names.widths[c], widths_[static_cast<std::size_t>(c)]);
  }
}

bool CMessageList::Create(plat::ui::Window& parent, unsigned style) {
  if (!CReportList::Create(parent, style | plat::ui::LVS_OWNERDRAWFIXED | plat::ui::LVS_SHOWSELALWAYS)) return false;
  (void)images_.Create(kMessageBitmap, 16, 1, kMessageListMagenta);
  (void)headerImages_.Create(kHeaderBitmap, 7, 1, kMessageListMagenta);
  SetImageList(&images_, plat::ui::LVSIL_SMALL);
  SetHeaderImageList(&headerImages_);
  // The column numbers must match msgsortcol: a header click passes its column index straight to
  // SortByColumn, and widths_ is indexed the same way.
  InsertColumn(0, "Type", plat::ui::LVCFMT_LEFT, widths_[0]);
  InsertColumn(1, "Date / Time", plat::ui::LVCFMT_LEFT, widths_[1]);
  InsertColumn(2, received_ ? "Sender" : "Recipient", plat::ui::LVCFMT_LEFT, widths_[2]);
  InsertColumn(3, "Message", plat::ui::LVCFMT_LEFT, widths_[3]);
  (void)SetExtendedStyle(GetExtendedStyle() | plat::ui::LVS_EX_FULLROWSELECT);
  return true;
}

void CMessageList::Fill() {
  CReportList::Fill();
  // Old row numbers mean nothing once the rows are rebuilt, and the preview must not keep showing
  // a record that may be gone.
  focusedRow_ = -1;
  if (preview_ != nullptr) preview_->ShowMessage(nullptr);
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || widget() == nullptr) return;
  // The flag is saved and restored rather than cleared, because Refresh has already set it and
  // still needs it after Fill returns.
  const bool wasRefilling = refilling_;
  refilling_ = true;
  int row = 0;
  // The cells' texts serve the type-ahead search, which reads the first
  // column; the date is drawn from the record, as formatting ten thousand
  // dates in the user's locale took nine tenths of a refill.
  for (const auto& message : doc->messages()) {
    // Messages with status 4 appear in neither list.
    if (message->IsReceived() != received_ || message->status == 4) continue;
    const std::string display = plat::AnsiToUtf8(message->GetDisplayText());
    const int at = InsertItem(row, MessageTypeAheadKey(display, 6));
    (void)SetItemData(at, reinterpret_cast<std::uintptr_t>(message.get()));
    // Both states are set in one call under the mask kBothStates. The focus is matched by address,
    // so no row gets it here when focusedMessage_ is not in this list.
    unsigned saved = doc->IsMessageSelected(*message) ? plat::ui::LVIS_SELECTED : 0;
    if (message.get() == focusedMessage_) saved |= plat::ui::LVIS_FOCUSED;
    if (saved != 0) (void)SetItemState(at, saved, kBothStates);
    (void)SetItemText(at, 2, plat::AnsiToUtf8(message->number()));
    (void)SetItemText(at, 3, display);
    ++row;
  }
  doc->UpdateMessageCounters();
  ApplySort();
  refilling_ = wasRefilling;
  // Sorting moves rows, so the focused row is read back after ApplySort and not remembered from
  // the loop.
  focusedRow_ = GetFocusedItem();
}

void CMessageList::Refresh() {
  refilling_ = true;
  SetRedraw(false);
  Fill();
  SetRedraw(true);
  Invalidate();
  refilling_ = false;
  // Fill emptied the preview and OnItemChanged was silenced meanwhile, so the focused message has
  // to be shown again explicitly.
  if (preview_ != nullptr) preview_->ShowMessage(GetFocusedMessage());
}

MessageSortKeys CMessageList::SortKeys() const {
  MessageSortKeys keys;
  keys.column = sortColumn_;
  keys.dateDirection = dateDirection_;
  keys.numberDirection = numberDirection_;
  keys.textDirection = textDirection_;
  keys.typeMode = typeMode_;
  keys.received = received_;
  return keys;
}

void CMessageList::ApplySort() {
  // With a negative sort column the rows stay in document order and no header gets a sort image.
  if (sortColumn_ < 0) return;
  const MessageSortKeys keys = SortKeys();
  (void)SetColumnImage(sortColumn_, MessageSortHeaderImage(keys));
  (void)SortItems(
      [&keys](std::uint64_t a, std::uint64_t b, std::uint64_t) {
        // The item data is dereferenced without a null test, so each row must hold a live record
        // before the list is sorted.
        return CompareMessages(*reinterpret_cast<const CMessageRecord*>(a), *reinterpret_cast<const CMessageRecord*>(b),
                               keys);
      },
      0);
}

// Clicking a new column sorts by it with the direction last used there; clicking the current one
// changes its direction. The type column steps through its modes instead: from 3, (3 + 1) % 4
// leads back to 0.
void CMessageList::SortByColumn(int column) {
  if (column < 0 || column >= msgsortcol::kCount) return;
  if (column != sortColumn_) {
    if (sortColumn_ >= 0) (void)SetColumnImage(sortColumn_, -1);
    sortColumn_ = column;
  } else if (column == msgsortcol::kType) {
    typeMode_ = (typeMode_ + 1) % 4;
  } else {
    int& direction = column == msgsortcol::kDate ? dateDirection_ : column == msgsortcol::kNumber ? numberDirection_ : textDirection_;
    direction = direction == 0 ? 1 : 0;
  }
  // Moving rows can raise item changes that are not the user's; the guard keeps them from being
  // written to the document as selection changes.
  const bool wasRefilling = refilling_;
  refilling_ = true;
  ApplySort();
  refilling_ = wasRefilling;
  Invalidate();
}

plat::LResult CMessageList::OnColumnClick(const plat::ui::ListViewNotify& info) {
  SortByColumn(info.iSubItem);
  return 0;
}

plat::LResult CMessageList::OnItemChanged(const plat::ui::ListViewNotify& info) {
  if (refilling_ || info.iItem < 0) return 0;
  CMessageRecord* message = GetMessage(info.iItem);
  CGSMSyncDoc* doc = GetDocument();
  if (message == nullptr || doc == nullptr) return 0;
  const unsigned state = GetItemState(info.iItem, kBothStates);
  doc->SetMessageSelected(message, (state & plat::ui::LVIS_SELECTED) != 0);
  // A row that merely loses the focus has its selection recorded but leaves the preview alone. The
  // unread test has to come before ShowMessage, since the status may no longer be 0 afterwards.
  if ((state & plat::ui::LVIS_FOCUSED) != 0 && (info.uNewState & plat::ui::LVIS_FOCUSED) != 0) {
    // The preview marks an unread message read.
    if (message->status == 0) doc->SetMessagesModified(true);
    focusedRow_ = info.iItem;
    focusedMessage_ = message;
    if (preview_ != nullptr) preview_->ShowMessage(message);
  }
  return 0;
}

plat::LResult CMessageList::OnDblClk(const plat::ui::ListViewNotify&) {
  if (host_ == nullptr) return 0;
  // A double click first opens the information panel; it replies or resends only when the panel is
  // already shown.
  if (host_->IsInfoPanelShown()) {
    host_->SendCommand(received_ ? msgcmd::kReply : msgcmd::kResend);
  } else {
    host_->ShowInfoPanel();
  }
  return 0;
}

CMessageRecord* CMessageList::GetMessage(int row) const {
  return reinterpret_cast<CMessageRecord*>(static_cast<std::uintptr_t>(GetItemData(row)));
}

int CMessageList::FindRow(const CMessageRecord* message) const {
  // Without this test a null message would match a row that has no item data.
  if (message == nullptr) return -1;
  for (int row = 0; row < GetItemCount(); ++row) {
    if (GetMessage(row) == message) return row;
  }
  return -1;
}

CMessageRecord* CMessageList::GetFocusedMessage() const {
  // The remembered row is used only while it exists and still has the focus; otherwise the list is
  // asked, as rows may have moved or gone since.
  if (focusedRow_ >= 0 && focusedRow_ < GetItemCount() && GetItemState(focusedRow_, plat::ui::LVIS_FOCUSED) != 0) {
    return GetMessage(focusedRow_);
  }
  const int row = GetFocusedItem();
  return row >= 0 ? GetMessage(row) : nullptr;
}

int CMessageList::SelectMessage(const CMessageRecord* message, bool scroll) {
  // The old selection is cleared before the search, so a message that is not found leaves nothing
  // selected and gives -1. As refilling_ is not set here, the resulting item changes can reach the
  // document and the preview.
  ClearStateOfSelected(kBothStates);
  const int row = FindRow(message);
  if (row < 0) return -1;
  (void)SetItemState(row, kBothStates, kBothStates);
  if (scroll) (void)EnsureVisible(row);
  return row;
}

std::vector<CMessageRecord*> CMessageList::GetSelectedMessages() const {
  std::vector<CMessageRecord*> out;
  for (int row = GetNextItem(-1, plat::ui::LVNI_SELECTED); row >= 0; row = GetNextItem(row, plat::ui::LVNI_SELECTED)) {
    if (CMessageRecord* m = GetMessage(row)) out.push_back(m);
  }
  return out;
}

std::string CMessageList::CorrespondentText(const CMessageRecord& message) const {
  const CGSMSyncDoc* doc = GetDocument();
  // A contact entry without a name does not help the user, so the number is shown then too. A
  // message without a number gives an empty text.
  if (doc != nullptr && !message.number().empty()) {
    if (const CContactNumber* entry = doc->FindNumber(message.number()); entry != nullptr && !entry->GetName().empty()) {
      return entry->GetName();
    }
  }
  return message.number();
}

void CMessageList::ShowContextMenu(const plat::ui::ListHitTestInfo& hit) {
  QWidget* view = widget();
  auto* tree = qobject_cast<QAbstractScrollArea*>(view);
  QWidget* area = tree != nullptr ? tree->viewport() : view;
  if (area == nullptr || !area->rect().contains(QPoint(hit.pt.x, hit.pt.y))) return;
  plat::ui::Menu menu;
  if (!menu.LoadMenu(received_ ? kReceivedMenu : kSentMenu)) return;
  plat::ui::Menu* popup = menu.GetSubMenu(0);
  if (popup == nullptr) return;
  // The templates hold more than is offered: pasting is taken out of the sent menu, and the MMS
  // commands out of both.
  if (!received_) (void)popup->RemoveMenu(msgcmd::kPaste, plat::ui::MF_BYCOMMAND);
  (void)popup->RemoveMenu(msgcmd::kNewMms, plat::ui::MF_BYCOMMAND);
  (void)popup->RemoveMenu(msgcmd::kNewMmsForSelection, plat::ui::MF_BYCOMMAND);
  plat::ui::Window* owner = host_ != nullptr && host_->MenuOwner() != nullptr ? host_->MenuOwner() : this;
  const QPoint screen = area->mapToGlobal(QPoint(hit.pt.x, hit.pt.y));
  // TPM_RETURNCMD hands the chosen id back instead of sending it to the owner. That lets the list
  // try RunCommand first and pass the rest, such as reply and forward, to the host; 0 means the
  // menu was dismissed.
  const int chosen = popup->TrackPopupMenu(plat::ui::TPM_LEFTALIGN | plat::ui::TPM_RIGHTBUTTON | plat::ui::TPM_RETURNCMD,
                                           screen.x(), screen.y(), owner);
  if (chosen <= 0) return;
  if (!RunCommand(static_cast<unsigned>(chosen)) && host_ != nullptr) host_->SendCommand(static_cast<unsigned>(chosen));
}

// True means the id belongs to this list, even if the command then found nothing to do; false
// tells the caller to pass it on.
bool CMessageList::RunCommand(unsigned id) {
  switch (id) {
    case msgcmd::kDelete:
    case msgcmd::kEditDelete: OnDelete(); return true;
    case msgcmd::kRemoveFromPhone:
    case msgcmd::kEditRemoveFromPhone: OnRemoveFromPhone(); return true;
    case msgcmd::kStoreInPhone: OnStoreInPhone(); return true;
    case msgcmd::kSaveNumbers: OnSaveNumbers(); return true;
    case msgcmd::kCallCorrespondent: OnCallCorrespondent(); return true;
    case msgcmd::kCopy: OnCopy(); return true;
    default: return false;
  }
}

// Gives `action` to the selected messages in memories 1 and 2, along with the other parts of their
// groups, and answers whether there were some. The rest are deleted at once if
// `deleteComputerOnes` is set, or else left alone. The document is not tested for null here, so
// callers must do it.
bool CMessageList::MarkSelectedInPhone(int action, bool deleteComputerOnes, int& lastRow) {
  CGSMSyncDoc* doc = GetDocument();
  bool inMemory = false;
  lastRow = -1;
  // The selected messages are collected before the loop starts, because deleting rows inside it
  // would upset a walk over the list's selection.
  for (CMessageRecord* message : GetSelectedMessages()) {
    lastRow = std::max(lastRow, FindRow(message));
    if (message->memory == 1 || message->memory == 2) {
      const int memory = message->memory;
      const int key = message->position;
      // The parts as the document grouped them and as the manager's table
      // of groups read from the phone lists them: a profile read from the
      // phone knows its groups only there.
      std::vector<CMessageRecord*> parts;
      doc->GetMultipartParts(key, memory, parts);
      if (host_ != nullptr) {
        for (const int position : host_->GetMultipartPositions(key, memory)) {
          CMessageRecord* part = doc->FindMessage(memory, position);
          // A part may be known to both the document and the host; the search keeps it from being
          // handled twice.
          if (part != nullptr && std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
        }
      }
      // A message that belongs to no group is treated as its own single part, so the loop below
      // covers it too.
      if (std::find(parts.begin(), parts.end(), message) == parts.end()) parts.push_back(message);
      for (CMessageRecord* part : parts) {
        part->pendingAction = action;
        (void)doc->RemovePdu(part->position, memory);
      }
      // The host's group goes last, since its positions were needed above to find the parts.
      if (host_ != nullptr) host_->RemoveMultipartGroup(key, memory);
      inMemory = true;
    } else if (deleteComputerOnes) {
      // Fill compares this pointer by address, so it must not keep pointing to a deleted record: a
      // new record at the same address would take over the focus.
      if (message == focusedMessage_) focusedMessage_ = nullptr;
      // The row is removed before its record, because its item data points there and painting or
      // sorting would follow it.
      const int row = FindRow(message);
      if (row >= 0) (void)DeleteItem(row);
      (void)doc->DeleteMessage(message);
    }
  }
  return inMemory;
}

void CMessageList::OnDelete() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || GetSelectedCount() == 0) return;
  // No is the default button, so pressing Enter by reflex deletes nothing.
  const int answer = plat::ui::MessageBox(this, UiText(kDeleteQuestion), {},
                                          plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION | plat::ui::MB_DEFBUTTON2);
  if (answer != plat::ui::IDYES) return;
  int lastRow = -1;
  const bool inMemory = MarkSelectedInPhone(7, true, lastRow);
  doc->SetMessagesModified(true);
  Refresh();
  // Messages held only on the computer are already gone by now, so synchronizing is needed just
  // when something in the phone was marked.
  if (inMemory && host_ != nullptr) host_->Synchronize(kMessageCategory);
  const int count = GetItemCount();
  // Selects the row that moved up into the gap. With rows 0 to 7 and computer messages 3 and 5
  // deleted, message 5 is found at row 4 once row 3 is gone, so lastRow is 4, where old row 6 now
  // stands. Deleting row 7 alone leaves 7 rows, and min(7, 6) picks the new last one.
  if (count > 0 && lastRow >= 0) (void)SelectMessage(GetMessage(std::min(lastRow, count - 1)), true);
}

void CMessageList::OnRemoveFromPhone() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return;
  int lastRow = -1;
  // Unlike OnDelete, this leaves messages outside the phone's memories untouched; if the selection
  // holds no others, nothing is refilled or synchronized.
  if (!MarkSelectedInPhone(6, false, lastRow)) return;
  doc->SetMessagesModified(true);
  Refresh();
  if (host_ != nullptr) {
    host_->Synchronize(kMessageCategory);
    host_->RearmMemoryFullWarning();
  }
}

void CMessageList::OnStoreInPhone() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return;
  const std::vector<CMessageRecord*> selected = GetSelectedMessages();
  if (selected.empty()) return;
  IMessageListHost* host = host_;
  // The dialog asks the host about free slots through this callback; without a host each memory
  // counts as having room.
  CStoreTemplateDlg dialog([host](int memory) { return host == nullptr || host->HasFreeSmsSlot(memory); },
                           host != nullptr ? host->MenuOwner() : nullptr);
  if (dialog.DoModal() != plat::ui::IDOK) return;
  bool queued = false;
  for (CMessageRecord* message : selected) {
    doc->QueueStoreMessage(*message, dialog.m_storage, dialog.m_saveNumber != 0);
    // Queuing may leave a message as it was, so the pending action is checked: 4 is the value
    // MessageImagesOf shows as storing in the phone. If no message has it, the refill and the
    // synchronization are skipped.
    queued = queued || message->pendingAction == 4;
  }
  if (!queued) return;
  Refresh();
  if (host_ != nullptr) host_->Synchronize(kMessageCategory);
}

void CMessageList::OnSaveNumbers() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return;
  for (const CMessageRecord* message : GetSelectedMessages()) (void)doc->AddNumberToContact(*message);
}

void CMessageList::OnCallCorrespondent() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || host_ == nullptr) return;
  // The selected correspondents are dialled one after another in row order, and messages without a
  // number are passed over.
  for (const CMessageRecord* message : GetSelectedMessages()) {
    if (message->number().empty()) continue;
    if (CContactNumber* entry = doc->FindNumber(message->number())) {
      host_->Dial(*entry);
      continue;
    }
    // An unknown number gets a temporary entry with a placeholder name. It ends with this pass of
    // the loop, so Dial must not keep a reference to it.
    CContactNumber unknown(UiText(kUnknownAddress), message->number(), 0, -1, -1);
    host_->Dial(unknown);
  }
}

std::unique_ptr<CContactNumber> CMessageList::RecipientFor(const std::string& number) const {
  const CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return nullptr;
  std::optional<CContactNumber> recipient = ComposerRecipientFor(*doc, number);
  return recipient ? std::make_unique<CContactNumber>(*recipient) : nullptr;
}

std::string CMessageList::CommandCaption(std::uint32_t stringId) {
  if (stringId == 0) return UiText(kMessageListNewCaption);
  const std::string prompt = UiText(stringId);
  // Command strings may hold a long prompt and a short caption: "Answer the sender\nReply" gives
  // "Reply". A string without a line break is used whole, and id 0 stands for the new-message
  // caption.
  const auto lineBreak = prompt.find('\n');
  return lineBreak == std::string::npos ? prompt : prompt.substr(lineBreak + 1);
}

// Runs the host's composer and queues the result. `accepted` is kept apart from the return value:
// true with a false result means the user confirmed, but the document did not add the message.
bool CMessageList::Compose(MessageComposition& composition, std::string_view place, bool* accepted) {
  if (accepted != nullptr) *accepted = false;
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || host_ == nullptr) return false;
  int result = -1;
  // Exceptions from the EMS composer are reported to the host and end here; those from the SMS
  // composer go on to the caller.
  if (composition.ems) {
    try {
      result = host_->RunComposer(composition);
    } catch (const std::exception& e) {
      host_->ReportEmsFailure(place, e.what());
      return false;
    } catch (...) {
      host_->ReportEmsFailure(place, {});
      return false;
    }
  } else {
    result = host_->RunComposer(composition);
  }
  // Only 1 counts as confirmed; other results leave the document unchanged.
  if (result != 1) return false;
  if (accepted != nullptr) *accepted = true;
  if (!doc->AddSentMessage(composition.message, composition.recipientNumbers)) return false;
  host_->Synchronize(kMessageCategory);
  return true;
}

}  // namespace dravinsel
