// The wizard's dialog: its list, buttons, layout, painting, the edit mode
// with its tabs and the editor panel it hosts.
#include <QComboBox>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>

#include "kvshx/media/importwizard/DropWizard.h"
#include "kvshx/media/importwizard/ImportParamDlgs.h"
#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/media/player/Videos.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/messages/Messages.h"
#include "platform/text/CaseMapping.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Graphics.h"
#include "ui_DropWizardDlg.h"
#include "ui_ImportEncodingDlg.h"
#include "ui_ImportNameDlg.h"

namespace kvshx {
namespace {

// Lets the user check the dropped files, edit them in a hosted panel and start adding them.
// Checking rows sets m_bAccepted in the import items and decides the buttons; OnModify makes an
// edit copy and a tab for each file that can be edited. ShowEditItem asks an open panel to leave,
// and CreatePanel then makes or reuses one and posts the message that opens the file. The wizard
// speaks to the panel by notifications, and the panel's side answers by window messages. The end
// is posted to m_hPassWnd, so EndWizard can take panel, host and dialog down outside their own
// handlers.
constexpr char kPanelHostClass[] = "DropWizardPanel_NSClass";
constexpr std::uint32_t kPanelHostId = 1200;
constexpr plat::ui::Color kDialogBackground = plat::ui::RGB(199, 220, 232);
// Codes for m_nCode. The second one goes out with a kFinish value in m_nValue2.
constexpr std::uint32_t kNotifyOpenFile = 2, kNotifyFinish = 50;
// Why the panel has to finish: all files are to be added, the user cancelled, or another tab was
// chosen.
constexpr std::uint32_t kFinishAddAll = 1, kFinishCancel = 2, kFinishLeave = 99;
// The order counts: OnCommand sends 3 plus the place in this array, and m_nComboBottom is indexed
// the same way.
constexpr int kCombos[] = {IDC_DW_FORMAT, IDC_DW_AUDIO_ENCODER, IDC_DW_ATTRIBUTES, IDC_DW_VIDEO_ENCODER};

// "title.ext" in lower case with its first letter upper case, at most 255 characters.
std::u16string TabText(std::u16string_view title, std::u16string_view extension) {
  std::u16string text = plat::WideLower(std::u16string(title) + std::u16string(extension));
  if (text.size() > 255) text.resize(255);
  // The empty check guards text[0]. Only one unit is replaced, so the length stays: HOLIDAY and
  // .JPG give Holiday.jpg.
  if (!text.empty()) text[0] = plat::WideUpper(std::u16string_view(text).substr(0, 1))[0];
  return text;
}

// Lo and Hi split a packed size into 16-bit halves without sign: 0x01E00280 gives width 640 and
// height 480.
std::int32_t Lo(plat::LParam value) { return std::int32_t(value & 0xFFFF); }
std::int32_t Hi(plat::LParam value) { return std::int32_t((value >> 16) & 0xFFFF); }

}  // namespace

// The templates must be known before a dialog is made by its id, so Show calls this ahead of
// CreateModeless.
void RegisterImportWizardTemplates() {
  RegisterNSDialogTemplate(plat::ui::UiTemplate<Ui::DropWizardDlg>(IDD_DROP_WIZARD));
  RegisterNSDialogTemplate(plat::ui::UiTemplate<Ui::ImportEncodingDlg>(IDD_IMPORT_ENCODING));
  RegisterNSDialogTemplate(plat::ui::UiTemplate<Ui::ImportNameDlg>(IDD_IMPORT_NAME));
}

void UnregisterImportWizardClasses() {
  (void)plat::UnregisterClass(kPanelHostClass);
  (void)plat::UnregisterClass(kDropWizardPassClass);
}

// Child window of the dialog in which the panel's panes live. It holds only a reference to the
// wizard, so it must not outlive it; both the wizard's destructor and EndWizard reset it before
// the dialog's window is destroyed.
class CDropWizard::CPanelHost final : public CNSWindow {
 public:
  explicit CPanelHost(CDropWizard& wizard) : wizard_(wizard) {}
  // Destroyed here, while WindowProc of this class can still be reached; in the base destructor a
  // virtual call would no longer come here.
  ~CPanelHost() override { DestroyWindowNow(); }
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override {
    switch (message) {
      // These three go on with their parameters unchanged but with the dialog's handle in place of
      // the host's.
      case WM_DW_PANEL_ANSWER:
      case WM_DW_CREATE_PANEL:
      case plat::WM_COMMAND:
        // What the panes tell their host's window is the wizard's.
        if (wizard_.m_hWnd) return wizard_.WindowProc(wizard_.m_hWnd, message, wParam, lParam);
        return 0;
      case plat::WM_PAINT: {
        // Under the panel: the wizard's gradient, should the panel leave a part uncovered.
        plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
        if (dc == nullptr) return 0;
        const plat::WindowRect client = NSClientRect(hWnd);
        plat::ui::Graphics g(dc->painter());
        g.FillVerticalGradient({0, 0, float(client.width()), float(client.height())}, 0xFF428EB6u, 0xFFC7DDE8u,
                               NSPanelBlend());
        return 0;
      }
      default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
    }
  }

 private:
  CDropWizard& wizard_;
};

CDropWizard::CDropWizard() : m_pUi(MakeApplicationDropWizardUi()) {
  m_nKind = kImportWizard;
  // Made in the constructor, ahead of Show, because Close posts the end to this window and it has
  // to outlast the dialog.
  CreatePassWindow();
}

// Takes things down from the inside out: the panel, the host it lives in, the dialog, and last the
// pass window. EndWait comes first, since it needs m_hWnd to release the capture.
CDropWizard::~CDropWizard() {
  EndWait();
  DeletePanel();
  m_pPanelSurface = nullptr;
  m_pPanelHost.reset();
  (void)DestroyWindowNow();
  // The user data is zeroed before the window goes, so a message that arrives during its
  // destruction reads 0 there.
  if (m_hPassWnd) {
    (void)plat::SetWindowUserData(m_hPassWnd, 0);
    (void)plat::DestroyWindow(m_hPassWnd);
  }
}

namespace {

// The list's rows drawn by the wizard rather than by the list's style.
class CDropWizardRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Draws one cell: fill, text, grid lines, then its share of the focus rectangle. The base
  // class's paint is not called, so whatever a cell shows has to be drawn here.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* view = qobject_cast<const QTreeView*>(option.widget);
    const QRect cell = option.rect;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette& palette = option.palette;
    painter->save();
    // The clip keeps text inside its column and lets the row-wide focus rectangle below show only
    // this cell's slice. restore() at the end removes it.
    painter->setClipRect(cell);
    painter->fillRect(cell, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    // The 4 pixels are the two margins of 2 used for x: a cell 100 wide leaves 96 for the text.
    const QString text = CDropWizard::FitCellText(index.data(Qt::DisplayRole).toString(), metrics, cell.width() - 4);
    const bool right = (index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) != 0;
    // QRect::right() is the last pixel inside, so in a cell from 0 with width 100 a text 30 wide
    // starts at 99 - 2 - 30 = 67.
    const int x = right ? cell.right() - 2 - metrics.horizontalAdvance(text) : cell.left() + 2;
    // drawText takes the baseline at this point, hence the ascent on top of one pixel of margin.
    painter->drawText(QPoint(x, cell.top() + 1 + metrics.ascent()), text);
    // A view without this property reads as 0 and gets no grid.
    if (view != nullptr && (view->property("nsExtendedStyle").toUInt() & NS_LVS_EX_GRIDLINES) != 0) {
      painter->setPen(palette.color(QPalette::Mid));
      painter->drawLine(cell.topRight(), cell.bottomRight());
      painter->drawLine(cell.bottomLeft(), cell.bottomRight());
      painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
    }
    // Rows are compared rather than indexes, so each cell of the current row takes part.
    if (view != nullptr && view->currentIndex().row() == index.row() && view->hasFocus()) {
      // The focus rectangle goes round the whole row: each cell draws its part.
      const int columns = index.model()->columnCount(index.parent());
      const QRect first = view->visualRect(index.siblingAtColumn(0));
      const QRect last = view->visualRect(index.siblingAtColumn(columns - 1));
      QPen pen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
      pen.setStyle(Qt::DotLine);
      painter->setPen(pen);
      // Left and right come from the first and last column, top and bottom from this cell. With
      // columns of 250, 120, 80 and 250 side by side the rectangle spans 700.
      painter->drawRect(QRect(QPoint(first.left(), cell.top()), QPoint(last.right(), cell.bottom())));
    }
    painter->restore();
  }
  // Only the height is replaced. It depends on the font alone, not on the cell, which
  // setUniformRowHeights relies on, as the view then takes one row's height for all.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(CDropWizard::OwnerDrawnRowHeight(QFontMetrics(option.font)));
    return size;
  }
};

}  // namespace

// Shortens text for a cell. A text that just fits gets no dots; a width too small even for the
// dots still gives the dots, which the clip in paint then cuts.
QString CDropWizard::FitCellText(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  // Characters taken off the end until the rest and "..." fit.
  QString kept = text;
  while (!kept.isEmpty() && metrics.horizontalAdvance(kept + QStringLiteral("...")) > width) kept.chop(1);
  return kept + QStringLiteral("...");
}

// A font with height 16, descent 3 and leading 0 gives 20 pixels. One pixel lies above the text in
// paint, and the rest of the extra falls below it.
int CDropWizard::OwnerDrawnRowHeight(const QFontMetrics& metrics) {
  return metrics.height() + metrics.descent() + metrics.leading() + 1;
}

// Returns the open dialog if there is one, so a second call makes no new window. An empty handle
// means that the dialog could not be made.
NSWindowHandle CDropWizard::Show(NSWindowHandle parent) {
  if (m_hWnd) return m_hWnd;
  RegisterImportWizardTemplates();
  const NSWindowHandle hDlg = CreateModeless(parent, IDD_DROP_WIZARD, true);
  if (!hDlg) {
    LogError("CDropWizard::Show - the dialog could not be made");
    return {};
  }
  // First not topmost, then topmost, without moving or sizing it.
  NSSetTopmost(hDlg, false);
  NSSetTopmost(hDlg, true);
  return hDlg;
}

namespace {

// The dialog's small icon: the module's icon 101 at the small-icon size.
constexpr std::uint32_t kDropWizardIcon = 101;
constexpr int kSmallIconSide = 16;

// A missing dialog, module or picture, or bytes that Qt cannot read, leaves the icon as it was;
// the dialog works without it.
void SetWizardIcon(NSWindowHandle hDlg) {
  plat::ui::Dialog* dialog = NSDialogOf(hDlg);
  const CAppDatas* app = CAppDatas::PeekInstance();
  const CResourceModule* module = app != nullptr ? app->GetModuleInstance() : nullptr;
  if (dialog == nullptr || dialog->widget() == nullptr || module == nullptr) return;
  const std::optional<std::string> bytes = module->LoadPicture(kDropWizardIcon);
  QImage image;
  if (!bytes || !image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), int(bytes->size()))) return;
  // The picture is fitted inside the square with its proportions kept: 32 by 16 becomes 16 by 8.
  dialog->widget()->setWindowIcon(QIcon(QPixmap::fromImage(
      image.scaled(kSmallIconSide, kSmallIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
}

}  // namespace

// The order matters: columns come before rows, Initialise() before m_Rows is read, and the combo
// boxes' offsets before LayOutControls, which places the boxes by them.
void CDropWizard::OnInitDialog(NSWindowHandle hDlg) {
  // Held in a member because OnPaint and the label colours go on using the brush while the dialog
  // is open.
  m_pBrush = NSCreateSolidBrush(kDialogBackground);
  if (plat::ui::Dialog* dialog = NSDialogOf(hDlg); dialog != nullptr && dialog->widget() != nullptr)
    dialog->widget()->setMinimumSize(kDropWizardMinSize, kDropWizardMinSize);
  // Keeps OnListNotify quiet while the rows are filled in. Otherwise the first check mark set
  // below could start a recount over a half-filled list and write wrong m_bAccepted values into
  // the items.
  m_bFilling = true;
  SetWizardIcon(hDlg);
  NSListViewSetExtendedStyle(hDlg, IDC_DW_LIST, NS_LVS_EX_FULLROWSELECT | NS_LVS_EX_CHECKBOXES | NS_LVS_EX_GRIDLINES);
  if (plat::ui::Dialog* dialog = NSDialogOf(hDlg); m_bOwnerDrawnRows && dialog != nullptr) {
    if (auto* list = qobject_cast<QTreeWidget*>(dialog->FindControl(IDC_DW_LIST))) {
      // The list as parent deletes the delegate; setItemDelegate itself does not take ownership.
      list->setItemDelegate(new CDropWizardRowDelegate(list));
      list->setUniformRowHeights(true);
    }
  }
  const std::pair<std::uint32_t, int> columns[] = {{importtext::kColumnFile, 250},
                                                   {importtext::kColumnState, 120},
                                                   {importtext::kColumnSize, 80},
                                                   {importtext::kColumnRemarks, 250}};
  for (int c = 0; c < 4; ++c)
    NSListViewInsertColumn(hDlg, IDC_DW_LIST, c, Text(columns[c].first), columns[c].second,
                           columns[c].first == importtext::kColumnSize);
  (void)Initialise();
  // Kept from before the user changes anything: OnModify enters editing only if at least one file
  // was accepted at the start.
  m_nInitialAccepted = m_nAccepted;
  for (std::size_t i = 0; i < m_Rows.size(); ++i) {
    const CImportRow& row = m_Rows[i];
    // The texts go to the row the list reports back. OnListNotify and OnModify take row i for file
    // i, so the rows must stay in the order of the import list.
    const int at = NSListViewInsertItem(hDlg, IDC_DW_LIST, int(i), row.file, {});
    NSListViewSetItemText(hDlg, IDC_DW_LIST, at, 1, row.state);
    NSListViewSetItemText(hDlg, IDC_DW_LIST, at, 2, row.size);
    NSListViewSetItemText(hDlg, IDC_DW_LIST, at, 3, row.remark);
    NSListViewSetCheckState(hDlg, IDC_DW_LIST, at, row.checked);
  }
  m_bFilling = false;
  const plat::WindowRect client = NSGetClientRect(hDlg);
  // Remembers how far each box ends above the lower edge, so that it keeps that distance when the
  // dialog grows: a client height of 500 and a bottom at 460 give 40.
  for (std::size_t i = 0; i < 4; ++i)
    m_nComboBottom[i] = std::max(0, client.height() - NSGetDlgItemRect(hDlg, kCombos[i]).bottom);
  NSShowDlgItem(hDlg, IDC_DW_ADVANCED, false);
  NSShowDlgItem(hDlg, IDC_DW_TABS, false);
  for (int id : kCombos) NSShowDlgItem(hDlg, id, false);
  ApplyButtonStates(hDlg);
  LayOutControls(hDlg);
}

void CDropWizard::ApplyButtonStates(NSWindowHandle hDlg) {
  NSEnableDlgItem(hDlg, IDC_DW_ADD_ALL, m_bAddAllEnabled);
  NSEnableDlgItem(hDlg, IDC_DW_MODIFY, m_bModifyEnabled);
}

// Serves the dialog's own messages and the wizard's WM_DW ones, some of which CPanelHost passes
// on. PrepareItem is also reached from here, with the item's number in wParam.
plat::LResult CDropWizard::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                      plat::LParam lParam) {
  switch (message) {
    case WM_NS_INITDIALOG: OnInitDialog(hWnd); return 1;
    // The low 16 bits of wParam carry the control's id, the next 16 its notification code.
    case WM_NS_COMMAND: OnCommand(hWnd, unsigned(wParam & 0xFFFF), unsigned((wParam >> 16) & 0xFFFF)); return 0;
    case WM_NS_NOTIFY:
      if (const auto* notify = reinterpret_cast<const NSListNotify*>(lParam); notify != nullptr)
        OnListNotify(hWnd, *notify);
      return 0;
    case WM_NS_SIZE: OnSize(hWnd, Lo(lParam), Hi(lParam)); return 0;
    case WM_NS_PAINT: OnPaint(hWnd); return 0;
    case WM_NS_CTLCOLORSTATIC: {
      const int id = NSCtlColorId(lParam);
      // Only these two labels are coloured here, with the brush that also fills the dialog, so
      // they blend into it.
      if (id != IDC_DW_EXPLANATION && id != IDC_DW_LABEL) return 0;
      (void)NSSetBkMode(wParam, plat::ui::TRANSPARENT);
      return NSBrushResult(m_pBrush.get());
    }
    case WM_NS_CLOSE: OnCancel(hWnd); return 0;
    case WM_DW_SHOW_ITEM: ShowEditItem(int(wParam)); return 0;
    case WM_DW_OPEN_IN_PANEL: OpenInPanel(int(wParam)); return 0;
    case WM_DW_PANEL_ANSWER: OnPanelAnswer(int(wParam)); return 0;
    // The way back into CreatePanel after ShowEditItem has asked an open panel to leave.
    case WM_DW_CREATE_PANEL: CreatePanel(); return 0;
    case WM_DW_PREPARE_ITEM: PrepareItem(std::size_t(wParam)); return 0;
    case WM_NS_DESTROY: return 0;
    default: return 0;
  }
}

// Only asks the panel to finish. The callers return right after it and the work goes on when a
// WM_DW message comes back, so nothing after this call may count on the panel being done.
void CDropWizard::SendFinish(std::uint32_t value) {
  CViewNotification notification;
  notification.m_Texts.fill(u" ");
  notification.m_nCode = kNotifyFinish;
  notification.m_nValue2 = value;
  Notify(std::move(notification));
}

void CDropWizard::OnCommand(NSWindowHandle hDlg, unsigned id, unsigned code) {
  switch (id) {
    case IDC_DW_ADD_ALL:
      // Code 0 is a plain click, as BN_CLICKED in Windows; the other three buttons act on any
      // code.
      if (code == 0) OnAddAll(hDlg);
      return;
    case IDC_DW_CANCEL: OnCancel(hDlg); return;
    case IDC_DW_MODIFY: OnModify(hDlg); return;
    case IDC_DW_ADVANCED: OnAdvanced(hDlg); return;
    default: break;
  }
  if (code != NS_CBN_SELCHANGE) return;
  // The combo boxes' changes go to the panel as notifications 3 to 6.
  for (std::uint32_t i = 0; i < 4; ++i) {
    if (int(id) != kCombos[i]) continue;
    CViewNotification notification;
    notification.m_Texts.fill(u" ");
    // Gives 3 for the format box, 4 for audio, 5 for attributes and 6 for video.
    notification.m_nCode = 3 + i;
    Notify(std::move(notification));
  }
}

// Starts the adding. With an open panel the work goes on in OnPanelAnswer, after the panel has
// finished its file; without one the preparation starts right here.
void CDropWizard::OnAddAll(NSWindowHandle hDlg) {
  NSShowDialog(hDlg, false);
  WaitPumping(500, true);
  // WaitPumping lets messages run, so the wizard may have been closed in the meantime.
  if (m_bClosed || !m_hWnd) return;
  BeginWait(hDlg);
  NSEnableDlgItem(hDlg, IDC_DW_ADD_ALL, false);
  m_bAddAllEnabled = false;
  if (m_pPanel) {
    if (m_pUi && !m_bWaitShown) m_pUi->OpenWaitDialog(int(FileCount()));
    // Remembers the wait dialog, so that it is not opened twice and EndWizard knows to close it.
    m_bWaitShown = true;
    SendFinish(kFinishAddAll);
    return;
  }
  m_bWaitShown = true;
  StartPreparation();
}

void CDropWizard::BeginWait(NSWindowHandle hDlg) {
  // Without this test a second call would save the wait cursor as the one to restore.
  if (m_bWaitCursor) return;
  m_bWaitCursor = true;
  m_nRestoreCursor = plat::ui::SetCursor(plat::ui::CursorShape::Wait);
  (void)plat::SetCapture(hDlg);
}

void CDropWizard::EndWait() {
  if (!m_bWaitCursor) return;
  m_bWaitCursor = false;
  (void)plat::ui::SetCursor(m_nRestoreCursor);
  // Released only if the dialog still has the capture, as another window may have taken it since.
  if (m_hWnd && plat::GetCapture() == m_hWnd) (void)plat::ReleaseCapture();
}

// The flag is set before the panel is told, because IsStoreSuppressed reads it while the panel
// finishes. With a panel the closing waits for its answer; without one it starts at once.
void CDropWizard::OnCancel(NSWindowHandle hDlg) {
  NSEnableDlgItem(hDlg, IDC_DW_CANCEL, false);
  m_bCancelRequested = true;
  if (m_pPanel) {
    SendFinish(kFinishCancel);
    return;
  }
  // 2 goes through EndWizard to the close handler. OnModify uses the same code when there is
  // nothing to edit.
  Close(2);
}

void CDropWizard::OnModify(NSWindowHandle hDlg) {
  // The list is hidden but kept, since its check marks are read below and again by OnListNotify.
  for (int id : {IDC_DW_MODIFY, IDC_DW_EXPLANATION, IDC_DW_LABEL, IDC_DW_LIST}) NSShowDlgItem(hDlg, id, false);
  NSShowDlgItem(hDlg, IDC_DW_TABS, true);
  m_bEditMode = true;
  // Frees the earlier copies, so pointers got from Current() are no longer valid after this.
  m_EditList.clear();
  NSTabDeleteAllItems(hDlg, IDC_DW_TABS);
  CMediaProbe* probe = m_pProbe;
  for (std::size_t i = 0; i < FileCount(); ++i) {
    const CImportItem& item = *(*m_pImportList)[i];
    // A file left out here keeps its place in the import list and only gets no copy and no tab.
    if (item.m_bAccepted == 0 || !NSListViewGetCheckState(hDlg, IDC_DW_LIST, int(i)) || item.m_bNotEditable != 0)
      continue;
    // Fields are copied one by one. One that is not named below keeps its default in the copy, so
    // a new field the panel reads from it has to be added here.
    auto copy = std::make_unique<CImportItem>();
    copy->m_szFolder = item.m_szFolder;
    copy->m_szTitle = item.m_szTitle;
    copy->m_nMaxTitleLength = item.m_nMaxTitleLength;
    copy->m_szExtension = item.m_szExtension;
    copy->m_szSourceName = item.m_szSourceName;
    copy->m_szWorkName = item.m_szWorkName;
    copy->m_nFileSize = item.m_nFileSize;
    copy->m_szKey = item.m_szKey;
    copy->m_bAccepted = item.m_bAccepted;
    copy->m_nCategory = item.m_nCategory;
    copy->m_bMustConvert = item.m_bMustConvert;
    copy->m_bNotEditable = item.m_bNotEditable;
    copy->m_nMaxSize = item.m_nMaxSize;
    copy->m_nFormatId = item.m_nFormatId;
    // The link that ItemOf follows back to the file.
    copy->m_nSourceIndex = std::int32_t(i);
    // Starts at 1 whatever the item holds; UpdateItemFiles sets both later.
    copy->m_fZoom = 1.0f;
    // Without a probe, or for another category, the copy keeps default settings.
    // GetEncoderSettings is not affected, as it reads the item.
    if ((item.m_nCategory == kImportSound || item.m_nCategory == kImportVideo) && probe != nullptr)
      copy->m_EncoderSettings = item.m_EncoderSettings;
    (void)NSTabInsertItem(hDlg, IDC_DW_TABS, int(m_EditList.size()), TabText(copy->m_szTitle, copy->m_szExtension));
    // The tab was inserted at the list's size before this push, so tab n and m_EditList[n] belong
    // together.
    m_EditList.push_back(std::move(copy));
  }
  // With no copy to show, the wizard ends instead of standing there with an empty row of tabs.
  if (m_nInitialAccepted > 0 && !m_EditList.empty() && NSTabGetItemCount(hDlg, IDC_DW_TABS) > 0) {
    LayOutControls(hDlg);
    ShowEditItem(0);
    return;
  }
  Close(2);
}

void CDropWizard::ShowEditItem(int index) {
  if (index < 0 || std::size_t(index) >= m_EditList.size()) return;
  // Only the wish is noted here. m_nShownIndex stays on the old tab until CreatePanel runs, so a
  // panel that stores its file while leaving still writes to its own copy.
  m_nSelectedIndex = index;
  // After a click the tab control is already on index; it is moved only when the call comes from
  // elsewhere, as from OnModify.
  if (m_hWnd && NSTabGetCurSel(m_hWnd, IDC_DW_TABS) != index) NSTabSetCurSel(m_hWnd, IDC_DW_TABS, index);
  if (m_pPanel) {
    SendFinish(kFinishLeave);
    return;
  }
  CreatePanel();
}

void CDropWizard::DeletePanel() {
  if (!m_pPanel) return;
  // The listener goes first, so no notification can reach a panel that is being destroyed.
  ClearListener(m_pPanel.get());
  m_pPanel.reset();
  m_nPanelCategory = 0;
  if (m_pPanelSurface != nullptr) m_pPanelSurface->update();
}

// Makes the host window and its surface when first needed and returns the same window after that.
// The size of 10 by 10 is a start value until LayOutPanel sets the real one. Without a dialog the
// handle is empty.
NSWindowHandle CDropWizard::GetViewWindow() {
  if (!m_hWnd) return {};
  if (!m_pPanelHost) m_pPanelHost = std::make_unique<CPanelHost>(*this);
  if (!m_pPanelHost->m_hWnd) {
    (void)RegisterOwnWindowClass(kPanelHostClass, &NSWindowProc, 0, 0, 0);
    (void)m_pPanelHost->CreateAt(kPanelHostClass, 0, 0, 10, 10, kPanelHostId, m_hWnd, 0x40000000u | 0x10000000u);
    plat::ui::Dialog* dialog = NSDialogOf(m_hWnd);
    if (m_pPanelHost->m_hWnd && dialog != nullptr && dialog->widget() != nullptr) {
      m_pPanelSurface = new CNSSurfaceWidget(m_pPanelHost->m_hWnd, dialog->widget());
      // Stays hidden until LayOutPanel has given it its place between the tabs and the buttons.
      m_pPanelSurface->hide();
    }
  }
  return m_pPanelHost->m_hWnd;
}

void CDropWizard::CreatePanel() {
  if (m_nSelectedIndex < 0 || std::size_t(m_nSelectedIndex) >= m_EditList.size() || !m_hWnd) return;
  const CImportItem& copy = *m_EditList[std::size_t(m_nSelectedIndex)];
  // A panel is reused for the next file of the same category. Sound and video both use CVideos but
  // in different modes, so a change between them needs a new one too.
  if (m_pPanel && copy.m_nCategory != m_nPanelCategory) DeletePanel();
  if (!m_pPanel) {
    (void)GetViewWindow();
    switch (copy.m_nCategory) {
      case kImportPicture: m_pPanel = std::make_unique<CPictures>(this, 0); break;
      case kImportSound: m_pPanel = std::make_unique<CVideos>(this, CPreviewBase::kModeSound); break;
      case kImportVideo: m_pPanel = std::make_unique<CVideos>(this, CPreviewBase::kModeVideo); break;
      default: break;
    }
    if (!m_pPanel) {
      // Nothing can show this file: the tab stays empty, the buttons usable.
      if (m_pPanelSurface != nullptr) m_pPanelSurface->hide();
      return;
    }
    // Done once for each new panel, so that Notify reaches it; a reused one is still connected.
    SetListener(m_pPanel.get());
  }
  m_nPanelCategory = copy.m_nCategory;
  // From here on Current() and ItemOf() mean the new file, so this has to come before the panel
  // opens it and starts asking.
  m_nShownIndex = m_nSelectedIndex;
  LayOutControls(m_hWnd);
  // Needs a shown copy: without one OnAdvanced returns at once.
  NSShowDlgItem(m_hWnd, IDC_DW_ADVANCED, true);
  (void)plat::PostMessage(m_hWnd, WM_DW_OPEN_IN_PANEL, plat::WParam(m_nShownIndex), 0);
}

void CDropWizard::OpenInPanel(int index) {
  // The request was posted, so the panel or the list may have changed since and both are tested
  // again.
  if (!m_pPanel || index < 0 || std::size_t(index) >= m_EditList.size()) return;
  const CImportItem& copy = *m_EditList[std::size_t(index)];
  CViewNotification notification;
  notification.m_nCode = kNotifyOpenFile;
  // The texts go by position. Folder and name are joined without a separator, so the folder must
  // end with one: key 001-A with extension .jpg gives T001-A.jpg in second place and M001-A.jpg in
  // third.
  notification.m_Texts = {copy.m_szFolder + copy.m_szWorkName,
                          copy.m_szFolder + u"T" + copy.m_szKey + copy.m_szExtension,
                          copy.m_szFolder + u"M" + copy.m_szKey + copy.m_szExtension,
                          copy.m_szKey,
                          m_szPhoneName,
                          copy.m_szSourceName};
  Notify(std::move(notification));
  LayOutPanel(m_hWnd);
  NSRedrawNow(m_hWnd);
  // Enabled again once a file is open, even if OnListNotify had turned it off because a checked
  // file must be converted.
  m_bAddAllEnabled = true;
  NSEnableDlgItem(m_hWnd, IDC_DW_ADD_ALL, true);
  NSSetTopmost(m_hWnd, true);
}

// Runs when the panel has finished for good, so it is deleted first. Code 1 starts the preparation
// with item 0 through the pass window; another code ends the wizard with that code.
void CDropWizard::OnPanelAnswer(int code) {
  DeletePanel();
  if (m_pPanelSurface != nullptr) m_pPanelSurface->hide();
  if (code == 1) {
    (void)plat::PostMessage(m_hPassWnd, WM_DW_PREPARE_ITEM, 0, 0);
    return;
  }
  Close(code);
}

void CDropWizard::Close(int code) {
  // The first code wins: a later call, such as a cancel while the end is on its way, is dropped.
  if (m_bClosed) return;
  m_bClosed = true;
  // Posted: the dialog goes, then the close handler runs, outside every
  // handler of the dialog (the handler may delete the wizard).
  (void)plat::PostMessage(m_hPassWnd, kMsgEnd, plat::WParam(code), 0);
}

// The last step, reached through the message Close posts. The panel goes before the host and the
// host before the dialog, for each lives inside the next.
void CDropWizard::EndWizard(int code) {
  EndWait();
  DeletePanel();
  if (m_pUi && m_bWaitShown) m_pUi->CloseWaitDialog();
  m_bWaitShown = false;
  m_pPanelSurface = nullptr;  // a child of the dialog's widget, which goes with it
  m_pPanelHost.reset();
  (void)DestroyWindowNow();
  // Copied to a local, because the handler may delete the wizard, and m_OnClose with it, while it
  // runs. After the call no member may be touched.
  const std::function<void(int)> onClose = m_OnClose;
  if (onClose) onClose(code);
}

void CDropWizard::OnListNotify(NSWindowHandle hDlg, const NSListNotify& notify) {
  if (notify.idFrom == IDC_DW_TABS && notify.code == NS_TCN_SELCHANGE) {
    ShowEditItem(notify.iItem);
    return;
  }
  if (notify.idFrom != IDC_DW_LIST || notify.code != NS_LVN_ITEMCHANGED || m_bFilling || !m_bInitialised) return;
  // The check box lives in the state image bits. The XOR lets only a change of these through, so
  // selecting a row or moving the focus does not start a recount.
  if ((notify.uChanged & NS_LVIF_STATE) == 0 ||
      ((notify.uNewState ^ notify.uOldState) & NS_LVIS_STATEIMAGEMASK) == 0)
    return;
  const bool nowChecked = (notify.uNewState & NS_LVIS_STATEIMAGEMASK) == NSCheckStateImage(true);
  // A forbidden file is known by the text in its state column, so that text must stay the one
  // Text() gives for kForbidden.
  if (nowChecked && NSListViewGetItemText(hDlg, IDC_DW_LIST, notify.iItem, 1) == Text(importtext::kForbidden)) {
    NSListViewSetCheckState(hDlg, IDC_DW_LIST, notify.iItem, false);
    return;  // the unchecking comes as its own notice
  }
  int checked = 0, mustConvert = 0, notEditable = 0;
  // Counts all rows afresh instead of adding or taking one, so the totals cannot drift away from
  // the check marks.
  for (std::size_t i = 0; i < FileCount() && i < m_Rows.size(); ++i) {
    CImportItem& item = *(*m_pImportList)[i];
    const bool on = NSListViewGetCheckState(hDlg, IDC_DW_LIST, int(i));
    m_Rows[i].checked = on;
    item.m_bAccepted = on ? 1 : 0;
    if (!on) continue;
    ++checked;
    if (item.m_bMustConvert != 0) ++mustConvert;
    if (item.m_bNotEditable != 0) ++notEditable;
  }
  m_nAccepted = checked;
  m_nNotEditable = notEditable;
  // One checked file that cannot be edited is enough to turn Modify off.
  m_bModifyEnabled = checked > 0 && notEditable == 0;
  // Add all is off as long as a checked file must be converted and Modify is open for it. Three
  // checked with one to convert: Modify on, Add all off. If one of them is also not editable,
  // Modify is off and Add all on.
  m_bAddAllEnabled = checked > 0 && !(m_bModifyEnabled && mustConvert > 0);
  ApplyButtonStates(hDlg);
}

void CDropWizard::OnSize(NSWindowHandle hDlg, std::int32_t width, std::int32_t height) {
  // A side below the minimum is raised and the other kept; no layout is done for the size that was
  // too small.
  if (width < kDropWizardMinSize || height < kDropWizardMinSize) {
    NSSetDialogClientSize(hDlg, std::max(width, kDropWizardMinSize), std::max(height, kDropWizardMinSize));
    return;
  }
  LayOutControls(hDlg);
  LayOutPanel(hDlg);
  NSRedrawNow(hDlg);
}

void CDropWizard::LayOutControls(NSWindowHandle hDlg) {
  const plat::WindowRect client = NSGetClientRect(hDlg);
  const std::int32_t w = client.width(), h = client.height();
  // A client area without extent would push the controls to negative places.
  if (w <= 0 || h <= 0) return;
  // Puts a button 5 above the lower edge with its right side at right, and returns where the next
  // one to the left has to end. With w at 600 and Cancel 80 wide it covers 510 to 590, and the
  // next ends at 500.
  const auto place = [&](int id, std::int32_t right) {
    const plat::WindowRect r = NSGetDlgItemRect(hDlg, id);
    const plat::WindowRect moved{right - r.width(), h - 5 - r.height(), right, h - 5};
    NSMoveDlgItem(hDlg, id, moved);
    return moved.left - 10;
  };
  std::int32_t right = place(IDC_DW_CANCEL, w - 10);
  // In edit mode Modify is hidden and takes no room, so Add all moves up beside Cancel.
  if (!m_pPanel && !m_bEditMode) right = place(IDC_DW_MODIFY, right);
  (void)place(IDC_DW_ADD_ALL, right);
  // Read after the move, since Advanced and the list are lined up with Cancel's new top.
  const plat::WindowRect cancel = NSGetDlgItemRect(hDlg, IDC_DW_CANCEL);
  const plat::WindowRect advanced = NSGetDlgItemRect(hDlg, IDC_DW_ADVANCED);
  NSMoveDlgItem(hDlg, IDC_DW_ADVANCED, {10, cancel.top, 10 + advanced.width(), cancel.top + advanced.height()});
  for (std::size_t i = 0; i < 4; ++i) {
    const plat::WindowRect r = NSGetDlgItemRect(hDlg, kCombos[i]);
    // Height and sides stay, only the distance to the lower edge is restored: h at 600 and 40 kept
    // put the bottom at 560.
    NSMoveDlgItem(hDlg, kCombos[i], {r.left, h - m_nComboBottom[i] - r.height(), r.right, h - m_nComboBottom[i]});
  }
  for (int id : {IDC_DW_EXPLANATION, IDC_DW_LABEL}) {
    const plat::WindowRect r = NSGetDlgItemRect(hDlg, id);
    NSMoveDlgItem(hDlg, id, {r.left, r.top, w - 10, r.bottom});
  }
  const plat::WindowRect list = NSGetDlgItemRect(hDlg, IDC_DW_LIST);
  // The right margin repeats the left one, and the list ends 10 above Cancel but keeps at least
  // one pixel of height.
  NSMoveDlgItem(hDlg, IDC_DW_LIST, {list.left, list.top, w - list.left, std::max(list.top + 1, cancel.top - 10)});
  const plat::WindowRect tabs = NSGetDlgItemRect(hDlg, IDC_DW_TABS);
  NSMoveDlgItem(hDlg, IDC_DW_TABS, {0, tabs.top, w, tabs.bottom});
}

// Fits surface, host and pane into the space between the tabs and the buttons. It does nothing
// until all of panel, host window and surface exist.
void CDropWizard::LayOutPanel(NSWindowHandle hDlg) {
  if (!m_pPanel || !m_pPanelHost || !m_pPanelHost->m_hWnd || m_pPanelSurface == nullptr) return;
  const plat::WindowRect client = NSGetClientRect(hDlg);
  const plat::WindowRect tabs = NSGetDlgItemRect(hDlg, IDC_DW_TABS);
  const plat::WindowRect cancel = NSGetDlgItemRect(hDlg, IDC_DW_CANCEL);
  // Tabs ending at 30 and Cancel starting at 460 give a panel from 30 to 440, 410 high. The
  // maximum keeps one pixel when there is no room.
  const std::int32_t top = tabs.bottom, bottom = std::max(top + 1, cancel.top - 20);
  // The surface is placed in the dialog's coordinates; the host and the pane start at 0, 0 inside
  // it.
  m_pPanelSurface->setGeometry(0, top, client.width(), bottom - top);
  (void)plat::MoveWindow(m_pPanelHost->m_hWnd, 0, 0, client.width(), bottom - top, true);
  // The pane is also sent WM_SIZE directly, with the width in the low and the height in the high
  // 16 bits.
  if (m_pPanel->m_hPane) {
    (void)plat::MoveWindow(m_pPanel->m_hPane, 0, 0, client.width(), bottom - top, true);
    (void)plat::SendMessage(m_pPanel->m_hPane, plat::WM_SIZE, 0,
                            plat::LParam((std::uint32_t(client.width()) & 0xFFFF) |
                                         ((std::uint32_t(bottom - top) & 0xFFFF) << 16)));
  }
  m_pPanelSurface->show();
  // Brought to the front so that the dialog's other controls do not cover it.
  m_pPanelSurface->raise();
  NSInvalidateRect(m_pPanelHost->m_hWnd, nullptr, true);
}

void CDropWizard::OnPaint(NSWindowHandle hDlg) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hDlg);
  if (dc == nullptr) return;
  const plat::WindowRect client = NSGetClientRect(hDlg);
  if (m_pBrush) NSFillRect(*dc, client, *m_pBrush);
  // The flat colour is the whole background while the list is shown; gradient and texture belong
  // to the panel.
  if (!m_pPanel) return;
  plat::ui::Graphics g(dc->painter());
  const plat::ui::RectF all{0, 0, float(client.width()), float(client.height())};
  g.FillVerticalGradient(all, 0xFF428EB6u, 0xFFC7DDE8u, NSPanelBlend());
  // One strip across the top, as high as the texture and repeated over the width.
  if (m_pTexture != nullptr && m_pTexture->Height() > 0)
    g.FillTiled({0, 0, float(client.width()), float(m_pTexture->Height())}, *m_pTexture);
}

void CDropWizard::SetTabText(int index, const CImportItem& copy) {
  if (m_hWnd) NSTabSetItemText(m_hWnd, IDC_DW_TABS, index, TabText(copy.m_szTitle, copy.m_szExtension));
}

void CDropWizard::OnAdvanced(NSWindowHandle hDlg) {
  // The modal dialogs below run their own message loop, so a second click could come in here;
  // m_bInAdvanced turns it away.
  if (m_bInAdvanced || m_nShownIndex < 0 || std::size_t(m_nShownIndex) >= m_EditList.size()) return;
  CImportItem& copy = *m_EditList[std::size_t(m_nShownIndex)];
  CImportItem* item = ItemOf(&copy);
  if (item == nullptr) return;
  m_bInAdvanced = true;
  if (m_nPanelCategory == kImportPicture) {
    NSEnableDlgItem(hDlg, IDC_DW_ADVANCED, false);
    CImportNameDlg dialog;
    dialog.SetName(item->m_szTitle, item->m_nMaxTitleLength);
    dialog.SetImages(m_pBand, m_pTexture, m_pHeader);
    // On 1 the new title goes to the copy and the item alike, so the tab and GetItemName, which
    // reads the item, show the same name. Any other result changes nothing.
    if (dialog.DoModal(hDlg, IDD_IMPORT_NAME) == 1) {
      copy.m_szTitle = dialog.Name();
      item->m_szTitle = dialog.Name();
      SetTabText(m_nShownIndex, *item);
    }
    // m_hWnd is tested again instead of using hDlg, as the wizard's dialog may have gone while the
    // modal one was open.
    if (m_hWnd) NSEnableDlgItem(m_hWnd, IDC_DW_ADVANCED, true);
  } else if (m_nPanelCategory == kImportSound || m_nPanelCategory == kImportVideo) {
    RunEncodingDialog(hDlg, copy, *item);
  }
  m_bInAdvanced = false;
}

}  // namespace kvshx
