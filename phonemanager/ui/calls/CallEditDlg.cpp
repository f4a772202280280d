/*
 * Shows one journal call and lets its comment be changed. OnInitDialog copies the record into
 * display strings, the data exchange moves them to and from the controls, and OnOK writes the
 * comment alone back. Status, name and direction are painted by DrawButton, which reads state and
 * direction straight from the record. The dialog holds the record by reference, so it must outlive
 * the dialog.
 */
#include "phonemanager/ui/calls/CallEditDlg.h"

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/CallJournalRecord.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/ui/calls/CallInfoPanel.h"
#include "platform/text/Conversion.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/UiTypes.h"
#include "ui_CallEditDlg.h"

namespace dravinsel {
namespace {

constexpr plat::ui::Color kCallEditMagenta = plat::ui::RGB(255, 0, 255);

}  // namespace

CCallEditDlg::CCallEditDlg(CCallJournalRecord& record, CGSMSyncDoc* document, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::CallEditDlg>(kTemplate), parent), record_(record), document_(document) {}

CCallEditDlg::~CCallEditDlg() = default;

bool CCallEditDlg::OnInitDialog() {
  (void)icons_.Create(172, 16, 1, kCallEditMagenta);
  // The strings are filled before the base class initialises, because no later UpdateData(false)
  // here would bring them into the controls.
  comment_ = CommentForEdit(record_.comment);
  number_ = plat::AnsiToUtf8(record_.number);
  dateTime_ = record_.GetDateTimeText(true);
  name_.clear();
  if (document_ != nullptr && !record_.number.empty()) {
    // The lookup takes the number as the record stores it, not the converted display copy.
    if (const CContactNumber* entry = document_->FindNumber(record_.number)) name_ = entry->GetName();
  }
  Dialog::OnInitDialog();
  for (int id : {kStatus, kName, kDirection}) {
    // The id is captured by value, as the painting happens long after this loop has ended.
    InstallCallButtonFace(*this, id, [this, id](plat::ui::DeviceContext& dc, const plat::ui::Rect& r) {
      DrawButton(id, dc, r);
    });
  }
  return true;
}

// The date and number are read back too, but those copies are never stored in the record.
void CCallEditDlg::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, kComment, comment_);
  plat::ui::DDX_Text(dx, kDateTime, dateTime_);
  plat::ui::DDX_Text(dx, kNumber, number_);
}

void CCallEditDlg::DrawButton(int id, plat::ui::DeviceContext& dc, const plat::ui::Rect& rect) const {
  // Icons lie in pairs: state 0 or 1 picks 25 or 26, and direction 0 or 1 picks 27 or 28 below.
  if (id == kStatus) return DrawCallLine(dc, rect, icons_, 25 + record_.state, CallStatusText(record_.state));
  if (id == kDirection) {
    return DrawCallLine(dc, rect, icons_, 27 + record_.direction, CallDirectionText(record_.direction));
  }
  // A caller not in the address book gets a plain face, which also wipes whatever was painted
  // before.
  if (name_.empty()) return dc.FillSolidRect(rect, plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE));
  DrawCallLine(dc, rect, icons_, 18, plat::AnsiToUtf8(name_));
}

void CCallEditDlg::OnOK() {
  // A failed exchange leaves both the dialog open and the record untouched.
  if (!UpdateData(true)) return;
  // Only the comment is the user's to change.
  record_.comment = CommentFromEdit(comment_);
  EndDialog(plat::ui::IDOK);
}

}  // namespace dravinsel
