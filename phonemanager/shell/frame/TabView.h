#pragma once
// CTabView: the main view of the phone manager. A row of tabs (address
// book, received messages, sent messages, events, tasks, incoming calls,
// outgoing calls) over the list of the current tab, and below it, when the
// tab's "show information panel" choice is on, the information view
// (CInfoView) with the details of the list's selected row.
//
// The document's current tab decides what is shown (ShowCurrentTab); a tab
// the user picks is sent to the frame as its command (32772, 32773, 32775,
// 32910, 32911, 32889, 32890), which sets the document's tab and asks the
// view to show it. Events and tasks come and go together, the call tabs
// each on their own, as the profile's phone allows; the call tabs have tab
// values 5 and 6 of their own, so every list stays reachable whichever
// tabs are present. A tab value whose tab is absent shows the address book.
//
// Lists are created on first display: the address book's own list
// (CAddressList, with the contact information panel as its detail pane),
// the event and task lists (CEventList, CTaskList, with their detail
// windows), the call lists (CDialRecList, CDialSendList, each with its call
// panel), and for the other tabs report lists filled from the document
// (DocumentRows.h); Refresh refills those of a changed part. The seven
// panel choices are the Settings values ShowAddress (0), ShowReceive,
// ShowSend, ShowVEvent, ShowVTodo, ShowDialRec, ShowDialSend (1), read at
// construction and written back at destruction.
#include <QWidget>
#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <memory>
#include <optional>

#include "phonemanager/data/calendarui/CalendarList.h"
#include "phonemanager/data/document/DocumentViews.h"
#include "phonemanager/shell/frame/DocumentRows.h"
#include "phonemanager/shell/frame/PrintJob.h"
#include "phonemanager/shell/frame/TabLayout.h"
#include "phonemanager/ui/lists/AddressListServices.h"
#include "phonemanager/ui/lists/ReportList.h"
#include "phonemanager/ui/messages/EmsMediaLibraries.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/TabControl.h"
#include "platform/ui/Window.h"

class QTabBar;
class QTreeView;

namespace dravinsel {

class CAddressList;
class CAppProfile;
class CGSMSyncDoc;
class CInfoView;
class IMessageListHost;
class ICallListHost;

// What the view needs of the frame.
class TabViewHost {
 public:
  virtual ~TabViewHost() = default;
  [[nodiscard]] virtual CGSMSyncDoc* Document() = 0;
  virtual void SendCommand(unsigned id) = 0;
  // The lists' row selection changed (the panel shows the new row).
  virtual void OnTabShown(int tab) { (void)tab; }
  // The document's counters for the status bar: the calls of the shown
  // call tab (completed, missed, all), the events or tasks kept in the
  // phone and those kept only on the computer.
  virtual void ShowCallCounts(int completed, int missed, int total) { (void)completed, (void)missed, (void)total; }
  virtual void ShowCalendarCounts(bool tasks, MemoryCounter phone, int computerOnly) {
    (void)tasks, (void)phone, (void)computerOnly;
  }
  // The address book's memory counters, as the document counted them.
  virtual void ShowContactCounters(MemoryCounter sim, MemoryCounter phone, MemoryCounter vCard) {}
  // The messages kept in the SIM and the phone memory (`onStatusBar`: a
  // message tab is current).
  virtual void ShowMessageCounters(MemoryCounter sim, MemoryCounter phone, bool onStatusBar) {}
  // What the event and task lists and their dialogs need of the program.
  [[nodiscard]] virtual CalendarUiEnvironment CalendarEnvironment() { return {}; }
  // What the message lists need of the program (none: their commands do
  // nothing).
  [[nodiscard]] virtual IMessageListHost* MessageListHost() { return nullptr; }
  // What the address book's list needs of the program.
  [[nodiscard]] virtual AddressListServices AddressServices() { return {}; }
  // What the call lists need of the program (dialling, composers, saving);
  // none: they dial and compose nothing.
  [[nodiscard]] virtual ICallListHost* CallListHost() { return nullptr; }
  // The EMS media the message previews draw with (none: EMS show as text).
  [[nodiscard]] virtual EmsMediaLibraries EmsMedia() { return {}; }
};

namespace tabcmd {
inline constexpr unsigned kAddressBook = 32772;
inline constexpr unsigned kReceived = 32773;
inline constexpr unsigned kSent = 32775;
inline constexpr unsigned kEvents = 32910;
inline constexpr unsigned kTasks = 32911;
inline constexpr unsigned kIncomingCalls = 32889;
inline constexpr unsigned kOutgoingCalls = 32890;
}  // namespace tabcmd

class CTabView : public plat::ui::Window, public IDocumentViews, public IDocumentView {
 public:
  static constexpr int kTabControlId = 0xE900;
  static constexpr int kInfoViewId = 0xE901;
  static constexpr int kFirstListId = 0xE910;  // + tab kind

  CTabView(TabViewHost& host, const CAppProfile& profile);
  ~CTabView() override;

  // Builds the view as a child of `parent`, with all tabs present.
  bool Create(QWidget* parent);
  void CreateInfoView();
  [[nodiscard]] CInfoView* GetInfoView() const { return info_.get(); }

  void ShowCurrentTab() override;
  void ShowInfoPanel(bool show);
  [[nodiscard]] bool IsInfoPanelShown() const { return panelShown_; }
  void ShowCalendarTabs(bool present);
  void ShowReceivedCallsTab(bool present);
  void ShowDialledCallsTab(bool present);
  [[nodiscard]] bool HasCalendarTabs() const { return calendarTabs_; }
  [[nodiscard]] bool HasReceivedCallsTab() const { return incomingTab_; }
  [[nodiscard]] bool HasDialledCallsTab() const { return outgoingTab_; }
  // Whether the tab of this kind is present now.
  [[nodiscard]] bool HasTab(int kind) const;
  void DestroyLists() override;
  // Writes the seven panel choices (also done by the destructor).
  void SavePanelSettings(CAppProfile& profile) const;

  // The command of a tab position (0 when the position selects nothing).
  [[nodiscard]] unsigned CommandOfPosition(int position) const;
  // The tab kind at a position, -1 for none.
  [[nodiscard]] int KindAtPosition(int position) const;
  [[nodiscard]] int PositionOfKind(int kind) const;
  [[nodiscard]] int GetTabCount() const { return tabs_.GetItemCount(); }
  [[nodiscard]] std::string GetTabText(int position) const { return tabs_.GetItemText(position); }
  [[nodiscard]] int GetCurSel() const { return tabs_.GetCurSel(); }
  // Ctrl+Tab (+1) and Ctrl+Shift+Tab (-1): the next or previous position.
  void SelectNextTab(int step);
  // Tab (next) or Shift+Tab pressed somewhere in the view. From the list it
  // goes to the detail window's first link (Shift+Tab: its last); from the
  // detail window's last link (Shift+Tab: its first), or from an
  // information view without links, back to the list. True when the focus
  // was moved; false leaves the key to the normal order (and so does a
  // disabled main window).
  bool OnTabKey(bool next);
  // The user chose a tab position.
  void OnSelectionChange();
  // A row of the shown list changed its selection.
  void OnListSelection();

  // The list of the current tab (null before it is shown).
  [[nodiscard]] plat::ui::ReportList* GetCurrentList() const;
  [[nodiscard]] plat::ui::ReportList* GetList(int kind) const;
  [[nodiscard]] int GetShownKind() const { return shownKind_; }
  // The address book's list (null before it is shown).
  [[nodiscard]] CAddressList* GetAddressList() const { return addressList_; }

  // Printing (the Print command, 57607): only the address book and the two
  // message lists print. OnFilePrint asks the style (CPrintStyleDlg, the
  // selected lines offered when the shown list has a selection), then where
  // to (the print set-up), then prints; false when cancelled, when nothing
  // printable is shown or when the output could not be written.
  [[nodiscard]] bool CanPrint() const;
  bool OnFilePrint();
  // What the shown list prints: every row, or the selected ones, in the
  // list's order; none when the shown tab does not print.
  [[nodiscard]] std::optional<PrintItems> CollectPrintItems(bool printAll) const;
  // Prints the shown list on an opened output; false when nothing printable
  // is shown or the output is incomplete.
  bool PrintList(plat::ui::PrinterDocument& output, bool notepad, bool printAll) const;

  void Layout();
  void PaintBackground(QWidget& widget);

  // While held (the opening of a profile, which ends with every list
  // refilled), a part's change refills only lists that still show rows, so
  // that none keeps a record the opening may take away; an empty list waits
  // for the refill at the end, and the part's counters are recounted as a
  // refill would.
  void HoldRefreshes(bool hold) { holding_ = hold; }

  // IDocumentViews
  void Refresh(DocumentPart part) override;
  // The selection of the item's row in the list of its kind (messages: the
  // received, then the sent list; calendar items: events, then tasks); none
  // while that list was not made or holds no row of the item.
  [[nodiscard]] std::optional<bool> IsSelectedInList(const CContactNumber& entry) const override;
  [[nodiscard]] std::optional<bool> IsSelectedInList(const CMessageRecord& message) const override;
  [[nodiscard]] std::optional<bool> IsSelectedInList(const CCalendarItem& item) const override;
  // The contact, call and calendar counters go to the host's status bar
  // (the frame shows the message memories itself).
  void ShowCallCounters(int stateZero, int stateOne, int total) override {
    host_.ShowCallCounts(stateZero, stateOne, total);
  }
  void ShowEventCounters(MemoryCounter phone, int computerOnly) override {
    host_.ShowCalendarCounts(false, phone, computerOnly);
  }
  void ShowTaskCounters(MemoryCounter phone, int computerOnly) override {
    host_.ShowCalendarCounts(true, phone, computerOnly);
  }
  void SelectInAddressList(const CContactNumber& entry) override;
  void SetAddressViewMode(int vCardView) override;
  void SetAddressGrouping(bool users) override;
  void InsertAddressEntry(const CContactNumber& entry) override;
  void ShowContactCounters(MemoryCounter sim, MemoryCounter phone, MemoryCounter vCard) override {
    host_.ShowContactCounters(sim, phone, vCard);
  }
  void ShowMessageCounters(MemoryCounter sim, MemoryCounter phone, bool onStatusBar) override {
    host_.ShowMessageCounters(sim, phone, onStatusBar);
  }
  // IDocumentView
  [[nodiscard]] CGSMSyncDoc* GetViewDocument() const override { return host_.Document(); }

 private:
  bool FocusCurrentList();
  void InsertTab(int position, int kind);
  void DeleteTabOfKind(int kind);
  void FillList(int kind);
  plat::ui::ReportList& EnsureList(int kind);
  [[nodiscard]] std::string DetailText(int kind) const;
  [[nodiscard]] std::optional<bool> RowSelection(std::initializer_list<int> kinds, const void* item) const;

  TabViewHost& host_;
  plat::ui::TabControl tabs_;
  plat::ui::ImageList images_;
  std::array<bool, tabkind::kCount> showPanel_{};
  std::array<std::unique_ptr<plat::ui::ReportList>, tabkind::kCount> lists_;
  std::vector<int> kinds_;  // the tab kind of each position
  std::unique_ptr<CInfoView> info_;
  CAddressList* addressList_ = nullptr;  // lists_[kAddressBook], as itself
  bool calendarTabs_ = false;
  bool incomingTab_ = false;
  bool outgoingTab_ = false;
  bool panelShown_ = false;
  int currentTab_ = -1;
  int shownKind_ = -1;
  bool filling_ = false;
  bool holding_ = false;
  plat::ui::Rect listRect_;
};

}  // namespace dravinsel
