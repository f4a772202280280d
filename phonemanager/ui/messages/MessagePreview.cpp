/*
 * Shows one message in an embedded panel: date, number, state and text as fields, and the address
 * book entry, location and status as lines painted on buttons. ShowMessage is the centre: it keeps
 * the record's pointer, opens or closes the EMS viewer over the text field, fills the strings,
 * looks up the correspondent and, once the dialog is initialised, sends the strings to the
 * controls. The painted lines are worked out from the record or the looked-up entry at each paint,
 * so the record must stay alive until another one, or null, is shown.
 */
#include "phonemanager/ui/messages/MessagePreview.h"

#include <QLabel>
#include <QWidget>

#include <exception>
#include <stdexcept>

#include "connect/app/edition/EditionTexts.h"
#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/ui/calls/CallInfoPanel.h"
#include "phonemanager/ui/lists/ContactInfoPanel.h"
#include "phonemanager/ui/lists/ReportList.h"
#include "phonemanager/ui/messages/EMSViewer.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/UiTypes.h"
#include "ui_MessagePreview.h"

namespace dravinsel {
namespace {

constexpr plat::ui::Color kPreviewMagenta = plat::ui::RGB(255, 0, 255);
constexpr std::uint32_t kPreviewPhonebook = 251;
// State and status texts lie in sequence by type, so type 3 is 224 here and 230 in the status
// group.
constexpr std::uint32_t kPreviewFirstState = 221;       // + type: not read, received, stored, sent
constexpr std::uint32_t kPreviewSender = 225;
constexpr std::uint32_t kPreviewRecipient = 226;
constexpr std::uint32_t kPreviewFirstStatus = 227;      // + type: not read, read, stored, sent
constexpr std::uint32_t kPreviewAwaitingSync = 252;
constexpr std::uint32_t kPreviewComputerOnly = 136;     // + memory: SIM card, phone memory
constexpr std::uint32_t kPreviewLongSms = 744;
constexpr std::uint32_t kPreviewDelivered = 339;
constexpr std::uint32_t kPreviewTransferring = 343;
constexpr std::uint32_t kPreviewTemporaryError = 344;
constexpr std::uint32_t kPreviewStatusUnknown = 345;
constexpr std::uint32_t kPreviewEmsTrace = 10047;
constexpr std::uint32_t kPreviewEmsError = 11000;
constexpr int kPreviewTabReceived = 1;

std::string PreviewText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(""); }

// The pending actions' lines: picture and text.
struct PreviewAction {
  int action;
  int icon;
  std::uint32_t text;
};
// An action without a row, such as 5, gives an empty location line. Both deletions share a picture
// and differ in their text.
constexpr PreviewAction kPreviewActions[] = {
    {1, msgimage::kSendAndSave, 253}, {2, msgimage::kSendOnly, 254},  {3, msgimage::kStoreAndSend, 255},
    {4, msgimage::kStoreInPhone, 256}, {6, msgimage::kDeletion, 259}, {7, msgimage::kDeletion, 258},
};

// The background is filled first, so that an empty line also wipes what was painted before. The
// text starts 20 pixels in even without a picture, which keeps the lines aligned.
void DrawPreviewLine(plat::ui::DeviceContext& dc, const plat::ui::Rect& rect, const plat::ui::ImageList& icons,
                     const MessagePreviewLine& line) {
  dc.FillSolidRect(rect, plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE));
  if (line.icon < 0 && line.text.empty()) return;
  const plat::ui::Size size = icons.ImageSize();
  if (line.icon >= 0) {
    (void)icons.Draw(dc, line.icon, {rect.left, rect.top + (rect.Height() - size.cy) / 2}, plat::ui::ILD_TRANSPARENT);
  }
  (void)dc.SetBkMode(plat::ui::TRANSPARENT);
  (void)dc.SetTextColor(plat::ui::GetSysColor(plat::ui::COLOR_BTNTEXT));
  // A long text ends with "..." inside its line, short of the label beside it.
  const plat::ui::Rect textRect{rect.left + 20, rect.top, rect.right, rect.bottom};
  dc.DrawText(FitTextToWidth(dc, line.text, textRect.right - textRect.left, 0), textRect,
              plat::ui::DT_SINGLELINE | plat::ui::DT_VCENTER | plat::ui::DT_NOPREFIX);
}

}  // namespace

// A pending action takes precedence over the place where the message lies now. Otherwise memory
// serves both as picture index and as offset to the text: memory 1 at position 12 gives picture 1
// and "[12] " followed by text 137.
MessagePreviewLine MessageLocationLine(const CMessageRecord& m) {
  if (m.pendingAction != 0) {
    for (const PreviewAction& a : kPreviewActions) {
      if (a.action == m.pendingAction) return {a.icon, PreviewText(a.text)};
    }
    return {};
  }
  // Keeps the picture index and the resource id below inside their groups.
  if (m.memory < 0 || m.memory > 2) return {};
  const std::string where = PreviewText(kPreviewComputerOnly + static_cast<std::uint32_t>(m.memory));
  if (m.memory == 0) return {msgimage::kComputer, where};
  // A long SMS lies in several places: its kind says so instead of one position.
  if (m.kind == 2) return {m.memory, plat::Format("%s. %s", where.c_str(), PreviewText(kPreviewLongSms).c_str())};
  return {m.memory, plat::Format("[%d] %s", m.position, where.c_str())};
}

// The order of the cases decides: a pending action first, then the delivery report of a sent
// message that has a reference, then the plain status. A sent message with reference -1 gets the
// plain text 230.
MessagePreviewLine MessageStatusLine(const CMessageRecord& m) {
  if (m.pendingAction != 0) {
    std::string status;
    if (m.GetStatusText(&status) != 0 && !status.empty()) return {msgimage::kPendingWithStatus, plat::AnsiToUtf8(status)};
    return {msgimage::kPending, PreviewText(kPreviewAwaitingSync)};
  }
  if (m.status == 3 && m.messageReference != -1) {
    // The delivery report's status byte.
    if (m.deliveryStatus == 255) return {msgimage::kTransferring, PreviewText(kPreviewTransferring)};
    if (m.deliveryStatus == 0) return {msgimage::kDelivered, PreviewText(kPreviewDelivered)};
    // 255 has this bit set as well, so it has to be caught above. 0x30 ends here, while 0x40 lacks
    // the bit and becomes "unknown".
    if ((m.deliveryStatus & 0x20) != 0) return {msgimage::kDeliveryFailed, PreviewText(kPreviewTemporaryError)};
    return {msgimage::kDeliveryPending, PreviewText(kPreviewStatusUnknown)};
  }
  if (m.status < 0 || m.status > 3) return {};
  return {msgimage::kNotRead + m.status, PreviewText(kPreviewFirstStatus + static_cast<std::uint32_t>(m.status))};
}

CMessagePreview::CMessagePreview()
    : Dialog(plat::ui::UiTemplate<Ui::MessagePreview>(msgpreview::kTemplate)), font_(EmsViewerFont()) {}

// An exception leaving a destructor would end the program, so a failure to close the viewer is
// logged and reported here instead.
CMessagePreview::~CMessagePreview() {
  try {
    CloseViewer();
  } catch (const std::exception&) {
    nuvgprs::LogTraceRes(trace_, 'E', 1, kPreviewEmsTrace, "Modeless Preview");
    (void)StandardMessageBoxStr(nullptr, nuvedition::GetEditionTexts(), PreviewText(kPreviewEmsError),
                                plat::ui::MB_ICONHAND);
  }
}

bool CMessagePreview::Create(plat::ui::Window& parent, IInfoPanelHost* host, CGSMSyncDoc* document,
                             const EmsMediaLibraries& media) {
  // OnInitDialog uses these through ShowMessage, so they are set before the dialog is made.
  host_ = host;
  document_ = document;
  media_ = media;
  if (!Dialog::Create(&parent)) return false;
  EmbedPanelDialog(*this, parent);
  return true;
}

bool CMessagePreview::OnInitDialog() {
  (void)icons_.Create(CMessageList::kMessageBitmap, 16, 1, kPreviewMagenta);
  Dialog::OnInitDialog();
  // The labels' "&" marks their shortcut to the field beside them.
  if (auto* state = qobject_cast<QLabel*>(&Control(msgpreview::kState))) state->setBuddy(&Control(msgpreview::kDate));
  if (auto* who = qobject_cast<QLabel*>(&Control(msgpreview::kCorrespondent))) who->setBuddy(&Control(msgpreview::kNumber));
  for (int id : {msgpreview::kEntry, msgpreview::kLocation, msgpreview::kStatus}) {
    // The id is captured by value, as the loop variable is gone by the time the button is painted.
    InstallCallButtonFace(*this, id, [this, id](plat::ui::DeviceContext& dc, const plat::ui::Rect& r) {
      DrawButton(id, dc, r);
    });
  }
  // Opens the way to the controls for ShowMessage, which is then run for a message that may have
  // been set before the dialog existed.
  initialised_ = true;
  ShowMessage(message_);
  return true;
}

// Carries the six strings to their controls when ShowMessage calls UpdateData(false). The three
// painted buttons are not part of it and need their own repaint.
void CMessagePreview::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, msgpreview::kDate, date_);
  plat::ui::DDX_Text(dx, msgpreview::kText, text_);
  plat::ui::DDX_Text(dx, msgpreview::kNumber, number_);
  plat::ui::DDX_Text(dx, msgpreview::kState, state_);
  plat::ui::DDX_Text(dx, msgpreview::kCorrespondent, correspondent_);
  plat::ui::DDX_Text(dx, msgpreview::kPhonebook, phonebook_);
}

void CMessagePreview::SetInfoViewLinks() {
  if (host_ == nullptr) return;
  if (message_ != nullptr) {
    host_->SetInfoViewLinks(msgpreview::kDate, msgpreview::kNumber);
  } else {
    // -1 for both withdraws the links when there is no message.
    host_->SetInfoViewLinks(-1, -1);
  }
}

void CMessagePreview::CloseViewer() {
  if (!viewer_) return;
  viewer_->Close();
  viewer_.reset();
}

// Needs a message in message_. Before initialisation it returns with viewer_ empty, which
// ShowMessage takes as "not viewed" and uses the plain text.
void CMessagePreview::OpenViewer() {
  CloseViewer();
  if (!initialised_) return;
  font_ = EmsViewerFont();
  // Right and bottom are formed from width and height below because QRect::right() is one less:
  // left 10 and width 200 give 210, not 209.
  const QRect at = Control(msgpreview::kText).geometry();
  auto viewer = std::make_unique<CEMSViewer>(true, this);
  // The record's text carries the media tags (put in when its parts came
  // together); the kept copy of what the phone holds may be plain text.
  const std::string& tags = message_->text().empty() ? message_->emsText : message_->text();
  if (!viewer->CreateEmbedded(plat::ui::Rect{at.left(), at.top(), at.left() + at.width(), at.top() + at.height()}, *this,
                              media_, font_, tags)) {
    // ShowMessage catches this. viewer_ is still empty then, since it takes over the new viewer
    // only after success.
    throw std::runtime_error("the EMS viewer could not be made");
  }
  viewer_ = std::move(viewer);
}

// Can be called before the dialog exists; the strings are then only prepared. It can also be
// entered again from its own last step, when marking the message read refreshes the list.
void CMessagePreview::ShowMessage(CMessageRecord* message) {
  message_ = message;
  SetInfoViewLinks();
  if (message != nullptr) {
    date_ = plat::AnsiToUtf8(message->FormatDateTime(0, false));
    bool viewed = false;
    if (message->ems) {
      try {
        OpenViewer();
        viewed = viewer_ != nullptr;
      } catch (const std::exception&) {
        nuvgprs::LogTraceRes(trace_, 'E', 1, kPreviewEmsTrace, "Modeless Preview");
        viewer_.reset();
        if (initialised_) {
          (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), PreviewText(kPreviewEmsError),
                                      plat::ui::MB_ICONHAND);
        }
      }
    } else {
      CloseViewer();
    }
    // The viewer replaces the text field; if it could not be opened, the text is shown in the
    // field after all.
    text_ = viewed ? std::string() : plat::AnsiToUtf8(message->text());
    if (initialised_) GetDlgItem(msgpreview::kText)->ShowWindow(viewed ? plat::ui::SW_HIDE : plat::ui::SW_SHOW);
    number_ = plat::AnsiToUtf8(message->number());
    // A status out of range counts as 1: -1 gives state text 222 and the sender label. Types 0 and
    // 1 name a sender, 2 and 3 a recipient.
    const int type = message->status >= 0 && message->status <= 3 ? message->status : 1;
    state_ = PreviewText(kPreviewFirstState + static_cast<std::uint32_t>(type));
    correspondent_ = PreviewText(type <= 1 ? kPreviewSender : kPreviewRecipient);
  } else {
    CloseViewer();
    date_.clear();
    text_.clear();
    number_.clear();
    state_.clear();
    correspondent_.clear();
    phonebook_.clear();
    if (initialised_) GetDlgItem(msgpreview::kText)->ShowWindow(plat::ui::SW_SHOW);
  }
  // Comes before UpdateData because it sets phonebook_, one of the strings exchanged.
  LookupCorrespondent();
  if (!initialised_) return;
  UpdateData(false);
  Control(msgpreview::kLocation).repaint();
  Control(msgpreview::kStatus).repaint();
  MarkReadIfShown();
}

// Copies what the entry line needs, so later paints do not depend on the address book's object.
// The values are reset first; -1 with an empty name means that no entry was found.
void CMessagePreview::LookupCorrespondent() {
  entryStorage_ = -1;
  entryPosition_ = -1;
  entryName_.clear();
  const CContactNumber* entry = nullptr;
  if (message_ != nullptr && document_ != nullptr && !message_->number().empty()) {
    entry = document_->FindNumber(message_->number());
  }
  if (entry != nullptr) {
    entryStorage_ = entry->GetStorage();
    entryPosition_ = entry->GetPosition();
    entryName_ = entry->GetName();
  }
  phonebook_ = entry != nullptr ? PreviewText(kPreviewPhonebook) : std::string();
  if (initialised_) Control(msgpreview::kEntry).update();
}

// Counts a message as read only when the panel is visible and the received tab is current; a
// message selected behind another tab stays unread.
void CMessagePreview::MarkReadIfShown() {
  if (message_ == nullptr || message_->status != 0 || document_ == nullptr) return;
  if (widget() == nullptr || !widget()->isVisible()) return;
  if (document_->GetCurrentTab() != kPreviewTabReceived) return;
  // Set before the refresh: when that shows the message again, the status test above ends the
  // recursion.
  message_->status = 1;
  // The list's refresh shows the message anew (now read) in this preview.
  if (receivedList_ != nullptr) receivedList_->Refresh();
}

// Storage 0 to 2 is also the picture index. The position is left out for storage 0: position 5 and
// name "Anna" give "[5] Anna" in storage 1 but "Anna" in storage 0.
MessagePreviewLine CMessagePreview::EntryLine() const {
  if (entryStorage_ < 0 && entryName_.empty()) return {};
  MessagePreviewLine line;
  if (entryStorage_ >= 0 && entryStorage_ <= 2) line.icon = entryStorage_;
  const std::string name = plat::AnsiToUtf8(entryName_);
  line.text = entryStorage_ != 0 && entryPosition_ >= 0 ? plat::Format("[%d] %s", entryPosition_, name.c_str()) : name;
  return line;
}

void CMessagePreview::DrawButton(int id, plat::ui::DeviceContext& dc, const plat::ui::Rect& rect) const {
  // A paint can come when there is no message, and the location and status lines below dereference
  // the pointer.
  if (!initialised_ || message_ == nullptr) {
    dc.FillSolidRect(rect, plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE));
    return;
  }
  switch (id) {
    case msgpreview::kEntry: DrawPreviewLine(dc, rect, icons_, EntryLine()); return;
    case msgpreview::kLocation: DrawPreviewLine(dc, rect, icons_, MessageLocationLine(*message_)); return;
    case msgpreview::kStatus: DrawPreviewLine(dc, rect, icons_, MessageStatusLine(*message_)); return;
    default: return;
  }
}

}  // namespace dravinsel
