#pragma once
// CReportList: the base of every list of the phone manager's tabs (the
// address book, the call lists, the message lists, the calendar lists). A
// report list whose rows each show one record the document owns (the
// record's address is the row's item data; the list never frees it and
// keeps no row across a refill), with the operations the main frame calls
// for the Edit commands and their keys, the list notifications routed to
// overridable hooks, and the document of the view that holds the list.
//
// The list's own notifications (item changed, column click, double click,
// begin drag) come back to it and go to the hooks, whose result is the
// notification's result. A context-menu request goes to ShowContextMenu
// with a hit test at the point: from the keyboard at the mouse cursor, on
// the focused row when the point hits none, in column 0 when it hits no
// column.
//
// Failure modes: without a document (the parent is no document view) the
// forwarding helpers do nothing; derived lists then show nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/CmdUI.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Notify.h"
#include "platform/ui/ReportList.h"

namespace dravinsel {

class CGSMSyncDoc;

// The view a list lives in, as the list sees it: the document it shows.
class IDocumentView {
 public:
  virtual ~IDocumentView() = default;
  [[nodiscard]] virtual CGSMSyncDoc* GetViewDocument() const = 0;
};

// The text, or a copy shortened so that it fits `width` with the margin: at
// most 256 characters of it, then as many as fit (one at the least),
// followed by "...". Measured with the device context's font.
[[nodiscard]] std::string FitTextToWidth(const plat::ui::DeviceContext& dc, std::string_view text, int width,
                                         int margin);

class CReportList : public plat::ui::ReportList {
 public:
  CReportList();
  ~CReportList() override;

  // --- the list operations (the frame and the views call them) ---
  // Removes all rows; derived lists insert theirs.
  virtual void Fill();
  // Creates the list's window as a child of the view with the style
  // (control id 0); derived lists add their columns and pictures.
  virtual bool Create(plat::ui::Window& parent, unsigned style);
  virtual void ShowContextMenu(const plat::ui::ListHitTestInfo& hit) {}
  virtual void OnDelete() {}
  virtual void OnRemoveFromPhone() {}
  virtual void OnCopy() {}
  virtual void OnProperties() {}
  virtual void SelectAll();
  virtual void OnUpdateNumberCommand(plat::ui::CmdUI& cmdUI) {}
  virtual void OnUpdateSelectionCommand(plat::ui::CmdUI& cmdUI);
  virtual plat::LResult OnItemChanged(const plat::ui::ListViewNotify& info) { return 0; }
  virtual plat::LResult OnColumnClick(const plat::ui::ListViewNotify& info) { return 0; }
  virtual plat::LResult OnDblClk(const plat::ui::ListViewNotify& info) { return 0; }
  virtual plat::LResult OnBeginDrag(const plat::ui::ListViewNotify& info) { return 0; }

  // --- helpers every list uses ---
  [[nodiscard]] CGSMSyncDoc* GetDocument() const;
  void SetContactsModified(bool modified);
  void SetMessagesModified(bool modified);
  void SetCalendarModified(bool modified);
  void TakeUndoSnapshot(bool take);
  // Clears the state bits (LVIS_SELECTED, LVIS_FOCUSED) of every selected row.
  void ClearStateOfSelected(unsigned mask);
  // The first row from the top with the focus, -1 when none has it.
  [[nodiscard]] int GetFocusedItem() const;

  // The window that shows the focused record in detail (not owned; null:
  // none).
  void SetDetailPane(plat::ui::Window* pane) { m_detailPane = pane; }
  [[nodiscard]] plat::ui::Window* GetDetailPane() const { return m_detailPane; }

  // WM_CONTEXTMENU at a screen point ((-1, -1): from the keyboard).
  void OnContextMenu(plat::ui::Point screen) override;

 protected:
  bool OnNotify(plat::ui::NotifyHeader& header, plat::LResult& result) override;

  plat::ui::Window* m_detailPane = nullptr;
};

}  // namespace dravinsel
