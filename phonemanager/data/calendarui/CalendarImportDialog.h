#pragma once
// The event and task dialog as the imports of pasted, dropped and mail
// items ask it: the item arriving from outside is shown (and edited in
// place) in CVCalendarDlg, in the sequence mode while more items follow;
// the answer is the dialog's action (accepted, cancelled, accept the
// following, cancel the following). The item stays the importer's.
#include "phonemanager/data/calendarui/CalendarList.h"
#include "phonemanager/data/exchange/ImportDialogs.h"

namespace dravinsel {

class CGSMSyncDoc;

class CCalendarImportDialog : public IImportCalendarDialog {
 public:
  CCalendarImportDialog(CGSMSyncDoc& document, CalendarUiEnvironment environment, plat::ui::Window* parent = nullptr)
      : document_(document), environment_(std::move(environment)), parent_(parent) {}
  int Edit(CCalendarItem& item, bool sequence) override;

 private:
  CGSMSyncDoc& document_;
  CalendarUiEnvironment environment_;
  plat::ui::Window* parent_;
};

}  // namespace dravinsel
