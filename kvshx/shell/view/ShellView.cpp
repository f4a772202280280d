/*
 * Gives the shell a COM view object over a folder and carries it from creation through its window
 * to its teardown. Make hands out a counted reference, CreateViewWindow takes hold of the browser
 * and builds the window, and DestroyViewWindow undoes that in reverse dependency order. Where the
 * browser has a widget, a surface widget joins the window tree to Qt, so size changes there flow
 * back into OnSize. The panes call back through the same object for toolbar buttons, the phone's
 * name and state, and focus. The browser pointer and m_hWnd are the state shared by these paths,
 * and both are empty again after teardown.
 */
#include "kvshx/shell/view/ShellView.h"

#include <mutex>

#include "commserver/frameworklib/BootTime.h"
#include "kvshx/media/picture/editor/PreviewBase.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/CategoryNames.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "kvshx/shell/view/Panes.h"
#include "kvshx/shell/view/ViewDropTarget.h"
#include "kvshx/shell/view/ViewLayout.h"
#include "kvshx/shell/view/ViewMenus.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/messages/Messages.h"
#include "platform/shell/ShellApi.h"
#include "platform/text/Unicode.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowFromHandle.h"

#include <QEvent>
#include <QResizeEvent>

namespace kvshx {
namespace {

constexpr plat::MessageId WM_KEYFIRST = 0x0100, WM_KEYLAST = 0x0108;
constexpr plat::MessageId TB_ENABLEBUTTON = 0x0401;
constexpr std::uint32_t kViewStyle = plat::WS_CHILD | plat::WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP;
constexpr std::uint32_t kColorWindow = 5;

// A function-local static is built on first use, so the lock exists whichever caller comes first.
std::mutex& ViewIdLock() {
  static std::mutex lock;
  return lock;
}
std::uint64_t& ViewIdCounter() {
  static std::uint64_t counter = 0;
  return counter;
}

CShellView::MobileListUpdater& MobileUpdater() {
  static CShellView::MobileListUpdater updater;
  return updater;
}

// A list whose first item has cb 0 consists of the terminator alone, so it counts as empty just as
// null does.
bool IsEmptyList(plat::LPCITEMIDLIST list) { return list == nullptr || list->mkid.cb == 0; }

}  // namespace

std::uint64_t NewViewId() {
  // The lock covers both the seeding and the increment; otherwise two threads could each seed the
  // counter and return the same number. With a boot time of 5000 the first two views get 5001 and
  // 5002.
  std::lock_guard<std::mutex> guard(ViewIdLock());
  std::uint64_t& counter = ViewIdCounter();
  if (counter == 0) counter = FBootTime();
  return ++counter;
}

// Returns the updater that was set before, so a caller can put it back afterwards. An empty one
// restores the built-in Update_Mobile_List.
CShellView::MobileListUpdater CShellView::SetMobileListUpdater(MobileListUpdater updater) {
  return std::exchange(MobileUpdater(), std::move(updater));
}

// m_nMobileListBusy is 0 when idle, 1 while a pass runs and higher when calls arrived during that
// pass. Two nested calls raise it from 1 to 3, yet they cause just one further pass, which uses
// the outer call's arguments.
void CShellView::UpdateMobileList(plat::WParam wParam, plat::LParam lParam) {
  if (m_nMobileListBusy != 0) {
    // An update runs (its tree refresh waits): this one is done after it.
    ++m_nMobileListBusy;
    return;
  }
  // An update asked for while one ran is carried out once more at its end,
  // so that the last change of a phone's state is always shown.
  plat::WParam w = wParam;
  plat::LParam l = lParam;
  do {
    m_nMobileListBusy = 1;
    ++m_nMobileListUpdates;
    // Works on a copy, so the callable stays alive even if SetMobileListUpdater replaces it during
    // the call.
    if (const MobileListUpdater updater = MobileUpdater()) {
      updater(*this, w, l);
    } else {
      Update_Mobile_List(w, l);
    }
    // The count must be read before it is reset, since the reset wipes the record of nested calls.
    const bool again = m_nMobileListBusy > 1;
    m_nMobileListBusy = 0;
    if (!again) break;
  } while (true);
}

// The new object starts with a count of 1, held by this function. QueryInterface adds the caller's
// reference, and the Release after it drops the local one, so a failed query deletes the view and
// a successful one leaves the count at 1.
plat::HRESULT CShellView::Make(CShellFolder* folder, plat::LPCITEMIDLIST ownList, const plat::IID& iid, void** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  auto* view = new CShellView(folder, ownList);
  if (!view->IsUsable()) {
    view->Release();
    return plat::E_OUTOFMEMORY;
  }
  const plat::HRESULT hr = view->QueryInterface(iid, out);
  view->Release();
  return hr;
}

// A failed SHGetMalloc is not reported here; it leaves m_pMalloc null, which IsUsable detects and
// Make turns into E_OUTOFMEMORY. The item list is copied, so the view owns m_pidl and frees it in
// the destructor.
CShellView::CShellView(CShellFolder* folder, plat::LPCITEMIDLIST pidl) : m_pFolder(folder) {
  if (plat::Failed(plat::SHGetMalloc(&m_pMalloc))) m_pMalloc = nullptr;
  CAppDatas* context = CAppDatas::GetInstance();
  (void)context->InitGDIPlus();
  context->OpenTraceLog();
  context->InitDirectX();
  m_pPidlMgr = std::make_unique<CPidlMgr>();
  if (!IsEmptyList(pidl)) m_pidl = m_pPidlMgr->Copy(pidl);
  // Paired with ViewClosed in the destructor, which also runs for a view that Make rejects, so the
  // context's calls stay balanced.
  context->ViewOpened();
  m_nViewId = NewViewId();
}

CShellView::~CShellView() {
  // Covers a host that releases the view without destroying its window first. It has to come
  // before m_pPidlMgr and m_pidl are given up.
  if (m_hWnd) (void)DestroyViewWindow();
  CAppDatas* context = CAppDatas::GetInstance();
  context->ViewClosed();
  if (m_pPidlMgr && m_pidl != nullptr) m_pPidlMgr->Delete(m_pidl);
  if (m_pMalloc != nullptr) m_pMalloc->Release();
}

plat::HRESULT CShellView::QueryInterface(const plat::IID& iid, void** out) {
  if (out == nullptr) return plat::E_POINTER;
  if (iid == plat::IUnknown::kIid || iid == IID_IOleWindow || iid == plat::IShellView::kIid) {
    *out = static_cast<plat::IShellView*>(this);
    AddRef();
    return plat::S_OK;
  }
  *out = nullptr;
  return plat::E_NOINTERFACE;
}

std::uint32_t CShellView::AddRef() { return ++m_cRef; }

std::uint32_t CShellView::Release() {
  // The count is kept in a local because the member is gone once the object has deleted itself.
  const std::uint32_t count = --m_cRef;
  if (count == 0) delete this;
  return count;
}

plat::HRESULT CShellView::GetWindow(plat::WindowHandle* out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = m_hWnd;
  return plat::S_OK;
}

// S_FALSE leaves the key to the browser, S_OK says it was consumed. Only messages from 0x0100 to
// 0x0108 during a label edit are consumed.
plat::HRESULT CShellView::TranslateAccelerator(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  if (m_bEditingLabel == 0) return plat::S_FALSE;
  if (message < WM_KEYFIRST || message > WM_KEYLAST) return plat::S_FALSE;
  // The label editor takes its keys before the browser's accelerators.
  plat::Message msg;
  msg.hwnd = m_hWndList;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  (void)plat::DispatchMessage(msg);
  return plat::S_OK;
}

plat::HRESULT CShellView::UIActivate(std::uint32_t state) {
  // Repeating the current state does not rebuild the menus, but a repeated ACTIVATE_FOCUS still
  // moves the focus to the list.
  if (state != m_uState) ActivateUI(state);
  if (state == plat::SVUIA_ACTIVATE_FOCUS) SetFocusToList();
  return plat::S_OK;
}

plat::HRESULT CShellView::Refresh() {
  if (m_hWndList) RefreshList();
  return plat::S_OK;
}

plat::HRESULT CShellView::GetCurrentInfo(plat::FOLDERSETTINGS* out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = m_fs;
  return plat::S_OK;
}

plat::HRESULT CShellView::GetItemObject(std::uint32_t, const plat::IID&, void** out) {
  if (out != nullptr) *out = nullptr;
  return plat::E_NOTIMPL;
}

plat::HRESULT CShellView::CreateViewWindow(plat::IShellView*, const plat::FOLDERSETTINGS* settings,
                                           plat::IShellBrowser* browser, const plat::ShellRect* rect,
                                           plat::WindowHandle* out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = {};
  CAppDatas* context = CAppDatas::GetInstance();
  if (!context->IsCacheReady()) {
    (void)plat::ui::MessageBox(plat::ui::WindowFromUiHandle(m_hWndParent),
                               plat::WideToUtf8(context->LoadString(kErrorInstallation)), kMessageBoxCaption,
                               plat::ui::MB_ICONERROR | plat::ui::MB_TOPMOST);
    return plat::E_FAIL;
  }
  if (browser == nullptr) return plat::E_INVALIDARG;
  // One view holds at most one window; a second call is refused until DestroyViewWindow has
  // cleared m_hWnd.
  if (m_hWnd) return plat::E_UNEXPECTED;
  if (RegisterOwnWindowClass(kShellViewClass, &CShellView::nameSpaceWndProc, 32512, 0, kColorWindow) != 1)
    return plat::E_FAIL;
  if (!RegisterListViewClasses()) return plat::E_FAIL;
  m_pShellBrowser = browser;
  // This reference is released either in the failure branch below or in DestroyViewWindow.
  m_pShellBrowser->AddRef();
  if (settings != nullptr) m_fs = *settings;
  // Overrides the mode in the caller's settings, so GetCurrentInfo reports details whatever was
  // asked for.
  m_fs.ViewMode = plat::FVM_DETAILS;
  (void)m_pShellBrowser->GetWindow(&m_hWndParent);
  const plat::ShellRect area = rect != nullptr ? *rect : plat::ShellRect{};
  plat::CreateStruct create;
  // Carries the object to the static window procedure, which has no other link to it during
  // creation.
  create.createParam = reinterpret_cast<plat::LParam>(this);
  create.parent = m_hWndParent;
  create.x = area.left;
  create.y = area.top;
  create.width = area.right - area.left;
  create.height = area.bottom - area.top;
  create.style = kViewStyle;
  create.className = kShellViewClass;
  const plat::WindowHandle hwnd = plat::CreateWindowEx(create);
  if (!hwnd) {
    m_pShellBrowser->Release();
    m_pShellBrowser = nullptr;
    m_hWnd = {};
    return plat::E_FAIL;
  }
  OnSize(create.width, create.height);
  ShowOnScreen(area);
  *out = hwnd;
  return plat::S_OK;
}

// In a browser whose window is on screen, the view's tree stands in a
// surface widget that fills the browser's widget and follows its size (as
// a browser moves its view window).
void CShellView::ShowOnScreen(const plat::ShellRect& rect) {
  plat::ui::Window* host = plat::ui::WindowFromUiHandle(m_hWndParent);
  if (host == nullptr || host->widget() == nullptr) return;
  class ViewSurface final : public CNSSurfaceWidget {
   public:
    ViewSurface(CShellView* view, plat::WindowHandle root, QWidget* parent) : CNSSurfaceWidget(root, parent), view_(view) {
      // The parent's resize events are watched because a Qt child widget does not follow its
      // parent's size without a layout.
      parent->installEventFilter(this);
    }

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      // setGeometry leads to resizeEvent below, which resizes the root window and lays out the
      // view. The event is still passed on, so the parent handles it too.
      if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
      return CNSSurfaceWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent*) override {
      (void)plat::MoveWindow(Root(), 0, 0, width(), height(), true);
      view_->OnSize(width(), height());
      NSInvalidateRect(Root(), nullptr, true);
    }

   private:
    CShellView* view_;
  };
  auto surface = std::make_unique<ViewSurface>(this, m_hWnd, host->widget());
  const QRect parentArea = host->widget()->rect();
  const QRect given(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  // A parent not laid out yet has an empty area, and then the browser's rectangle is used: a
  // parent of 800 by 600 wins over it, one of 0 by 0 does not.
  surface->setGeometry(parentArea.width() > 0 && parentArea.height() > 0 ? parentArea : given);
  surface->show();
  m_pSurface = std::move(surface);
  // Files dropped on the view's windows reach the folder's drop target.
  if (m_pDropTarget) {
    m_pViewDrop = std::make_unique<CViewDropTarget>(m_hWnd, m_pDropTarget);
    if (!m_pViewDrop->Attach(m_pSurface.get())) m_pViewDrop.reset();
  }
}

// Calling it again is harmless: with no window and no browser it returns at once.
plat::HRESULT CShellView::DestroyViewWindow() {
  if (!m_hWnd && m_pShellBrowser == nullptr) return plat::S_OK;
  CAppDatas* context = CAppDatas::GetInstance();
  (void)context->Write_Registry();
  RevokeDropTargets();
  // The surface goes before the windows because it refers to both the root window and this view.
  m_pSurface.reset();
  delete m_pPane;
  m_pPane = nullptr;
  if (m_hWndList) {
    // The list gets its own procedure back before it is destroyed, so its last messages no longer
    // pass through the view's subclass.
    if (m_pfnListProc) (void)plat::SetWindowProc(m_hWndList, std::exchange(m_pfnListProc, {}));
    (void)plat::DestroyWindow(m_hWndList);
    m_hWndList = {};
  }
  (void)UIActivate(plat::SVUIA_DEACTIVATE);
  m_SidePanel.DestroyWindowNow();
  if (m_hWnd) (void)plat::DestroyWindow(m_hWnd);
  m_hWnd = {};
  if (m_pShellBrowser != nullptr) m_pShellBrowser->Release();
  m_pShellBrowser = nullptr;
  context->put_ShellViewWindow({});
  if (m_bRegistered) context->UnregisterViewWindow(std::int64_t(m_nViewId));
  m_bRegistered = false;
  return plat::S_OK;
}

// --- the window base -------------------------------------------------------------

void CShellView::EnableToolbarButton(int id, bool enable) {
  if (m_pShellBrowser == nullptr) return;
  plat::LResult result = 0;
  (void)m_pShellBrowser->SendControlMsg(plat::FCW_TOOLBAR, TB_ENABLEBUTTON, plat::WParam(id), enable ? 1 : 0, &result);
}

// A request to enable is granted only when the list has at least one row; a request to disable
// always goes through.
void CShellView::EnableExportButton(int enable) {
  const bool hasItems = m_hWndList && plat::SendMessage(m_hWndList, LVM_GETITEMCOUNT, 0, 0) > 0;
  EnableToolbarButton(2029, enable != 0 && hasItems);
}

// Looks the phone up afresh on each call and also updates m_szMobile and m_bConnected. An empty
// name, as at the root, gives 0 without a device lookup.
int CShellView::IsPhoneConnected() {
  std::u16string name;
  GetCurrentMobileName(name, kViewNameBytes);
  m_szMobile = name;
  const CDevice* device = name.empty() ? nullptr : FindDetectedDevice(name);
  m_bConnected = device != nullptr && device->IsConnected() ? 1 : 0;
  return m_bConnected;
}

void CShellView::GetCurrentMobileName(std::u16string& name, std::size_t bytes) {
  name.clear();
  if (m_pidl == nullptr || bytes < 2) return;
  const std::u16string path = CPidlMgr::GetFullPath(m_pidl, kViewNameBytes);
  // Takes the part before the first backslash, or the whole path if there is none:
  // "Phone\Pictures" gives "Phone". The limit is in bytes of UTF-16 with room for a terminator, so
  // 64 bytes allow 31 characters.
  name = path.substr(0, path.find(u'\\')).substr(0, bytes / 2 - 1);
}


void CShellView::SetFocusToList() {
  // The list is the view's keyboard target; the host's focus follows its surface.
  if (m_hWndList) NSSetFocus(m_hWndList);
  if (m_pSurface) m_pSurface->setFocus();
}

void CShellView::ShowCacheWriteError() {
  CAppDatas* context = CAppDatas::GetInstance();
  (void)plat::ui::MessageBox(plat::ui::WindowFromUiHandle(m_hWndParent),
                             plat::WideToUtf8(context->LoadString(kTextCacheWriteError)), kMessageBoxCaption,
                             plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TOPMOST);
}

void CShellView::CancelAllChanges() { (void)ModifyStateObjects(2); }
// Any nonzero value undoes the deletion, zero marks the selection as deleted.
void CShellView::DeleteSelection(int restore) { (void)ModifyStateObjects(restore != 0 ? 1 : 0); }



// The list's enabled state is itself the lock flag, so there is no second copy to keep in step.
// Without a list the answer is false.
bool CShellView::IsLocked() const {
  return m_hWndList && !plat::IsWindowEnabled(m_hWndList);
}

}  // namespace kvshx
