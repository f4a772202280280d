// The view window: its procedure, children, layout, locking and the
// browser's tree.
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/media/picture/editor/PreviewBase.h"
#include "kvshx/media/player/Videos.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "kvshx/shell/view/Panes.h"
#include "kvshx/shell/view/ShellView.h"
#include "kvshx/shell/view/ViewDropTarget.h"
#include "kvshx/shell/view/ViewLayout.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/messages/Messages.h"
#include "platform/shell/ShellApi.h"
#include "platform/text/Unicode.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"

namespace kvshx {
namespace {


// Gives null when the window's user data is zero, which is the case before WM_NCCREATE has stored
// the view and again after WM_NCDESTROY has cleared it. Both window procedures test for that
// before they use the result.
CShellView* ViewOf(plat::WindowHandle hwnd) { return reinterpret_cast<CShellView*>(plat::GetWindowUserData(hwnd)); }

// Packs a size the way WM_SIZE carries it, width in the low 16 bits and height in the high 16: 300
// by 200 gives 200 * 65536 + 300 = 13107500. The casts to 16 bits keep one half from spilling into
// the other; nameSpaceWndProc unpacks the same layout.
plat::LParam SizeParam(std::int32_t width, std::int32_t height) {
  return plat::LParam((std::uint32_t(std::uint16_t(height)) << 16) | std::uint16_t(width));
}

// Moves a child and tells it its new size, as MoveWindow does on the desktop.
void MoveChild(plat::WindowHandle child, const plat::WindowRect& rect) {
  // An empty handle is skipped, so OnSize can pass the list without testing it. The size sent
  // below is clamped to zero, because a negative width or height would read as a large number once
  // cut to 16 bits.
  if (!child) return;
  (void)plat::MoveWindow(child, rect.left, rect.top, rect.width(), rect.height(), true);
  (void)plat::SendMessage(child, plat::WM_SIZE, 0, SizeParam(std::max(rect.width(), 0), std::max(rect.height(), 0)));
}

// Either source is enough: the shell's own key state or the modifiers Qt reports at this moment.
bool ControlHeld() {
  return NSAsyncKeyState().ctrl || (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
}

}  // namespace

// Static procedure of the view window. It finds the view through the window's user data and hands
// each message to a method; work that should not hold up the sender, or that belongs to a child
// window, is mostly posted onwards. The return value matters to some senders, so cases that handle
// a message fully return 0 or 1 and do not fall through to DefWindowProc.
plat::LResult CShellView::nameSpaceWndProc(plat::WindowHandle hwnd, plat::MessageId message, plat::WParam wParam,
                                           plat::LParam lParam) {
  // The view's pointer arrives in the creation parameter and has to be stored here, ahead of
  // WM_CREATE, because the lookup further down would otherwise find no view and onCreate would not
  // run. m_hWnd is set at the same time, since onCreate uses it as the parent of the children it
  // makes.
  if (message == plat::WM_NCCREATE) {
    const auto* create = reinterpret_cast<const plat::CreateStruct*>(lParam);
    auto* view = create != nullptr ? reinterpret_cast<CShellView*>(create->createParam) : nullptr;
    (void)plat::SetWindowUserData(hwnd, reinterpret_cast<plat::LParam>(view));
    if (view != nullptr) {
      view->m_hWnd = hwnd;
      CAppDatas::GetInstance()->put_ShellViewWindow(hwnd);
    }
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
  }
  CShellView* view = ViewOf(hwnd);
  if (view == nullptr) return plat::DefWindowProc(hwnd, message, wParam, lParam);
  CAppDatas* context = CAppDatas::GetInstance();
  switch (message) {
    case plat::WM_CREATE: return view->onCreate();
    case plat::WM_SIZE: view->OnSize(std::int32_t(lParam & 0xFFFF), std::int32_t((lParam >> 16) & 0xFFFF)); return 0;
    case plat::WM_SETFOCUS: return view->OnSetFocus();
    case plat::WM_PAINT: view->OnPaint(); return 0;
    // Returning 1 says the background is dealt with, so the default procedure does not fill it.
    // OnPaint fills the area itself when it has an error text to show.
    case plat::WM_ERASEBKGND: return 1;
    case WM_DRAWITEM: return view->OnDrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // Rows are as high as the small icons, or 16 pixels when that image list is not valid. The
      // list asks for this because onCreate gives it the LVS_OWNERDRAWFIXED style.
      if (measure == nullptr) return 0;
      const plat::BitmapList& icons = context->SmallIcons();
      measure->itemHeight = icons.valid() ? icons.height() : 16;
      return 1;
    }
    case WM_NOTIFY: return view->onNotify(std::uintptr_t(wParam), reinterpret_cast<plat::ui::NotifyHeader*>(lParam));
    case plat::WM_COMMAND:
      return view->OnCommand(lParam, std::uint32_t((wParam >> 16) & 0xFFFF), std::uint32_t(wParam & 0xFFFF));
    case WM_NS_INITMENUPOPUP: return view->OnInitMenuPopup(reinterpret_cast<plat::ui::Menu*>(wParam));
    case WM_SV_SPLITTER_MOVED: view->OnSplitterMoved(std::int32_t(wParam)); return 0;
    case WM_SV_SELECT_TREE_CHILD: view->SelectFirstTreeChild(); return 0;
    case WM_SV_UPDATE_MOBILES: view->UpdateMobileList(wParam, lParam); return 0;
    case WM_SV_REFRESH_LIST:
      LogVerbose("CShellView::nameSpaceWndProc - Begin refresh list view.");
      view->RefreshList(true, true, wParam != 0);
      // An empty list has no selected row from which the pane could be updated, so after the
      // refresh the pane is reset explicitly; otherwise it could go on showing an object that has
      // left the list.
      if (view->m_hWndList && plat::SendMessage(view->m_hWndList, LVM_GETITEMCOUNT, 0, 0) == 0) view->NotifyNothingSelected();
      LogVerbose("CShellView::nameSpaceWndProc - End refresh list view.");
      return 0;
    case WM_SV_PANEL_ENABLE:
      if (view->m_SidePanel.m_hWnd) (void)plat::PostMessage(view->m_SidePanel.m_hWnd, WM_SV_PANEL_ENABLE, 1, 0);
      return 0;
    case WM_SV_SYNC_REQUEST:
      if (view->m_pPane != nullptr && view->m_pPane->m_hPane)
        (void)plat::PostMessage(view->m_pPane->m_hPane, WM_SV_SYNC_REQUEST, wParam, lParam);
      return 0;
    case MSG_NOTIFY_DISABLE_SHELLVIEW: view->Lock(true); return 0;
    case MSG_NOTIFY_ENABLE_SHELLVIEW: view->Lock(false); return 0;
    case WM_SV_RENAME_SELECTED: view->EditSelectedLabel(view->m_hWndList, true); return 0;
    case WM_SV_ASK_SYNC: {
      CConfirmDlg question(0);
      question.m_bShowCheck = 0;
      question.SetText2(context->LoadString(kTextYes));
      question.SetText3(context->LoadString(kTextNo));
      // Only the answer 1 starts the synchronization. The command is posted rather than called, so
      // it runs through OnCommand after this handler and its modal dialog have ended.
      if (question.DoModal(hwnd, IDD_NS_CONFIRM, context->LoadString(kTextAskSync)) == 1)
        (void)plat::PostMessage(hwnd, plat::WM_COMMAND, kCmdSynchronize, 0);
      return 0;
    }
    case WM_SV_CLEAR_SELECTION: view->NotifyNothingSelected(); return 0;
    case WM_SV_IMPORT_STATE:
      if (view->m_pPane != nullptr && view->m_pPane->m_hPane)
        (void)plat::PostMessage(view->m_pPane->m_hPane, WM_SV_PANE_ENABLE, wParam, 0);
      // A non-zero lParam is taken as the mode and wParam as the state: lParam 1 sends
      // WM_SV_PANEL_ENABLE, lParam 2 sends WM_SV_PANEL_CONNECTED, both carrying wParam. With
      // lParam 0 the caller leaves the choice to the view, which passes its own connection flag
      // and picks the mode by whether a synchronization is running.
      if (lParam != 0)
        view->UpdateSidePanel(wParam, lParam);
      else
        view->UpdateSidePanel(plat::WParam(view->m_bConnected), context->get_SynchroRunning() ? 1 : 0);
      return 0;
    case WM_SV_COLUMN_RESIZED:
      return view->OnColumnResized(plat::WindowHandle{std::uint64_t(wParam)}, int(lParam));
    case WM_SV_OPEN_SELECTED:
      // The search starts at -1, that is before the first row, so it yields the first selected
      // row. With nothing selected the list answers -1, and that value goes to NotifySelection
      // unchanged.
      if (view->m_hWndList)
        view->NotifySelection(int(plat::SendMessage(view->m_hWndList, LVM_GETNEXTITEM, plat::WParam(-1), LVNI_SELECTED)),
                              false, 1);
      return 0;
    // The last message a window gets. Clearing the pointer makes ViewOf return null from here on,
    // so nothing can reach the view through this window any more; the view object itself is not
    // released here.
    case plat::WM_NCDESTROY:
      (void)plat::SetWindowUserData(hwnd, 0);
      return plat::DefWindowProc(hwnd, message, wParam, lParam);
    default: return plat::DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// Resets the pane in two steps: seven zeros replace the state of the shown item, then a
// notification with code 8 is sent. Without a pane neither happens, as when onCreate gave up
// early.
void CShellView::NotifyNothingSelected() {
  if (m_pPane == nullptr) return;
  const std::int32_t none[7] = {};
  m_pPane->SetItemState(none);
  CViewNotification notification;
  notification.m_nCode = 8;
  Notify(std::move(notification));
}

// Mode 1 selects the enable message, any other mode the connection message; the state travels as
// wParam in both. The message is posted, so the panel changes only after the current handler has
// returned.
void CShellView::UpdateSidePanel(plat::WParam state, plat::LParam mode) {
  if (!m_SidePanel.m_hWnd) return;
  (void)plat::PostMessage(m_SidePanel.m_hWnd, mode == 1 ? WM_SV_PANEL_ENABLE : WM_SV_PANEL_CONNECTED, state, 0);
}

// Locks or unlocks the list and the pane, and records the state in CAppDatas. OnPaint reads that
// record, so a repaint during a lock does not enable the windows again.
void CShellView::Lock(bool lock) {
  CAppDatas* context = CAppDatas::GetInstance();
  LogVerbose(lock ? "MSG_NOTIFY_DISABLE_SHELLVIEW:  Lock" : "MSG_NOTIFY_ENABLE_SHELLVIEW:  Unlock");
  context->put_InterfaceState(lock ? 1 : 0);
  if (m_hWndList) (void)plat::EnableWindow(m_hWndList, !lock);
  if (m_pPane != nullptr && m_pPane->m_hPane) {
    (void)plat::PostMessage(m_pPane->m_hPane, WM_SV_PANE_ENABLE, lock ? 0 : 1, 0);
    (void)plat::EnableWindow(m_pPane->m_hPane, !lock);
  }
  // The panel is told directly only when locking. On unlocking, the forced repaint below leads to
  // OnPaint, which posts the phone's connection state to it if no synchronization runs and no
  // import wizard is open. The interface state must therefore already be 0 when NSUpdateWindow is
  // called.
  if (lock && m_SidePanel.m_hWnd) (void)plat::PostMessage(m_SidePanel.m_hWnd, WM_SV_PANEL_ENABLE, 0, 0);
  if (!lock && m_hWnd) {
    NSInvalidateRect(m_hWnd, nullptr, true);
    NSUpdateWindow(m_hWnd);
  }
}

// Sets m_pPane and m_nPaneKind together, since the settings and the side panel are later chosen by
// the pane kind. The default branch makes a blank pane for an unknown folder kind, so onCreate can
// use m_pPane without a null test after this call. Sounds and videos share one class and differ in
// the mode passed to it.
void CShellView::CreatePane(std::uint32_t kind) {
  switch (kind) {
    case FOLDER_KIND_PHONE:
      m_pPane = new CMobile(this);
      m_nPaneKind = PANE_PHONE;
      break;
    case FOLDER_KIND_ROOT:
      m_pPane = new CInfos(this);
      m_nPaneKind = PANE_INFO;
      break;
    case 1:
      m_pPane = new CPictures(this, 0);
      m_nPaneKind = PANE_PICTURES;
      break;
    case 2:
      m_pPane = new CVideos(this, CPreviewBase::kModeSound);
      m_nPaneKind = PANE_SOUNDS;
      break;
    case 8:
      m_pPane = new CVideos(this, CPreviewBase::kModeVideo);
      m_nPaneKind = PANE_VIDEOS;
      break;
    default:
      m_pPane = new CBlankPane(this);
      m_nPaneKind = PANE_OTHER;
      break;
  }
}

// Builds the children in an order in which each step needs the earlier ones: the pane, the saved
// settings for its kind, the side panel with the pane's picture, the list below the pane, then the
// exchange of handles, the rows and the drop targets. Last it decides whether the children start
// enabled.
plat::LResult CShellView::onCreate() {
  CAppDatas* context = CAppDatas::GetInstance();
  const std::uint32_t kind = GetFolderKind();
  // Leaves before a pane or list is made. OnPaint tests the same two conditions and draws the
  // error text, so the handlers that can run in this state have to cope with a missing pane.
  if (!context->AreImagesLoaded() || context->get_LastErrorId() != 0) return plat::E_FAIL;
  (void)IsPhoneConnected();
  context->RegisterViewWindow(std::int64_t(m_nViewId), m_hWnd, m_szMobile.c_str(), std::uint32_t(m_szMobile.size()));
  m_bRegistered = true;
  CreatePane(kind);
  CViewSettings settings;
  // Saved settings are stored per pane kind, so this must follow CreatePane. When none can be
  // read, a fresh CViewSettings supplies the sort column and direction used below.
  if (!context->GetViewSettings(m_nPaneKind, &settings)) settings = CViewSettings{};
  m_pPane->m_szExtra = {};
  m_pPane->m_szTitle = m_szMobile;
  m_nCategory = kind;
  std::uint32_t listStyle = plat::WS_CHILD | plat::WS_VISIBLE | WS_HSCROLL | WS_TABSTOP | LVS_REPORT |
                            LVS_SHAREIMAGELISTS | LVS_AUTOARRANGE | LVS_OWNERDRAWFIXED;
  // Names can be edited in place only in the folder kinds 1, 2 and 8, the same ones for which
  // CreatePane makes a picture, sound or video pane; rows in the root or phone folder cannot be
  // renamed this way.
  if (kind == 1 || kind == 2 || kind == 8) listStyle |= LVS_EDITLABELS;
  context->put_DisplayWindow(m_pPane->m_hPane);
  const bool withSidePanel = m_nPaneKind == PANE_PICTURES || m_nPaneKind == PANE_SOUNDS ||
                             m_nPaneKind == PANE_VIDEOS || m_nPaneKind == PANE_PHONE;
  // A panel needs the pane's phone image. Without one m_SidePanel.m_hWnd stays unset, and that
  // handle is what the rest of the class tests to learn whether there is a panel. The fields are
  // filled before CreatePanel.
  if (withSidePanel && m_pPane->GetPhoneImage() != nullptr) {
    m_SidePanel.m_pPane = m_pPane;
    m_SidePanel.m_bShowSync = 1;
    m_SidePanel.m_bShowAddFiles = 1;
    m_SidePanel.m_pBanner = context->GetInterfaceImage(u"bandhaut.png");
    m_SidePanel.m_pLogo = context->GetInterfaceImage(u"teskor.png");
    m_SidePanel.m_pPaneImage = m_pPane->GetPhoneImage();
    m_SidePanel.m_nFolderKind = kind;
    if (m_SidePanel.CreatePanel(m_hWnd, kSidePanelId)) {
      context->put_PanelWindow(m_SidePanel.m_hWnd);
      // Only a detected device supplies the name limit and the screen origin. The preview is
      // placed by adding that origin to the corner of the phone's picture inside the panel: with
      // the picture at left 20 and an origin 15 across, it starts at 35.
      if (const CDevice* device = FindDetectedDevice(m_szMobile); device != nullptr && m_nPaneKind != PANE_PHONE) {
        m_nMaxNameLength = device->GetDriverValue();
        // The picture editor's phone-screen preview over the screen of the phone's picture.
        const CResolution screen = device->GetScreenOrigin();
        if (m_nPaneKind == PANE_PICTURES)
          m_pPane->CreatePanelPreview(m_SidePanel.m_hWnd, m_SidePanel.PaneImageLeft() + screen.width,
                                      m_SidePanel.PaneImageTop() + screen.height);
      }
    }
  }
  const plat::WindowRect client = NSClientRect(m_hWnd);
  // The list takes the space under the pane: in a client area 600 high with a pane of 200 it
  // starts at 200 and is 400 high. A pane without a window counts as height 0 and leaves the whole
  // area to the list. OnSize later replaces this first placement.
  const plat::WindowRect pane = m_pPane->m_hPane ? NSClientRect(m_pPane->m_hPane) : plat::WindowRect{};
  plat::CreateStruct list;
  list.className = kListViewClass;
  list.parent = m_hWnd;
  list.childId = kListId;
  list.x = 0;
  list.y = pane.height();
  list.width = client.width();
  list.height = client.height() - pane.height();
  list.style = listStyle;
  m_hWndList = plat::CreateWindowEx(list);
  m_nSortOrder = settings.m_nSortDirection;
  m_nSortColumn = m_nLastSortColumn = settings.m_nSortColumn;
  if (m_hWndList) {
    (void)plat::SendMessage(m_hWndList, CCM_SETUNICODEFORMAT, 1, 0);
    (void)plat::SetWindowUserData(m_hWndList, plat::GetWindowUserData(m_hWndList));
    // The list's former procedure is kept, because ListSubclassProc passes on to it the messages
    // it does not handle itself.
    m_pfnListProc = plat::SetWindowProc(m_hWndList, &CShellView::ListSubclassProc);
    context->put_ContentWindow(m_hWndList);
  }
  // The pane was made before the list and the side panel existed, so it gets their handles only
  // now, ahead of the filling of the list.
  m_pPane->SetViewHandles(m_hWndList, m_SidePanel.m_hWnd, m_hWnd);
  if (m_hWndList) {
    InitListColumns();
    FillList(false);
    const plat::WindowHandle header{plat::WindowHandle{std::uint64_t(plat::SendMessage(m_hWndList, LVM_GETHEADER, 0, 0))}};
    if (header) (void)plat::SendMessage(header, HDM_SETIMAGELIST, 0, reinterpret_cast<plat::LParam>(&context->StateImages()));
    ShowSortIndicator();
  }
  RegisterDropTargets();
  if (m_hWndList) {
    LVITEMW first;
    first.state = first.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    (void)plat::SendMessage(m_hWndList, LVM_SETITEMSTATE, 0, reinterpret_cast<plat::LParam>(&first));
    (void)plat::SendMessage(m_hWndList, LVM_ENSUREVISIBLE, 0, 0);
    // With no rows the selection above has nothing to act on, so the pane is cleared instead.
    // Posting delays this until the window's creation is over.
    if (plat::SendMessage(m_hWndList, LVM_GETITEMCOUNT, 0, 0) == 0)
      (void)plat::PostMessage(m_hWnd, WM_SV_CLEAR_SELECTION, 0, 0);
  }
  LogVerbose("CShellView::onCreate():  get_InterfaceState()=%d  get_SynchroRunning()=%d",
             int(context->get_InterfaceState()), context->get_SynchroRunning() ? 1 : 0);
  // The children start usable only if the interface is unlocked, no synchronization runs and no
  // import wizard is open. A view opened in the middle of such work starts disabled through the
  // else branch and is enabled later by Lock(false) or OnPaint.
  if (context->get_InterfaceState() == 0 && !context->get_SynchroRunning() && !context->IsImportWizardOpen()) {
    context->put_InterfaceState(0);
    if (m_SidePanel.m_hWnd) (void)plat::PostMessage(m_SidePanel.m_hWnd, WM_SV_PANEL_CONNECTED, plat::WParam(m_bConnected), 0);
    if (!m_szMobile.empty() && m_bConnected != 0) {
      if (ICacheClient* cache = context->GetCacheClient()) {
        const std::string name = plat::WideToUtf8(m_szMobile);
        if (const std::shared_ptr<IDeviceRepositoryLink> device = cache->KvcGetDevicePtr(context->get_CacheRoot(), name.c_str())) {
          const std::optional<std::int64_t> date = device->GetLastSyncDate(m_nCategory);
          // Only a date that was read and equals 0 leads to the question; a date that could not be
          // read asks nothing, although the log line shows 0 for both. The question is posted
          // because its modal dialog should not open while the window is still being created.
          if (date && *date == 0) (void)plat::PostMessage(m_hWnd, WM_SV_ASK_SYNC, 0, 0);
          LogVerbose("CShellView::onCreate()  raw_GetLastSyncDate()=%ld", long(date.value_or(0)));
        }
      }
      LogVerbose("CShellView::onCreate():  Current Mobile=%s  Connected=%d", plat::WideToUtf8(m_szMobile), m_bConnected);
    }
  } else {
    if (m_SidePanel.m_hWnd) (void)plat::PostMessage(m_SidePanel.m_hWnd, WM_SV_PANEL_ENABLE, 0, 0);
    if (m_hWndList) (void)plat::EnableWindow(m_hWndList, false);
    if (m_pPane->m_hPane) (void)plat::EnableWindow(m_pPane->m_hPane, false);
  }
  LogVerbose("CShellView::onCreate():");
  context->OfferPendingDevices();
  return 0;
}

// Asks the folder for its drop target and lists the windows it covers. It has to run after the
// panel, list and pane are made, since only windows that exist by then are entered.
// CreateViewObject returns a reference that already belongs to the caller, which Adopt takes over.
void CShellView::RegisterDropTargets() {
  if (!m_pFolder) return;
  void* target = nullptr;
  if (plat::Failed(m_pFolder->CreateViewObject(m_hWndList, plat::IDropTarget::kIid, &target)) || target == nullptr) return;
  m_pDropTarget = plat::ComPtr<plat::IDropTarget>::Adopt(static_cast<plat::IDropTarget*>(target));
  // The windows a drop on which reaches the folder's drop target.
  m_DropWindows.clear();
  if (m_SidePanel.m_hWnd) m_DropWindows.push_back(m_SidePanel.m_hWnd);
  if (m_hWndList) {
    m_DropWindows.push_back(m_hWndList);
    // The column header is a separate window inside the list, so it needs its own entry; the same
    // holds for the pane's parent and the splitter below.
    const plat::WindowHandle header{std::uint64_t(plat::SendMessage(m_hWndList, LVM_GETHEADER, 0, 0))};
    if (header) m_DropWindows.push_back(header);
  }
  if (m_pPane->m_hPane) {
    m_DropWindows.push_back(m_pPane->m_hPane);
    m_DropWindows.push_back(plat::GetParent(m_pPane->m_hPane));
  }
  if (m_pPane->m_Splitter.m_hWnd) m_DropWindows.push_back(m_pPane->m_Splitter.m_hWnd);
}

// Empties what RegisterDropTargets filled and gives up m_pViewDrop as well. A second call finds
// all three empty already.
void CShellView::RevokeDropTargets() {
  m_pViewDrop.reset();
  m_DropWindows.clear();
  m_pDropTarget.Reset();
}

// Gathers the sizes and limits into a plain structure, lets ComputeViewLayout work out the
// rectangles and then moves the windows. The side panel is moved even if the rest cannot be
// placed.
void CShellView::OnSize(std::int32_t width, std::int32_t height) {
  ViewLayoutInput in;
  in.width = width;
  in.height = height;
  in.hasSidePanel = static_cast<bool>(m_SidePanel.m_hWnd);
  in.hasPane = m_pPane != nullptr;
  const plat::Bitmap* image = m_pPane != nullptr ? m_pPane->GetPhoneImage() : nullptr;
  // The value -1 stands for no image, which keeps it apart from an image of width 0.
  in.paneImageWidth = image != nullptr ? std::int32_t(image->Width()) : -1;
  if (m_pPane != nullptr) {
    in.hasSplitter = static_cast<bool>(m_pPane->m_Splitter.m_hWnd);
    in.splitterThickness = m_pPane->m_nSplitterThickness;
    in.heightShare = m_pPane->m_nHeightShare;
    in.minHeight = m_pPane->m_nMinHeight;
    in.maxHeight = m_pPane->m_nMaxHeight;
  }
  const ViewLayout layout = ComputeViewLayout(in);
  if (m_SidePanel.m_hWnd) m_SidePanel.MoveTo(0, 0, layout.sidePanelWidth, height);
  // ComputeViewLayout has to leave placed false when hasPane is false, because the second half of
  // this test reads m_pPane without checking it.
  if (!layout.placed || !m_pPane->m_hPane) return;
  MoveChild(m_pPane->m_hPane, layout.pane);
  if (m_pPane->m_Splitter.m_hWnd) MoveChild(m_pPane->m_Splitter.m_hWnd, layout.splitter);
  MoveChild(m_hWndList, layout.list);
  NSInvalidateRect(m_pPane->m_hPane, nullptr, true);
  NSUpdateWindow(m_pPane->m_hPane);
}

// Turns the splitter's position into a share of the client height and stores it before calling
// OnSize, which reads the share back from the pane. The layout thus has one source, whether the
// splitter or the window was moved.
void CShellView::OnSplitterMoved(std::int32_t position) {
  if (m_pPane == nullptr) return;
  const plat::WindowRect client = NSClientRect(m_hWnd);
  m_pPane->m_nHeightShare = SplitterShare(position, client.height(), m_pPane->m_nMinHeight);
  OnSize(client.width(), client.height());
  NSInvalidateRect(m_hWnd, nullptr, true);
  NSUpdateWindow(m_hWnd);
}

// Besides painting, this brings the children in line with the program's state on every repaint. A
// running synchronization disables them, an open import wizard disables only the panel, and an
// unlocked interface enables them; while locked, their state is left alone. The IsWindowEnabled
// tests limit EnableWindow to real changes.
void CShellView::OnPaint() {
  CAppDatas* context = CAppDatas::GetInstance();
  const plat::WindowHandle paneWindow = m_pPane != nullptr ? m_pPane->m_hPane : plat::WindowHandle{};
  if (context->get_SynchroRunning()) {
    if (m_SidePanel.m_hWnd) (void)plat::PostMessage(m_SidePanel.m_hWnd, WM_SV_PANEL_ENABLE, 0, 0);
    if (m_hWndList && plat::IsWindowEnabled(m_hWndList)) (void)plat::EnableWindow(m_hWndList, false);
    if (paneWindow && plat::IsWindowEnabled(paneWindow)) (void)plat::EnableWindow(paneWindow, false);
  } else if (m_hWndList) {
    context->put_ContentWindow(m_hWndList);
    context->put_ShellViewWindow(m_hWnd);
    if (m_SidePanel.m_hWnd) context->put_PanelWindow(m_SidePanel.m_hWnd);
    if (context->IsImportWizardOpen()) {
      if (m_SidePanel.m_hWnd) (void)plat::PostMessage(m_SidePanel.m_hWnd, WM_SV_PANEL_ENABLE, 0, 0);
    } else if (context->get_InterfaceState() == 0) {
      if (m_SidePanel.m_hWnd) (void)plat::PostMessage(m_SidePanel.m_hWnd, WM_SV_PANEL_CONNECTED, plat::WParam(IsPhoneConnected()), 0);
      if (!plat::IsWindowEnabled(m_hWndList)) (void)plat::EnableWindow(m_hWndList, true);
      if (paneWindow && !plat::IsWindowEnabled(paneWindow)) (void)plat::EnableWindow(paneWindow, true);
    }
  }
  plat::ui::DeviceContext* dc = NSBeginPaint(m_hWnd);
  if (dc == nullptr) return;
  const std::uint32_t error = context->get_LastErrorId();
  // In the normal case nothing is drawn, since the child windows show the content. What follows
  // runs only when an error is recorded or the images are not loaded.
  if (error == 0 && context->AreImagesLoaded()) return;
  const plat::WindowRect client = NSClientRect(m_hWnd);
  plat::ui::Graphics g(dc->painter());
  g.FillRectangle(0xFFC7DDE8u, {0, 0, float(client.width()), float(client.height())});
  plat::ui::StringFormat centred;
  centred.horizontal = plat::ui::StringAlignment::Center;
  const std::u16string text = context->LoadString(error != 0 ? error : kErrorMissingResources).substr(0, 259);
  g.DrawString(text, u"MS Sans Serif", 8, 0, 0xFF000000u, {10, 50, float(client.width() - 30), 50}, centred);
}

plat::LResult CShellView::ListSubclassProc(plat::WindowHandle hwnd, plat::MessageId message, plat::WParam wParam,
                                           plat::LParam lParam) {
  // The view is found through the list's parent, so the list must stay a direct child of the view
  // window. If there is no view, the former procedure is unknown too, and the default one takes
  // the message.
  CShellView* view = ViewOf(plat::GetParent(hwnd));
  if (view == nullptr) return plat::DefWindowProc(hwnd, message, wParam, lParam);
  // In a picture folder, Ctrl with an arrow key acts on the picture in the pane: 0 is sent for
  // left or up, 1 for right or down. Returning 0 keeps the key from the list, which would
  // otherwise also move its focus. Other keys go on to the list as usual.
  if (message == plat::WM_KEYDOWN && view->m_nCategory == 1 && ControlHeld() && view->m_pPane != nullptr) {
    const plat::WindowHandle pane = view->m_pPane->m_hPane;
    switch (wParam) {
      case kVkLeft: (void)plat::SendMessage(pane, WM_SV_PICTURE_HORIZONTAL, 0, 0); return 0;
      case kVkRight: (void)plat::SendMessage(pane, WM_SV_PICTURE_HORIZONTAL, 1, 0); return 0;
      case kVkUp: (void)plat::SendMessage(pane, WM_SV_PICTURE_VERTICAL, 0, 0); return 0;
      case kVkDown: (void)plat::SendMessage(pane, WM_SV_PICTURE_VERTICAL, 1, 0); return 0;
      default: break;
    }
  }
  return plat::CallWindowProc(view->m_pfnListProc, hwnd, message, wParam, lParam);
}

// --- the browser's tree -------------------------------------------------------------

void CShellView::RefreshShellTree(plat::LParam action) {
  if (m_pShellBrowser == nullptr) return;
  plat::WindowHandle tree;
  // A host without a tree window gets one general change notice whatever the action was. This path
  // returns before the switch, so the name of a newly added phone is not cleared here.
  if (plat::Failed(m_pShellBrowser->GetControlWindow(plat::FCW_TREE, &tree)) || !tree) {
    plat::SHChangeNotify(plat::SHCNE_ASSOCCHANGED, plat::SHCNF_IDLIST, nullptr, nullptr);
    return;
  }
  CAppDatas* context = CAppDatas::GetInstance();
  switch (action) {
    case kMobileAdded:
      // The new phone is announced by name when both the root folder and the name are known; if
      // either is missing, the host is asked to read the folder again.
      if (const plat::ComPtr<CShellFolder> root = RootFolder(); root && !context->GetLastNewDeviceName().empty()) {
        (void)root->NotifyPhoneAdded(context->GetLastNewDeviceName());
      } else {
        plat::SHChangeNotify(plat::SHCNE_UPDATEDIR, plat::SHCNF_IDLIST, m_pFolder ? m_pFolder->AbsoluteList() : nullptr, nullptr);
      }
      // Cleared on both paths, so that a later kMobileAdded does not announce the same phone a
      // second time.
      context->SetLastNewDeviceName(u"");
      break;
    case kMobileStateChanged:
      RefreshPhoneIcons(tree);
      break;
    case kMobileTreeReset:
      plat::SHChangeNotify(plat::SHCNE_UPDATEDIR, plat::SHCNF_IDLIST, m_pFolder ? m_pFolder->AbsoluteList() : nullptr, nullptr);
      break;
    default: break;
  }
}

// The phones' icons are asked for again: the host redraws the images of
// the namespace's items (never the user's icon settings).
void CShellView::RefreshPhoneIcons(plat::WindowHandle) {
  const plat::ComPtr<CShellFolder> root = RootFolder();
  plat::SHChangeNotify(plat::SHCNE_UPDATEIMAGE, plat::SHCNF_IDLIST, root ? root->AbsoluteList() : nullptr, nullptr);
}

// Builds a new folder object for the namespace root by cutting this folder's own items off the end
// of its absolute list. With 5 absolute items and 2 in m_pidl, the first 3 remain. The result is
// empty if there is no folder, or if m_pidl has more items than the absolute list.
plat::ComPtr<CShellFolder> CShellView::RootFolder() {
  if (!m_pFolder) return {};
  // The folder's absolute list without the items of its own list.
  std::vector<plat::LPCITEMIDLIST> items;
  // Each item begins with its size in bytes, which includes the size field, so adding it leads to
  // the next item; a size of 0 ends the list.
  for (plat::LPCITEMIDLIST at = m_pFolder->AbsoluteList(); at != nullptr && at->mkid.cb != 0;
       at = reinterpret_cast<plat::LPCITEMIDLIST>(reinterpret_cast<const std::uint8_t*>(at) + at->mkid.cb))
    items.push_back(at);
  std::size_t own = 0;
  for (plat::LPCITEMIDLIST at = m_pidl; at != nullptr && at->mkid.cb != 0;
       at = reinterpret_cast<plat::LPCITEMIDLIST>(reinterpret_cast<const std::uint8_t*>(at) + at->mkid.cb))
    ++own;
  if (own > items.size()) return {};
  const std::size_t keep = items.size() - own;
  // Measures from the start of the first kept item to the end of the last: items of 20, 30 and 40
  // bytes give 90. The case of no kept items is handled apart, because items[keep - 1] would lie
  // outside the vector.
  const std::size_t bytes = keep == 0 ? 0
                                      : std::size_t(reinterpret_cast<const std::uint8_t*>(items[keep - 1]) +
                                                    items[keep - 1]->mkid.cb -
                                                    reinterpret_cast<const std::uint8_t*>(items[0]));
  // The two extra zero bytes are the size field that ends an item list. With nothing to keep they
  // are the whole buffer, which makes a valid empty list.
  std::vector<std::uint8_t> junction(bytes + 2, 0);
  if (bytes > 0) std::memcpy(junction.data(), items[0], bytes);
  auto root = plat::ComPtr<CShellFolder>::Adopt(new CShellFolder(nullptr, nullptr));
  (void)root->Initialize(reinterpret_cast<plat::LPCITEMIDLIST>(junction.data()));
  return root;
}

void CShellView::SelectFirstTreeChild() {
  // The namespace root's first phone: the host opens it.
  const plat::ComPtr<CShellFolder> root = RootFolder();
  if (m_pShellBrowser == nullptr || !root) return;
  plat::ComPtr<plat::IEnumIDList> items;
  // Enumeration can report success and still hand back no enumerator when there is nothing to
  // list, hence the separate test of items.
  if (plat::Failed(root->EnumObjects({}, plat::SHCONTF_FOLDERS, items.Put())) || !items) return;
  plat::LPITEMIDLIST first = nullptr;
  if (items->Next(1, &first, nullptr) != plat::S_OK || first == nullptr) return;
  // The enumerated item is relative to the root, while SBSP_ABSOLUTE asks for a full path from the
  // desktop, so the two are joined into a new list. That list and the item are both freed below.
  plat::LPITEMIDLIST absolute = m_pPidlMgr->Concat(root->AbsoluteList(), first);
  // The host replaces this view while it browses and releases it: kept
  // alive until the lists are freed with its own manager.
  AddRef();
  (void)m_pShellBrowser->BrowseObject(absolute, plat::SBSP_SAMEBROWSER | plat::SBSP_ABSOLUTE);
  m_pPidlMgr->Delete(absolute);
  m_pPidlMgr->Delete(first);
  // Must stay the last use of the view: this may drop the final reference, and m_pPidlMgr would be
  // gone with it.
  Release();
}

}  // namespace kvshx
