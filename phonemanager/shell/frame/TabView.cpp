/*
 * Runs the main view: a tab bar, one list per tab kind created on first use, and an information
 * panel below the list. A click on a tab only sends a command to the host; ShowCurrentTab then
 * takes the tab from the document, creates and shows its list and lays the view out. The vector
 * kinds_ mirrors the tab bar, so positions and kinds must be converted through it, while lists_
 * and showPanel_ are indexed by kind. Create has to come before CreateInfoView, and both before
 * the first list if that list is to be connected to the panel.
 */
#include "phonemanager/shell/frame/TabView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPointer>
#include <QTabBar>
#include <QTreeView>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/InfoView.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/data/calendarui/EventList.h"
#include "phonemanager/data/calendarui/TaskList.h"
#include "phonemanager/ui/calls/DialList.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/messages/MessageRecList.h"
#include "phonemanager/ui/messages/MessageSendList.h"
#include "platform/ui/QtConvert.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kTabViewIconBitmap = 172;

// One row per tab kind, indexed by the kind itself, so the rows must stay in the order of the
// tabkind values. The setting is the profile key of the panel choice, and panelDefault applies
// when the profile has no value for it.
struct TabInfo {
  const char* text;
  int icon;
  const char* tip;
  unsigned command;
  const char* setting;
  int panelDefault;
};
// By tab kind.
constexpr TabInfo kTabs[tabkind::kCount] = {
    {"Address book", 16, "Phonebook / Users", tabcmd::kAddressBook, "ShowAddress", 0},
    {"Messages received", 23, "SMS messages received", tabcmd::kReceived, "ShowReceive", 1},
    {"Messages sent", 24, "SMS messages sent or being drafted", tabcmd::kSent, "ShowSend", 1},
    {"Events", 31, "List of events", tabcmd::kEvents, "ShowVEvent", 1},
    {"Tasks", 32, "List of tasks", tabcmd::kTasks, "ShowVTodo", 1},
    {"Incoming calls", 27, "List of incoming calls", tabcmd::kIncomingCalls, "ShowDialRec", 1},
    {"Outgoing calls", 28, "List of outgoing calls", tabcmd::kOutgoingCalls, "ShowDialSend", 1},
};

// The view's own widget: lays out on every size change and paints the
// background with the sunken frame around the list.
// Tab and Shift+Tab reach it from every widget inside it (lists, the
// information view and its detail window), as Qt asks each parent in turn;
// Ctrl+Tab arrives as a key the focused widget left unhandled.
class TabViewWidget : public QWidget {
 public:
  TabViewWidget(CTabView& view, QWidget* parent) : QWidget(parent), view_(view) {}

 protected:
  void resizeEvent(QResizeEvent*) override { view_.Layout(); }
  void paintEvent(QPaintEvent*) override { view_.PaintBackground(*this); }
  bool focusNextPrevChild(bool next) override {
    return view_.OnTabKey(next) || QWidget::focusNextPrevChild(next);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Qt reports Shift+Tab as Key_Backtab, so both keys are tested, and either that key or the
    // Shift modifier means one step back.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier) != 0) {
      view_.SelectNextTab(event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) != 0 ? -1 : 1);
      event->accept();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  CTabView& view_;
};

// Refresh uses this to find the lists a document change concerns. Both call kinds fall to the
// default, and so would a newly added kind.
DocumentPart PartOfKind(int kind) {
  switch (kind) {
    case tabkind::kAddressBook: return DocumentPart::Contacts;
    case tabkind::kReceived:
    case tabkind::kSent: return DocumentPart::Messages;
    case tabkind::kEvents:
    case tabkind::kTasks: return DocumentPart::Calendar;
    default: return DocumentPart::Calls;
  }
}

}  // namespace

CTabView::CTabView(TabViewHost& host, const CAppProfile& profile) : host_(host) {
  for (int kind = 0; kind < tabkind::kCount; ++kind) {
    showPanel_[kind] = profile.GetProfileInt(kSettingsSection, kTabs[kind].setting, kTabs[kind].panelDefault) != 0;
  }
}

// The lists are taken down here, while info_ and the other members still exist, because
// DestroyLists has to disconnect the lists from the panel before either goes away.
CTabView::~CTabView() {
  CAppProfile profile;
  SavePanelSettings(profile);
  DestroyLists();
}

void CTabView::SavePanelSettings(CAppProfile& profile) const {
  // The choice is written for each kind, whether or not its tab is present at the moment.
  for (int kind = 0; kind < tabkind::kCount; ++kind) {
    (void)profile.WriteProfileInt(kSettingsSection, kTabs[kind].setting, showPanel_[kind] ? 1 : 0);
  }
}

bool CTabView::Create(QWidget* parent) {
  auto* widget = new TabViewWidget(*this, parent);
  widget->setObjectName("tabView");
  auto* bar = new QTabBar(widget);
  bar->setProperty(plat::ui::kControlIdProperty, kTabControlId);
  bar->setObjectName("tabs");
  bar->setDrawBase(false);
  bar->setExpanding(false);
  bar->setFocusPolicy(Qt::NoFocus);
  bar->move(2, 2);
  Attach(widget);
  tabs_.Attach(bar);
  tabs_.SetParentWindow(this);
  (void)images_.Create(kTabViewIconBitmap, 16, 1, plat::ui::RGB(255, 0, 255));
  tabs_.SetImageList(&images_);
  // The first three kinds sit at the position equal to their number, and nothing here removes
  // them; the fixed insert positions of the later tabs rely on that.
  for (int kind = 0; kind < 3; ++kind) InsertTab(kind, kind);
  ShowCalendarTabs(true);
  ShowReceivedCallsTab(true);
  ShowDialledCallsTab(true);
  // Connected last, because QTabBar already emits currentChanged when the first tab goes into an
  // empty bar; connected earlier, building the tabs would send the host a command.
  QObject::connect(bar, &QTabBar::currentChanged, bar, [this](int) { OnSelectionChange(); });
  return true;
}

void CTabView::CreateInfoView() {
  // Does nothing on a second call or before Create. A list made before this call gets no detail
  // pane, as EnsureList connects the two only when it creates the list.
  if (info_ || widget() == nullptr) return;
  info_ = std::make_unique<CInfoView>();
  info_->Create(widget(), kInfoViewId);
}

void CTabView::InsertTab(int position, int kind) {
  // The position that comes back is used from here on, not the one asked for: with only four tabs
  // present, asking for 6 appends at 4, and kinds_ has to receive the kind at that same index.
  const int at = tabs_.InsertItem(position, kTabs[kind].text, kTabs[kind].icon);
  if (at < 0) return;
  kinds_.insert(kinds_.begin() + at, kind);
  if (auto* bar = qobject_cast<QTabBar*>(tabs_.widget())) {
    bar->setTabToolTip(at, QString::fromUtf8(kTabs[kind].tip));
    // The bar is placed by hand and belongs to no Qt layout, so it must be resized whenever its
    // tabs change. Layout reads its geometry to find where the list starts.
    bar->adjustSize();
  }
}

void CTabView::DeleteTabOfKind(int kind) {
  // Only the tab goes; a list already created for the kind stays in lists_. A kind without a tab
  // is ignored.
  const int position = PositionOfKind(kind);
  if (position < 0) return;
  tabs_.DeleteItem(position);
  kinds_.erase(kinds_.begin() + position);
  if (auto* bar = qobject_cast<QTabBar*>(tabs_.widget())) bar->adjustSize();
}

void CTabView::ShowCalendarTabs(bool present) {
  // The stored flag keeps a repeated call from inserting the tabs twice. Call tabs that are
  // already there move right by two, and later lookups by kind still find them.
  if (present == calendarTabs_) return;
  calendarTabs_ = present;
  if (present) {
    InsertTab(3, tabkind::kEvents);
    InsertTab(4, tabkind::kTasks);
  } else {
    DeleteTabOfKind(tabkind::kTasks);
    DeleteTabOfKind(tabkind::kEvents);
  }
}

void CTabView::ShowReceivedCallsTab(bool present) {
  if (present == incomingTab_) return;
  incomingTab_ = present;
  if (present) {
    // Incoming calls follow the calendar tabs when these are present, otherwise the three fixed
    // tabs.
    InsertTab(calendarTabs_ ? 5 : 3, tabkind::kIncomingCalls);
  } else {
    DeleteTabOfKind(tabkind::kIncomingCalls);
  }
}

void CTabView::ShowDialledCallsTab(bool present) {
  if (present == outgoingTab_) return;
  outgoingTab_ = present;
  if (present) {
    InsertTab(6, tabkind::kOutgoingCalls);  // beyond the end: at the end
  } else {
    DeleteTabOfKind(tabkind::kOutgoingCalls);
  }
}

bool CTabView::HasTab(int kind) const { return PositionOfKind(kind) >= 0; }

int CTabView::KindAtPosition(int position) const {
  return position >= 0 && position < static_cast<int>(kinds_.size()) ? kinds_[position] : -1;
}

int CTabView::PositionOfKind(int kind) const {
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    if (kinds_[i] == kind) return static_cast<int>(i);
  }
  return -1;
}

unsigned CTabView::CommandOfPosition(int position) const {
  // A position outside the bar, such as -1 for no current tab, gives kind -1 and so command 0,
  // which OnSelectionChange does not send.
  const int kind = KindAtPosition(position);
  return kind >= 0 ? kTabs[kind].command : 0;
}

void CTabView::OnSelectionChange() {
  const unsigned command = CommandOfPosition(tabs_.GetCurSel());
  if (command != 0) host_.SendCommand(command);
}

namespace {

// A null widget on either side counts as not contained, so OnTabKey treats a missing focus widget
// like focus outside the panel.
bool Contains(const QWidget* outer, const QWidget* inner) {
  return outer != nullptr && inner != nullptr && (outer == inner || outer->isAncestorOf(inner));
}

}  // namespace

// Returns true when it has moved the focus itself, and false to leave the key to Qt's own order.
// With three links in the panel, Tab from the list goes to the first link, the panel's own order
// leads to the third, and the next Tab returns to the list; Shift+Tab enters at the last link and
// leaves at the first.
bool CTabView::OnTabKey(bool next) {
  QWidget* frame = widget() != nullptr ? widget()->window() : nullptr;
  if (frame == nullptr || !frame->isEnabled()) return false;
  QWidget* focus = QApplication::focusWidget();
  const bool links = info_ && info_->HasLinkPositions();
  if (info_ && Contains(info_->widget(), focus)) {
    // A panel without links offers nothing to step through, so either direction leads straight
    // back to the list.
    if (!links) return FocusCurrentList();
    QWidget* detail = info_->DetailWindow();
    if (!Contains(detail, focus)) return false;  // the area itself: Qt's order
    // Leaving the detail window past its last link (or before its first)
    // goes back to the list; between them the panel's own order holds.
    if (Contains(info_->LinkControl(next ? info_->GetLastLink() : info_->GetFirstLink()), focus)) {
      return FocusCurrentList();
    }
    return false;
  }
  if (!links) return false;
  QWidget* target = info_->LinkControl(next ? info_->GetFirstLink() : info_->GetLastLink());
  // A hidden or disabled link is no use as a target, for instance while the panel is not shown;
  // the key then falls back to Qt's order.
  if (target == nullptr || !target->isVisible() || !target->isEnabled()) return false;
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool CTabView::FocusCurrentList() {
  plat::ui::ReportList* list = GetCurrentList();
  // Reporting failure when no list is shown lets OnTabKey hand the key on instead of swallowing
  // it.
  if (list == nullptr || list->widget() == nullptr) return false;
  list->widget()->setFocus(Qt::TabFocusReason);
  return true;
}

void CTabView::SelectNextTab(int step) {
  const int count = GetTabCount();
  if (count == 0) return;
  // The remainder of a negative number is negative in C++, hence the added count. With 7 tabs, a
  // step of -1 from 0 gives (-1 + 7) % 7 = 6, and a step of 1 from 6 gives 0. The test for no tabs
  // above prevents a division by zero.
  const int next = ((tabs_.GetCurSel() + step) % count + count) % count;
  tabs_.SetCurSel(next);
  OnSelectionChange();
}

void CTabView::ShowCurrentTab() {
  CGSMSyncDoc* document = host_.Document();
  if (document == nullptr) return;
  const int tab = document->GetCurrentTab();
  currentTab_ = tab;
  if (tab < 0) return;
  if (tab >= tabkind::kCount || !HasTab(tab)) {
    // A document tab without a tab in this view is answered by asking the host for the address
    // book, and the view stays as it is until then. The test keeps the address book from asking
    // for itself again.
    if (tab != tabkind::kAddressBook) host_.SendCommand(tabcmd::kAddressBook);
    return;
  }
  const int position = PositionOfKind(tab);
  if (tabs_.GetCurSel() != position) tabs_.SetCurSel(position);
  // Worked out before EnsureList, which would create the missing list and hide the change. Showing
  // the same tab again then leaves the layout and the focus alone.
  const bool changed = shownKind_ != tab || !lists_[tab];
  EnsureList(tab);
  if (shownKind_ >= 0 && shownKind_ != tab && lists_[shownKind_]) lists_[shownKind_]->ShowWindow(plat::ui::SW_HIDE);
  // Set only after EnsureList, so that filling a new list does not yet update the panel for it;
  // OnListSelection does that once below. Layout reads both shownKind_ and panelShown_, so they
  // must be set before it runs.
  shownKind_ = tab;
  panelShown_ = info_ != nullptr && showPanel_[tab];
  if (changed) {
    Layout();
    lists_[tab]->SetFocus();
    OnListSelection();
    Invalidate();
  }
  // The commands the frame passes to the view go on to the shown list.
  SetCommandRoute(lists_[tab].get());
  host_.OnTabShown(tab);
}

// Returns the list of a kind and creates it on first use. Each special branch creates its list,
// connects it to its pane in the information view, stores it and fills it. If Create fails there,
// the slot is still empty and control falls through to the last branch, which builds a plain list,
// so the returned reference is valid either way.
plat::ui::ReportList& CTabView::EnsureList(int kind) {
  if (!lists_[kind] && kind == tabkind::kAddressBook) {
    auto list = std::make_unique<CAddressList>();
    list->SetServices(host_.AddressServices());
    if (list->Create(*this, 0)) {
      // A plain pointer to the object that lists_ owns, kept for the calls only the address list
      // offers. DestroyLists clears it before the list is deleted.
      addressList_ = list.get();
      lists_[kind] = std::move(list);
      if (info_) addressList_->SetDetailPane(info_->ShowContactPanel(true, host_.Document()));
      if (info_) (void)info_->ShowContactPanel(false, host_.Document());
      FillList(kind);
      return *lists_[kind];
    }
  }
  if (!lists_[kind] && (kind == tabkind::kEvents || kind == tabkind::kTasks)) {
    std::unique_ptr<CCalendarList> list;
    if (kind == tabkind::kEvents) {
      list = std::make_unique<CEventList>();
    } else {
      list = std::make_unique<CTaskList>();
    }
    list->SetEnvironment(host_.CalendarEnvironment());
    if (list->Create(*this, 0)) {
      list->widget()->setProperty(plat::ui::kControlIdProperty, kFirstListId + kind);
      // The first call obtains the detail window to connect, and the second, with -1, withdraws
      // the request. Which pane really shows is left to OnListSelection.
      if (info_) list->SetDetailPane(info_->ShowCalendarDetail(kind));
      if (info_) (void)info_->ShowCalendarDetail(-1);
      lists_[kind] = std::move(list);
      FillList(kind);
      return *lists_[kind];
    }
  }
  if (!lists_[kind] && (kind == tabkind::kReceived || kind == tabkind::kSent)) {
    std::unique_ptr<CMessageList> list;
    if (kind == tabkind::kReceived) {
      list = std::make_unique<CMessageRecList>();
    } else {
      list = std::make_unique<CMessageSendList>();
    }
    list->SetHost(host_.MessageListHost());
    if (list->Create(*this, 0)) {
      list->widget()->setProperty(plat::ui::kControlIdProperty, kFirstListId + kind);
      // The list shows its focused message in its preview itself.
      if (info_) {
        CMessagePreview* preview = info_->ShowMessagePreview(kind == tabkind::kReceived, host_.Document(), host_.EmsMedia());
        list->SetPreview(preview);
        // Here the link runs both ways: the list knows its preview and the preview of received
        // messages knows its list. DestroyLists has to cut both directions.
        if (preview != nullptr && kind == tabkind::kReceived) preview->SetReceivedList(list.get());
        (void)info_->ShowMessagePreview(std::nullopt, host_.Document(), {});
      }
      lists_[kind] = std::move(list);
      FillList(kind);
      return *lists_[kind];
    }
  }
  if (!lists_[kind] && (kind == tabkind::kIncomingCalls || kind == tabkind::kOutgoingCalls)) {
    const bool incoming = kind == tabkind::kIncomingCalls;
    std::unique_ptr<CDialList> list;
    if (incoming) {
      list = std::make_unique<CDialRecList>();
    } else {
      list = std::make_unique<CDialSendList>();
    }
    list->SetHost(host_.CallListHost());
    if (list->Create(*this, 0)) {
      list->widget()->setProperty(plat::ui::kControlIdProperty, kFirstListId + kind);
      if (info_) list->SetDetailPane(info_->ShowCallPanel(incoming, host_.Document()));
      if (info_) (void)info_->ShowCallPanel(std::nullopt, host_.Document());
      lists_[kind] = std::move(list);
      FillList(kind);
      return *lists_[kind];
    }
  }
  if (!lists_[kind]) {
    auto* view = new QTreeView(widget());
    view->setProperty(plat::ui::kControlIdProperty, kFirstListId + kind);
    view->setObjectName(QString("list%1").arg(kind));
    view->setAlternatingRowColors(false);
    auto list = std::make_unique<plat::ui::ReportList>();
    list->SetParentWindow(this);
    list->Attach(view);
    // Without a document the shape is empty and the list gets no columns. They are set only here,
    // since FillList replaces rows alone.
    const DocumentRows shape = host_.Document() != nullptr ? RowsForTab(*host_.Document(), kind) : DocumentRows{};
    for (std::size_t c = 0; c < shape.columns.size(); ++c) {
      list->InsertColumn(static_cast<int>(c), shape.columns[c], plat::ui::LVCFMT_LEFT, shape.widths[c]);
    }
    lists_[kind] = std::move(list);
    // With the view as context object, Qt drops the connection when the view is destroyed.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                     [this] { OnListSelection(); });
    FillList(kind);
    view->show();
  }
  return *lists_[kind];
}

// Brings a list up to date with the document. The address, calendar, message and call lists
// rebuild themselves; only a plain list has its rows replaced here. A kind whose list has not been
// created is skipped.
void CTabView::FillList(int kind) {
  plat::ui::ReportList* list = lists_[kind].get();
  CGSMSyncDoc* document = host_.Document();
  if (list == nullptr) return;
  if (kind == tabkind::kAddressBook && addressList_ != nullptr) {
    // The document decides the view (-1 without the phone's contact memory).
    const int mode = document != nullptr ? document->GetVCardView() : viewmode::kClassic;
    if (mode != addressList_->GetViewMode()) addressList_->SetViewMode(mode);
    else addressList_->Refresh();
    return;
  }
  if (auto* calendar = dynamic_cast<CCalendarList*>(list)) {
    calendar->Refresh();
    return;
  }
  if (auto* messages = dynamic_cast<CMessageList*>(list)) {
    messages->Refresh();
    return;
  }
  if (auto* calls = dynamic_cast<CDialList*>(list)) {
    calls->Refresh();
    return;
  }
  // Deleting and inserting rows can fire the selection signal, and filling_ makes OnListSelection
  // ignore it while the rows are incomplete. The panel is then updated once at the end, and only
  // if this list is the one shown.
  filling_ = true;
  list->SetRedraw(false);
  list->DeleteAllItems();
  if (document != nullptr) {
    const DocumentRows rows = RowsForTab(*document, kind);
    int index = 0;
    for (const DocumentRow& row : rows.rows) {
      // A row without texts still gets an empty first cell, so that its item data has a row to
      // belong to.
      const int at = list->InsertItem(index, row.texts.empty() ? std::string() : row.texts[0]);
      for (std::size_t c = 1; c < row.texts.size(); ++c) list->SetItemText(at, static_cast<int>(c), row.texts[c]);
      list->SetItemData(at, row.data);
      ++index;
    }
  }
  list->SetRedraw(true);
  filling_ = false;
  if (kind == shownKind_) OnListSelection();
}

// Compares the item data of the rows with the object's address and lets the first match decide. No
// value means that no created list holds the object, which callers must tell apart from false, a
// row that is there but not selected.
std::optional<bool> CTabView::RowSelection(std::initializer_list<int> kinds, const void* item) const {
  const auto data = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item));
  for (const int kind : kinds) {
    const plat::ui::ReportList* list = lists_[static_cast<std::size_t>(kind)].get();
    if (list == nullptr) continue;
    for (int row = 0; row < list->GetItemCount(); ++row) {
      if (list->GetItemData(row) == data) return list->GetItemState(row, plat::ui::LVIS_SELECTED) != 0;
    }
  }
  return std::nullopt;
}

std::optional<bool> CTabView::IsSelectedInList(const CContactNumber& entry) const {
  return RowSelection({tabkind::kAddressBook}, &entry);
}

std::optional<bool> CTabView::IsSelectedInList(const CMessageRecord& message) const {
  return RowSelection({tabkind::kReceived, tabkind::kSent}, &message);
}

std::optional<bool> CTabView::IsSelectedInList(const CCalendarItem& item) const {
  return RowSelection({tabkind::kEvents, tabkind::kTasks}, &item);
}

void CTabView::Refresh(DocumentPart part) {
  bool waiting = false;
  for (int kind = 0; kind < tabkind::kCount; ++kind) {
    if (!lists_[kind] || PartOfKind(kind) != part) continue;
    // While holding_ is set, an empty list is left unfilled, and the document is asked below to
    // update the status figures of this part instead. Lists not yet created are passed over, as
    // EnsureList fills them when they are made.
    if (holding_ && lists_[kind]->GetItemCount() == 0) {
      waiting = true;
      continue;
    }
    FillList(kind);
  }
  CGSMSyncDoc* document = host_.Document();
  if (!waiting || document == nullptr) return;
  switch (part) {
    case DocumentPart::Contacts: document->UpdateContactMemoryStatus(); break;
    case DocumentPart::Messages: document->UpdateMessageCounters(); break;
    case DocumentPart::Calls: document->UpdateCallStatus(); break;
    case DocumentPart::Calendar:
      document->UpdateEventMemoryStatus();
      document->UpdateTaskMemoryStatus();
      break;
  }
}

// Takes the lists down in a fixed order: save the column widths, cut the command route, disconnect
// the detail panes and previews, and only then delete. Deleting earlier would leave the panel or
// the command route with pointers to lists that are gone.
void CTabView::DestroyLists() {
  // The widths the user gave the event and task columns are kept while
  // their windows still tell them.
  for (auto& list : lists_) {
    if (auto* calendar = dynamic_cast<CCalendarList*>(list.get()); calendar != nullptr && calendar->widget() != nullptr) {
      calendar->SaveColumnWidths();
    }
  }
  SetCommandRoute(nullptr);
  if (info_) info_->SetDetailText({});
  if (addressList_ != nullptr) addressList_->SetDetailPane(nullptr);
  for (auto& list : lists_) {
    if (auto* calendar = dynamic_cast<CCalendarList*>(list.get())) calendar->SetDetailPane(nullptr);
    if (auto* calls = dynamic_cast<CDialList*>(list.get())) calls->SetDetailPane(nullptr);
  }
  if (info_) (void)info_->ShowCallPanel(std::nullopt, nullptr);
  for (auto& list : lists_) {
    if (auto* messages = dynamic_cast<CMessageList*>(list.get())) messages->SetPreview(nullptr);
  }
  if (info_) {
    for (bool received : {true, false}) {
      if (CMessagePreview* preview = info_->GetMessagePreview(received)) {
        preview->SetReceivedList(nullptr);
        preview->ShowMessage(nullptr);
      }
    }
    (void)info_->ShowMessagePreview(std::nullopt, nullptr, {});
  }
  addressList_ = nullptr;
  for (auto& list : lists_) {
    if (!list) continue;
    // The view is noted before its list is deleted. If the list's destructor deletes the view as
    // well, the QPointer turns null and the delete below does nothing, so the widget is not freed
    // twice.
    QPointer<QWidget> view = list->widget();
    list.reset();
    delete view.data();  // the list's own window goes with it (unless it took it along)
  }
  // GetCurrentList now returns null, and the next ShowCurrentTab counts as a change and lays the
  // view out afresh.
  shownKind_ = -1;
}

void CTabView::SelectInAddressList(const CContactNumber& entry) {
  // Until the address list exists, this call and the three methods below do nothing; EnsureList
  // fills the list from the document when it is created.
  if (addressList_ != nullptr) (void)addressList_->SelectEntry(&entry, false, true);
}

void CTabView::SetAddressViewMode(int vCardView) {
  if (addressList_ != nullptr) addressList_->SetViewMode(vCardView);
}

void CTabView::SetAddressGrouping(bool users) {
  if (addressList_ != nullptr) addressList_->ShowUserColumns(users);
}

// The rows are made from the document; a new entry comes with a refill.
void CTabView::InsertAddressEntry(const CContactNumber&) {
  if (addressList_ != nullptr) addressList_->Refresh();
}

plat::ui::ReportList* CTabView::GetCurrentList() const { return shownKind_ >= 0 ? lists_[shownKind_].get() : nullptr; }

plat::ui::ReportList* CTabView::GetList(int kind) const {
  return kind >= 0 && kind < tabkind::kCount ? lists_[kind].get() : nullptr;
}

// Builds one "heading: value" line per filled column of the first selected row. Columns A, B and C
// holding 1, nothing and 3 give "A: 1" and "C: 3". A missing list gives an empty text, a list
// without a selection a short notice.
std::string CTabView::DetailText(int kind) const {
  plat::ui::ReportList* list = GetList(kind);
  if (list == nullptr) return {};
  const int row = list->GetNextItem(-1, plat::ui::LVNI_SELECTED);
  if (row < 0) return "No line is selected.";
  auto* view = qobject_cast<QTreeView*>(list->widget());
  std::string text;
  // A message list's first cell is only its type-ahead key.
  const int first = dynamic_cast<CMessageList*>(list) != nullptr ? 1 : 0;
  for (int c = first; c < list->GetColumnCount(); ++c) {
    const std::string value = list->GetItemText(row, c);
    if (value.empty()) continue;
    const QString heading = view != nullptr ? view->model()->headerData(c, Qt::Horizontal).toString() : QString();
    if (!text.empty()) text += '\n';
    text += heading.toStdString() + ": " + value;
  }
  return text;
}

void CTabView::OnListSelection() {
  // The contact, call and message panes are told below about the shown list, including when it is
  // not theirs, so that a pane left from the previous tab is withdrawn. The plain detail text is
  // used only when no special pane takes the list.
  if (filling_ || !info_ || shownKind_ < 0) return;
  // The address list shows its focused entry in its panel itself.
  (void)info_->ShowContactPanel(shownKind_ == tabkind::kAddressBook && addressList_ != nullptr, host_.Document());
  // The call lists show their focused call in their panels, the calendar
  // lists their focused item in their detail windows.
  const auto* calls = dynamic_cast<const CDialList*>(lists_[shownKind_].get());
  const bool callPanel = info_->ShowCallPanel(calls != nullptr ? std::optional<bool>(calls->IsIncoming()) : std::nullopt,
                                              host_.Document()) != nullptr;
  // The message lists show their focused message in their previews.
  const auto* messages = dynamic_cast<const CMessageList*>(lists_[shownKind_].get());
  const bool preview =
      info_->ShowMessagePreview(messages != nullptr ? std::optional<bool>(messages->IsReceivedList()) : std::nullopt,
                                host_.Document(), host_.EmsMedia()) != nullptr;
  if (shownKind_ == tabkind::kAddressBook && addressList_ != nullptr) return;
  if (callPanel || preview) {
    (void)info_->ShowCalendarDetail(-1);
    return;
  }
  if (info_->ShowCalendarDetail(dynamic_cast<CCalendarList*>(lists_[shownKind_].get()) != nullptr ? shownKind_ : -1)) return;
  info_->SetDetailText(DetailText(shownKind_));
}

void CTabView::ShowInfoPanel(bool show) {
  // With no list on show there is no kind to store the choice under, so the panel is only closed.
  if (currentTab_ < 0 || shownKind_ < 0) {
    panelShown_ = false;
    Layout();
    return;
  }
  // The choice is remembered even if the visible state does not change, and reaches the profile
  // through SavePanelSettings.
  showPanel_[shownKind_] = show;
  // The events and tasks tabs share their panel choice with the call tabs
  // that used to sit at their positions.
  if (shownKind_ == tabkind::kEvents) showPanel_[tabkind::kIncomingCalls] = show;
  // The copying goes one way: a choice made on a call tab leaves the events and tasks tabs as they
  // were.
  if (shownKind_ == tabkind::kTasks) showPanel_[tabkind::kOutgoingCalls] = show;
  const bool shown = info_ != nullptr && show;
  if (shown == panelShown_) return;
  panelShown_ = shown;
  Layout();
  if (shown) UpdateWindow();
  // The received message now in view has been read.
  if (shown && shownKind_ == tabkind::kReceived) {
    if (CMessagePreview* preview = info_->GetMessagePreview(true)) preview->MarkReadIfShown();
  }
}

// Places the list and the panel for the current widget size and tab. It runs on each resize and
// whenever the shown list or panel changes, and does nothing before the widget exists.
void CTabView::Layout() {
  QWidget* self = widget();
  if (self == nullptr) return;
  auto* bar = qobject_cast<QTabBar*>(tabs_.widget());
  // QRect::bottom() is the last row inside the rectangle, hence the 1. A bar at y 2 with a height
  // of 24 has bottom() 25, so tabBottom is 26 and the list starts at 34.
  const int tabBottom = bar != nullptr ? bar->geometry().bottom() + 1 : 0;
  const plat::ui::Rect client{0, 0, self->width(), self->height()};
  std::optional<int> detail;
  // The height stays unset when the panel is switched off or no list is shown; ComputeTabLayout
  // then returns no info rectangle and the panel is hidden below.
  if (info_ && panelShown_ && shownKind_ >= 0) detail = info_->DetailHeightOf(shownKind_);
  const TabLayout layout = ComputeTabLayout(client, tabBottom, detail);
  listRect_ = layout.list;
  if (info_) {
    if (layout.info) {
      info_->MoveWindow(*layout.info);
      info_->ShowWindow(plat::ui::SW_SHOW);
    } else {
      info_->ShowWindow(plat::ui::SW_HIDE);
    }
  }
  if (plat::ui::ReportList* list = GetCurrentList()) {
    list->MoveWindow(layout.list);
    list->ShowWindow(plat::ui::SW_SHOW);
  }
  // The frame is painted around listRect_, so the background must be redrawn once that has moved.
  self->update();
}

void CTabView::PaintBackground(QWidget& widget) {
  QPainter painter(&widget);
  const QPalette& pal = widget.palette();
  painter.fillRect(widget.rect(), pal.color(QPalette::Window));
  if (listRect_.IsEmpty()) return;
  // Two pixels more on each side leave room for the two rings, so a list at (8, 34) has its frame
  // start at (6, 32). The information panel is widened by the same 2 pixels in ComputeTabLayout
  // and lines up with the outer ring.
  const QRect r(listRect_.left - 2, listRect_.top - 2, listRect_.Width() + 4, listRect_.Height() + 4);
  // Outer ring: shadow at top and left, highlight at bottom and right; the
  // inner ring: dark shadow, then the face colour.
  painter.setPen(pal.color(QPalette::Mid));
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(pal.color(QPalette::Light));
  // Drawn after the shadow lines, so the bottom-left and top-right corner pixels, which both pairs
  // touch, end up in the lighter colour. The inner ring follows the same order.
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
  const QRect inner = r.adjusted(1, 1, -1, -1);
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawLine(inner.topLeft(), inner.topRight());
  painter.drawLine(inner.topLeft(), inner.bottomLeft());
  painter.setPen(pal.color(QPalette::Window));
  painter.drawLine(inner.bottomLeft(), inner.bottomRight());
  painter.drawLine(inner.topRight(), inner.bottomRight());
}

}  // namespace dravinsel
