/*
 * Shows the namespace extensions registered under My Computer in a window with a folder tree and a
 * pane that holds either the extension's view or the host's plain list. Folders are known by item
 * identifier lists kept as bytes; a tree item carries the address of its Node, which binds its
 * IShellFolder from the parent when needed. Making an item current calls ShowFolder, which
 * replaces the view, sets current_ and currentList_ and stores the folder for the next start.
 * Change notifications find their folder by its list and refill it. The window must be destroyed
 * before the extensions are unloaded.
 */
#include "platform/shell/ShellHost.h"

#include <QEvent>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <span>

#include "platform/com/ClassRegistry.h"
#include "platform/com/InprocServer.h"
#include "platform/com/Malloc.h"
#include "platform/files/DropFileList.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/registry/RegKey.h"
#include "platform/shell/FileListData.h"
#include "platform/shell/ShellApi.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"
#include "platform/text/UserLanguage.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DataObject.h"
#include "platform/ui/DropTarget.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace plat::shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Host command identifiers (the shared menu's own items).
// The host's own texts, in the language of the user's desktop (the locale),
// as the system's own shell speaks it; English for any language it lacks.
struct HostTexts {
  // Initialised by position, so both tables must follow this order. "&" marks the access key, and
  // what stands after a tab is the shortcut, which SetMenuBarFrom cuts off the shown text. The
  // four popup titles also serve RemoveMenusSB to recognise the host's popups.
  const char *file, *edit, *view, *help, *close, *copy, *paste, *selectAll, *up, *refresh, *about, *aboutText;
  const char *name, *type, *upButton, *refreshButton, *open, *noExtension, *title;
};
constexpr HostTexts kEnglishTexts = {
    "&File", "&Edit", "&View", "&Help", "&Close", "&Copy\tCtrl+C", "&Paste\tCtrl+V", "Select &all\tCtrl+A",
    "&Up one level", "&Refresh\tF5", "&About the shell", "The shell of this platform: the namespace extensions under My Computer.",
    "Name", "Type", "Up", "Refresh", "&Open", "No namespace extension is registered under My Computer.", "My Computer"};
constexpr HostTexts kFrenchTexts = {
    "&Fichier", "&Edition", "&Affichage", "&?", "&Fermer", "&Copier\tCtrl+C", "C&oller\tCtrl+V",
    "&Sélectionner tout\tCtrl+A", "&Dossier parent", "A&ctualiser\tF5", "À &propos du shell",
    "Le shell de cette plate-forme : les extensions d'espace de noms du Poste de travail.", "Nom", "Type",
    "Dossier parent", "Actualiser", "&Ouvrir", "Aucune extension d'espace de noms n'est inscrite sous le Poste de travail.", "Poste de travail"};
constexpr std::uint16_t kPrimaryFrench = 0x0C;

const HostTexts& Texts() {
  // The low ten bits of a language identifier are the primary language, so 0x040C (France) and
  // 0x0C0C (Canada) both give 0x0C and choose the French texts.
  return (UserDefaultLangId() & 0x3FF) == kPrimaryFrench ? kFrenchTexts : kEnglishTexts;
}

// The first identifier the icon's registered handlers get in the junction's
// menu; the host's own items lie below it.
constexpr unsigned kFirstHandlerCommand = 0x100;
constexpr unsigned kJunctionOpen = 1;

// These identifiers must lie above FCIDM_SHVIEWLAST: Command passes other identifiers up to that
// limit to the view, and SetMenuBarFrom uses the same limit to tell the view's shortcuts from the
// host's.
constexpr unsigned kCmdClose = 0xA001, kCmdCopy = 0xA041, kCmdPaste = 0xA042, kCmdSelectAll = 0xA043,
                   kCmdRefresh = 0xA081, kCmdUp = 0xA082, kCmdAbout = 0xA101;
constexpr int kNodeRole = Qt::UserRole + 1;
constexpr MessageId kInitMenuPopup = 0x0117;  // WM_INITMENUPOPUP: wParam the popup (a ui::Menu*), lParam its position
constexpr std::size_t kMaxListBytes = 1 << 20;

// The bytes of a list with its terminator (items read by their cb; a list
// that runs past what a list may hold is cut there).
Bytes ListBytes(LPCITEMIDLIST list) {
  Bytes bytes;
  if (list == nullptr) return {0, 0};
  const auto* at = reinterpret_cast<const std::uint8_t*>(list);
  for (;;) {
    // cb is little-endian and counts its own two bytes: the bytes 22, 0 start an item of 22 bytes,
    // and the next item begins 22 further on. Zero is the terminator, and one is too small to be a
    // size.
    const std::uint16_t cb = std::uint16_t(at[0] | (at[1] << 8));
    if (cb == 0 || cb < 2 || bytes.size() + cb > kMaxListBytes) break;
    bytes.insert(bytes.end(), at, at + cb);
    at += cb;
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Both lists must carry their terminator: the first one's two zero bytes are cut off, the second's
// stay as the end. A junction list of 24 bytes and a child list of 12 bytes give 34 bytes.
Bytes Concat(const Bytes& first, const Bytes& second) {
  Bytes out(first.begin(), first.end() - 2);
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

// The list without its last item (the parent's list); the list itself when it has none.
Bytes ParentOf(const Bytes& list) {
  // last holds the start of the newest item read. For items of 22 and 10 bytes it goes from 0 to
  // 22, and the result is the first 22 bytes with a new terminator. A list of one item gives the
  // empty list, two zero bytes, which no tree item has.
  std::size_t at = 0, last = 0;
  while (at + 2 <= list.size()) {
    const std::size_t cb = list[at] | (list[at + 1] << 8);
    if (cb == 0) break;
    last = at;
    at += cb;
  }
  Bytes out(list.begin(), list.begin() + std::ptrdiff_t(last));
  out.insert(out.end(), {0, 0});
  return out;
}

bool StartsWith(const Bytes& list, const Bytes& prefix) {
  // Compares without the prefix's terminator, which must be there. Because each item starts with
  // its own size, equal bytes also mean equal item borders, so this holds for the folder itself
  // and what lies below it. The empty list is a prefix of every terminated list.
  return prefix.size() <= list.size() && std::equal(prefix.begin(), prefix.end() - 2, list.begin());
}

LPCITEMIDLIST AsList(const Bytes& bytes) { return reinterpret_cast<LPCITEMIDLIST>(bytes.data()); }

// The junction's item: the host's own ("NUVJ" and the class).
Bytes JunctionItem(const CLSID& clsid) {
  // 22 is the whole item: 2 bytes for the size, 4 for the tag and 16 for the class. With the
  // terminator the vector has 24 bytes.
  Bytes bytes = {22, 0, 'N', 'U', 'V', 'J'};
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&clsid);
  bytes.insert(bytes.end(), raw, raw + sizeof(CLSID));
  bytes.resize(22);
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Takes over the string of a STRRET_WSTR and frees it, so the STRRET must not be read again
// afterwards. Other forms than the two handled give an empty text.
std::string TakeStrret(STRRET& name) {
  std::string text;
  if (name.uType == STRRET_WSTR && name.pOleStr != nullptr) {
    text = WideToUtf8(name.pOleStr);
    CoTaskMemFree(name.pOleStr);
  } else if (name.uType == STRRET_CSTR) {
    text = name.cStr;
  }
  return text;
}

std::string DisplayName(IShellFolder* folder, const Bytes& item, std::uint32_t flags = SHGDN_INFOLDER) {
  STRRET name;
  if (folder == nullptr || Failed(folder->GetDisplayNameOf(AsList(item), flags, &name))) return {};
  return TakeStrret(name);
}

std::uint32_t AttributesOf(IShellFolder* folder, const Bytes& item) {
  // In and out: the set bits ask for every attribute, and the folder answers in the same variable.
  // A failure counts as no attributes.
  std::uint32_t attributes = 0xFFFFFFFFu;
  LPCITEMIDLIST items[] = {AsList(item)};
  if (folder == nullptr || Failed(folder->GetAttributesOf(1, items, &attributes))) return 0;
  return attributes;
}

// The folder is asked for the item's extractor, which first names an icon index and then delivers
// the pictures for it. If one of these steps fails the result is an empty icon, and the tree or
// list shows no picture.
QIcon IconOf(IShellFolder* folder, const Bytes& item, bool open = false) {
  ComPtr<IExtractIconW> extractor;
  LPCITEMIDLIST items[] = {AsList(item)};
  if (folder == nullptr ||
      Failed(folder->GetUIObjectOf({}, 1, items, IExtractIconW::kIid, nullptr, extractor.PutVoid())) || !extractor)
    return {};
  int index = 0;
  std::uint32_t flags = 0;
  if (Failed(extractor->GetIconLocation(open ? GIL_OPENICON : 0, nullptr, 0, &index, &flags))) return {};
  HICON large = nullptr, small = nullptr;
  if (Failed(extractor->Extract(nullptr, std::uint32_t(index), &large, &small, (32 << 16) | 16))) return {};
  QIcon icon;
  // Both sizes go into one QIcon, which picks the fitting one when drawn. The pixels are copied
  // because the pictures are destroyed just below.
  for (HICON picture : {small, large})
    if (picture != nullptr) icon.addPixmap(QPixmap::fromImage(ui::BitmapImage(picture).copy()));
  DestroyIcon(large);
  DestroyIcon(small);
  return icon;
}

std::string TypeNameOf(const std::string& name, std::uint32_t attributes) {
  if ((attributes & SFGAO_FOLDER) != 0) return "File folder";
  const std::size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  const std::u16string desktop = ShellTypeNameOfExtension(Utf8ToWide(extension));
  if (!desktop.empty()) return WideToUtf8(desktop);
  return WideToUtf8(WideUpper(Utf8ToWide(extension))) + " File";
}


POINTL ScreenPoint(QWidget* widget, QPoint local) {
  const QPoint global = widget->mapToGlobal(local);
  return {global.x(), global.y()};
}

}  // namespace

// The platform rectangle of a widget's handle kept at the widget's place
// on the screen: the extension's view places its windows inside the view
// host's handle and finds the window under a drop by screen points, so
// that handle must stand where the pane is, whatever moves it.
class ScreenRectFollower : public QObject {
 public:
  // The filter goes on the widget and on each ancestor it has at this moment, because a move of
  // one of them moves the widget on the screen. So the follower must be made after the widget has
  // its place in the window. As a child of the widget it is deleted with it.
  ScreenRectFollower(QWidget* widget, WindowHandle hwnd) : QObject(widget), widget_(widget), hwnd_(hwnd) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) w->installEventFilter(this);
    Sync();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show: Sync(); break;
      default: break;
    }
    return false;
  }

 private:
  void Sync() {
    const QPoint at = widget_->mapToGlobal(QPoint(0, 0));
    (void)MoveWindow(hwnd_, at.x(), at.y(), widget_->width(), widget_->height(), false);
  }
  QWidget* widget_;
  WindowHandle hwnd_;
};

// One folder of the tree.
struct ShellHostWindow::Node {
  Bytes absolute;         // from the host's root
  Bytes relative;         // the item in its parent's folder (the junction's for a root)
  // Null for a root, which is how the menus and drop targets tell a junction from a folder below
  // it. The pointer stays valid because nodes_ owns the nodes, even after their tree items were
  // deleted by a refill.
  Node* parent = nullptr;
  ComPtr<IShellFolder> folder;  // bound when first needed
  // Whether the children have been read. Refresh and OnChange set it back to false to make
  // FillChildren read them again.
  bool filled = false;
  std::string classKey;  // a root's: the extension's class as registered ("{...}")
};

// The browser the view lives in.
class ShellHostWindow::Browser final : public RefCounted<IShellBrowser> {
 public:
  explicit Browser(ShellHostWindow* host) : host_(host) {}
  HRESULT QueryInterface(const IID& iid, void** out) override { return QueryOneOf<IShellBrowser>(iid, out); }
  // An extension may still hold a reference when the window is gone. From here on the calls that
  // need the window return E_FAIL instead of touching it.
  void Detach() { host_ = nullptr; }

  HRESULT GetWindow(WindowHandle* out) override {
    if (out == nullptr) return E_POINTER;
    *out = host_ != nullptr ? host_->viewHostWindow_->GetSafeHwnd() : WindowHandle{};
    return *out ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(bool) override { return E_NOTIMPL; }
  // Appends the host's four popups to the menu a view is building; an entry with identifier 0
  // becomes a separator. BuildMenus uses the same call for the host's own menu bar, so titles and
  // commands agree.
  HRESULT InsertMenusSB(ui::Menu* shared, OLEMENUGROUPWIDTHS* widths) override {
    if (shared == nullptr) return E_INVALIDARG;
    const auto popup = [](std::initializer_list<std::pair<unsigned, const char*>> items) {
      auto menu = std::make_unique<ui::Menu>();
      (void)menu->CreatePopupMenu();
      for (const auto& [id, text] : items) (void)menu->AppendMenu(id == 0 ? ui::MF_SEPARATOR : ui::MF_STRING, id, text);
      return menu;
    };
    const HostTexts& texts = Texts();
    (void)shared->AppendPopup(popup({{kCmdClose, texts.close}}), texts.file, 0);
    (void)shared->AppendPopup(popup({{kCmdCopy, texts.copy}, {kCmdPaste, texts.paste}, {0, ""}, {kCmdSelectAll, texts.selectAll}}),
                              texts.edit, 0);
    (void)shared->AppendPopup(popup({{kCmdUp, texts.up}, {kCmdRefresh, texts.refresh}}), texts.view, 0);
    (void)shared->AppendPopup(popup({{kCmdAbout, texts.about}}), texts.help, 0);
    // One popup in each of the groups 0, 1, 2 and 5, in the order they were appended. The counts
    // must change together with the popups above.
    if (widths != nullptr) *widths = OLEMENUGROUPWIDTHS{{1, 1, 1, 0, 0, 1}};
    return S_OK;
  }
  HRESULT SetMenuSB(ui::Menu* shared, void*, WindowHandle) override {
    if (host_ == nullptr) return E_FAIL;
    host_->SetMenuBarFrom(shared);
    return S_OK;
  }
  HRESULT RemoveMenusSB(ui::Menu* shared) override {
    if (shared == nullptr) return E_INVALIDARG;
    // The host's popups are the ones whose commands are the host's.
    for (int i = shared->GetMenuItemCount() - 1; i >= 0; --i) {
      const std::string text = shared->GetMenuString(unsigned(i), ui::MF_BYPOSITION);
      const HostTexts& texts = Texts();
      if (text == texts.file || text == texts.edit || text == texts.view || text == texts.help)
        (void)shared->RemoveMenu(unsigned(i), ui::MF_BYPOSITION);
    }
    return S_OK;
  }
  HRESULT SetStatusTextSB(const char16_t* text) override {
    if (host_ == nullptr) return E_FAIL;
    host_->status_->setText(text != nullptr ? QString::fromUtf16(text) : QString());
    return S_OK;
  }
  HRESULT EnableModelessSB(bool) override { return S_OK; }
  HRESULT TranslateAcceleratorSB(MessageId, WParam, LParam, std::uint16_t) override { return S_FALSE; }
  HRESULT BrowseObject(LPCITEMIDLIST pidl, std::uint32_t flags) override {
    if (host_ == nullptr) return E_FAIL;
    Bytes target;
    // SBSP_PARENT ignores pidl and takes the last item off the open folder's list, SBSP_RELATIVE
    // appends pidl to that list, and otherwise pidl is read as an absolute list. From a junction
    // the parent is the empty list, which no tree item has, so the call ends in E_FAIL.
    if ((flags & SBSP_PARENT) != 0)
      target = ParentOf(host_->currentList_);
    else if ((flags & SBSP_RELATIVE) != 0)
      target = Concat(host_->currentList_, ListBytes(pidl));
    else
      target = ListBytes(pidl);
    return host_->OpenFolder(target) ? S_OK : E_FAIL;
  }
  HRESULT GetViewStateStream(std::uint32_t, IUnknown** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetControlWindow(std::uint32_t id, WindowHandle* out) override {
    if (out == nullptr) return E_POINTER;
    *out = {};
    if (host_ == nullptr) return E_FAIL;
    if (id == FCW_TREE) *out = host_->treeWindow_->GetSafeHwnd();
    return *out ? S_OK : E_NOTIMPL;
  }
  HRESULT SendControlMsg(std::uint32_t id, MessageId message, WParam, LParam lParam, LResult* result) override {
    if (result != nullptr) *result = 0;
    if (host_ == nullptr) return E_FAIL;
    if (id == FCW_STATUS && message == SB_SETTEXTW) {
      host_->status_->setText(lParam != 0 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(lParam)) : QString());
      return S_OK;
    }
    return E_NOTIMPL;
  }
  // The caller gets a reference of its own and has to release it. While ShowFolder is still
  // creating a view, view_ is null and the answer is E_FAIL.
  HRESULT QueryActiveShellView(IShellView** out) override {
    if (out == nullptr) return E_POINTER;
    *out = host_ != nullptr ? host_->view_.Get() : nullptr;
    if (*out == nullptr) return E_FAIL;
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT OnViewWindowActive(IShellView*) override { return S_OK; }
  HRESULT SetToolbarItems(const TBBUTTON* buttons, std::uint32_t count, std::uint32_t) override {
    if (host_ == nullptr) return E_FAIL;
    host_->SetViewToolbar(buttons, count);
    return S_OK;
  }

 private:
  ~Browser() override = default;
  ShellHostWindow* host_;
};

// Drops from other programs onto the tree or the list.
class HostDropTarget : public ui::DropTarget {
 public:
  HostDropTarget(ShellHostWindow* host, bool list) : host_(host), list_(list) {}

  ui::DropEffect OnDragEnter(ui::Window* window, const ui::DataObject& data, std::uint32_t keys, ui::Point point) override {
    return Enter(window, data, keys, point, ui::DROPEFFECT_COPY | ui::DROPEFFECT_MOVE);
  }
  ui::DropEffect OnDragOver(ui::Window* window, const ui::DataObject& data, std::uint32_t keys, ui::Point point) override {
    // A drop target belongs to one item, so a move to another row leaves the old target and enters
    // the new one; without a target, each move tries again. On the same row the target just gets
    // DragOver.
    const int row = RowAt(point);
    if (row != row_ || !target_) {
      Leave();
      return Enter(window, data, keys, point, ui::DROPEFFECT_COPY | ui::DROPEFFECT_MOVE);
    }
    std::uint32_t effect = ui::DROPEFFECT_COPY | ui::DROPEFFECT_MOVE;
    if (Failed(target_->DragOver(keys, ScreenPoint(window->widget(), {point.x, point.y}), &effect))) return ui::DROPEFFECT_NONE;
    return effect;
  }
  ui::DropEffect OnDropEx(ui::Window* window, const ui::DataObject& data, ui::DropEffect, ui::DropEffect allowed,
                          ui::Point point) override {
    if (!target_) (void)Enter(window, data, 0, point, allowed);
    // data_ is null when the source offers no CF_HDROP, so such a drop ends here even if the
    // target accepted the hover.
    if (!target_ || !data_) return ui::DROPEFFECT_NONE;
    std::uint32_t effect = allowed;
    const HRESULT hr = target_->Drop(data_.Get(), 0, ScreenPoint(window->widget(), {point.x, point.y}), &effect);
    // Drop ends the drag for the target, so the references go without a call of DragLeave.
    Leave(false);
    return Succeeded(hr) ? effect : ui::DROPEFFECT_NONE;
  }

 private:
  int RowAt(ui::Point point) const {
    QTreeWidget* widget = list_ ? host_->list_ : host_->tree_;
    QTreeWidgetItem* item = widget->itemAt(QPoint(point.x, point.y));
    // -1 is empty space, which DropTargetAt reads as the open folder. In the tree the value serves
    // just to notice a change of item.
    if (item == nullptr) return -1;
    return list_ ? widget->indexOfTopLevelItem(item) : int(reinterpret_cast<std::intptr_t>(item));
  }
  ui::DropEffect Enter(ui::Window* window, const ui::DataObject& data, std::uint32_t keys, ui::Point point,
                       std::uint32_t offered) {
    row_ = RowAt(point);
    if (list_) {
      target_ = host_->DropTargetAt(row_);
    } else {
      QTreeWidgetItem* item = host_->tree_->itemAt(QPoint(point.x, point.y));
      target_ = host_->TreeDropTarget(item);
    }
    const std::optional<ui::DataBlock> block = data.GetData(ui::CF_HDROP);
    data_ = block ? MakeFileListDataObject(*block) : ComPtr<IDataObject>();
    if (!target_) return ui::DROPEFFECT_NONE;
    std::uint32_t effect = offered;
    // Stands in when the source has no file list: the target gets an object that offers no format,
    // and DragEnter never receives null.
    const ComPtr<IDataObject> none = MakeFileListDataObject({});
    if (Failed(target_->DragEnter(data_ ? data_.Get() : none.Get(), keys, ScreenPoint(window->widget(), {point.x, point.y}),
                                  &effect)))
      return ui::DROPEFFECT_NONE;
    return effect;
  }
  void Leave(bool tell = true) {
    if (target_ && tell) (void)target_->DragLeave();
    target_.Reset();
    data_.Reset();
    row_ = -2;
  }

  ShellHostWindow* host_;
  bool list_;
  int row_ = -2;
  ComPtr<IDropTarget> target_;
  ComPtr<IDataObject> data_;
};

// The list: its drags hand the folder's data object on.
class HostItemList : public QTreeWidget {
 public:
  explicit HostItemList(ShellHostWindow* host) : host_(host) {}

 protected:
  void startDrag(Qt::DropActions) override {
    // Replaces Qt's own drag of rows. The paths come from the extension's data object and are
    // packed into a new block, and copying is the only effect offered. A selection without files
    // starts no drag.
    const std::vector<std::string> files = host_->SelectionFiles();
    if (files.empty()) return;
    ui::DataObject data;
    data.SetData(ui::CF_HDROP, BuildDropFileBlock(files));
    ui::Window source(this);
    (void)ui::DoDragDrop(source, data, ui::DROPEFFECT_COPY);
  }

 private:
  ShellHostWindow* host_;
};

// The order matters: browser_ must exist before BuildMenus, which gets its menu from it; the
// platform windows must exist before the drop targets are registered on them; and the receivers
// are set at the end, as their calls reach into the widgets.
ShellHostWindow::ShellHostWindow() {
  setWindowTitle(QString::fromUtf8(Texts().title));
  browser_ = new Browser(this);
  auto* splitter = new QSplitter(this);
  tree_ = new QTreeWidget(splitter);
  tree_->setHeaderHidden(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  pane_ = new QStackedWidget(splitter);
  viewHost_ = new QWidget(pane_);
  list_ = new HostItemList(this);
  list_->setParent(pane_);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({QString::fromUtf8(Texts().name), QString::fromUtf8(Texts().type)});
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setDragEnabled(true);
  list_->header()->resizeSection(0, 260);
  pane_->addWidget(list_);
  pane_->addWidget(viewHost_);
  splitter->setStretchFactor(1, 3);
  setCentralWidget(splitter);
  status_ = new QLabel(this);
  statusBar()->addWidget(status_, 1);
  selfWindow_ = std::make_unique<ui::Window>(this);
  listWindow_ = std::make_unique<ui::Window>(list_);
  treeWindow_ = std::make_unique<ui::Window>(tree_);
  viewHostWindow_ = std::make_unique<ui::Window>(viewHost_);
  new ScreenRectFollower(viewHost_, viewHostWindow_->GetSafeHwnd());
  listDrop_ = std::make_unique<HostDropTarget>(this, true);
  treeDrop_ = std::make_unique<HostDropTarget>(this, false);
  (void)listDrop_->Register(*listWindow_);
  (void)treeDrop_->Register(*treeWindow_);
  BuildMenus();
  toolbar_ = addToolBar(QStringLiteral("Standard"));
  toolbar_->addAction(style()->standardIcon(QStyle::SP_FileDialogToParent), QString::fromUtf8(Texts().upButton), [this] { Command(kCmdUp); });
  toolbar_->addAction(style()->standardIcon(QStyle::SP_BrowserReload), QString::fromUtf8(Texts().refreshButton), [this] { Command(kCmdRefresh); });

  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { FillChildren(item); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
    // ShowFolder sets current_ before it makes an item current, so this test stops the signal from
    // starting it a second time.
    if (item != nullptr && item != current_) ShowFolder(item);
  });
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QTreeWidgetItem* item = tree_->itemAt(at)) ShowContextMenu(item, -1, tree_->viewport()->mapToGlobal(at));
  });
  connect(list_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QTreeWidgetItem* item = list_->itemAt(at);
    if (item != nullptr) ShowContextMenu(nullptr, list_->indexOfTopLevelItem(item), list_->viewport()->mapToGlobal(at));
  });
  connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
    const int row = list_->indexOfTopLevelItem(item);
    // A row's position in the list is its index in rows_. OpenFolder searches the tree, which
    // holds folders only, so activating a file does nothing.
    if (row >= 0 && std::size_t(row) < rows_.size()) (void)OpenFolder(Concat(currentList_, rows_[std::size_t(row)]));
  });
  (void)SetShellChangeReceiver([this](const ShellChange& change) { OnChange(change); });
  (void)SetShellNavigator([this](std::u16string_view, LPCITEMIDLIST list) { return Navigate(list); });
  resize(860, 560);
}

// The receivers go first so that nothing calls into a window being taken apart. The view is closed
// while the browser can still answer it. The tree's items hold addresses of nodes, so they are
// cleared before nodes_. An extension may keep the browser longer, which is why it is detached
// before the window's reference is released.
ShellHostWindow::~ShellHostWindow() {
  (void)SetShellChangeReceiver({});
  (void)SetShellNavigator({});
  if (view_) {
    (void)view_->UIActivate(SVUIA_DEACTIVATE);
    (void)view_->DestroyViewWindow();
    view_.Reset();
  }
  listDrop_->Revoke();
  treeDrop_->Revoke();
  tree_->clear();
  nodes_.clear();
  browser_->Detach();
  browser_->Release();
}

void ShellHostWindow::closeEvent(QCloseEvent* event) {
  KeepCurrentFolder();
  QMainWindow::closeEvent(event);
}

void ShellHostWindow::BuildMenus() {
  ui::Menu own;
  (void)own.CreatePopupMenu();
  (void)browser_->InsertMenusSB(&own, nullptr);
  SetMenuBarFrom(&own);
}

void ShellHostWindow::SetMenuBarFrom(ui::Menu* shared) {
  if (shared == nullptr) {
    BuildMenus();
    return;
  }
  QMenuBar* bar = menuBar();
  bar->clear();
  // A view's items keep the keys their texts name ("Copier\tCtrl+C"); the
  // host's own items give theirs up to them.
  std::vector<QKeySequence> viewKeys;
  // Walks the sub-menus too; from "Copier\tCtrl+C" it keeps Ctrl+C. It must run over the whole
  // menu before fill does, since a host item may come before the view's item that claims its key.
  const std::function<void(ui::Menu*)> collect = [&](ui::Menu* from) {
    for (int i = 0; i < from->GetMenuItemCount(); ++i) {
      if (ui::Menu* sub = from->GetSubMenu(i)) {
        collect(sub);
        continue;
      }
      const unsigned id = from->GetMenuItemID(i);
      const std::string text = from->GetMenuString(unsigned(i), ui::MF_BYPOSITION);
      const std::size_t tab = text.find('\t');
      if (id != 0 && id <= FCIDM_SHVIEWLAST && tab != std::string::npos)
        viewKeys.push_back(QKeySequence::fromString(QString::fromStdString(text.substr(tab + 1))));
    }
  };
  collect(shared);
  // Two active actions with the same shortcut are ambiguous to Qt and neither is triggered, so the
  // host's action stays without a key if the view has named one of its bindings.
  const auto hostKey = [&](QAction* action, QKeySequence::StandardKey key) {
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    for (const QKeySequence& taken : viewKeys)
      if (keys.contains(taken)) return;
    action->setShortcut(key);
  };
  // Matches by position, which works because fill adds exactly one action for each menu item,
  // separators and sub-menus included. An extra action in fill would shift the states onto the
  // wrong items.
  const auto applyStates = [](ui::Menu* from, QMenu* into) {
    const QList<QAction*> actions = into->actions();
    for (int i = 0; i < from->GetMenuItemCount() && i < actions.size(); ++i) {
      const unsigned state = from->GetMenuState(unsigned(i), ui::MF_BYPOSITION);
      if ((state & ui::MF_SEPARATOR) != 0 || from->GetSubMenu(i) != nullptr) continue;
      actions[i]->setEnabled((state & (ui::MF_GRAYED | ui::MF_DISABLED)) == 0);
      actions[i]->setChecked((state & ui::MF_CHECKED) != 0);
    }
  };
  // index is the popup's position in its parent menu, which the view receives as lParam of
  // WM_INITMENUPOPUP. Sub-menus are built by the same function and so announce themselves in the
  // same way.
  const std::function<void(ui::Menu*, QMenu*, int)> fill = [&](ui::Menu* from, QMenu* into, int index) {
    for (int i = 0; i < from->GetMenuItemCount(); ++i) {
      const unsigned state = from->GetMenuState(unsigned(i), ui::MF_BYPOSITION);
      const std::string itemText = from->GetMenuString(unsigned(i), ui::MF_BYPOSITION);
      const std::size_t tab = itemText.find('\t');
      const QString text = QString::fromStdString(itemText.substr(0, tab));
      if ((state & ui::MF_SEPARATOR) != 0) {
        into->addSeparator();
      } else if (ui::Menu* sub = from->GetSubMenu(i)) {
        fill(sub, into->addMenu(text), i);
      } else {
        const unsigned id = from->GetMenuItemID(i);
        QAction* action = into->addAction(text, [this, id] { Command(id); });
        action->setCheckable((state & ui::MF_CHECKED) != 0);
        // The view's commands take their shortcut from the text. The host's get theirs through
        // hostKey below, as their texts name a key even where the view has claimed it.
        if (id <= FCIDM_SHVIEWLAST && tab != std::string::npos) {
          action->setShortcut(QKeySequence::fromString(QString::fromStdString(itemText.substr(tab + 1))));
        }
        if (id == kCmdCopy) hostKey(action, QKeySequence::Copy);
        if (id == kCmdPaste) hostKey(action, QKeySequence::Paste);
        // Selecting everything in a folder view is the view's own key (its
        // list selects its objects): the host keeps Ctrl+A for its own list.
        if (id == kCmdSelectAll && !view_) hostKey(action, QKeySequence::SelectAll);
        if (id == kCmdRefresh) hostKey(action, QKeySequence::Refresh);
      }
    }
    applyStates(from, into);
    // Before it opens, the view sets its items' states (WM_INITMENUPOPUP).
    connect(into, &QMenu::aboutToShow, this, [this, from, into, index, applyStates] {
      // The message is sent, not posted: the view must have set the states in its menu before
      // applyStates copies them.
      if (view_) {
        WindowHandle hwnd;
        if (Succeeded(view_->GetWindow(&hwnd)) && hwnd)
          (void)SendMessage(hwnd, kInitMenuPopup, reinterpret_cast<WParam>(from), LParam(index));
      }
      applyStates(from, into);
    });
  };
  for (int i = 0; i < shared->GetMenuItemCount(); ++i) {
    ui::Menu* popup = shared->GetSubMenu(i);
    // An entry of the bar without a popup is left out; i still counts it, so the positions given
    // to fill stay those of the shared menu.
    if (popup == nullptr) continue;
    const std::string title = shared->GetMenuString(unsigned(i), ui::MF_BYPOSITION);
    QMenu* menu = bar->addMenu(QString::fromStdString(title));
    fill(popup, menu, i);
  }
}

// Replaces the view's buttons: the earlier ones, separators included, are remembered in
// viewActions_ and deleted first, while the host's two buttons are not in it and stay. A count of
// 0 or null buttons just clears, as ShowFolder does when a view closes.
void ShellHostWindow::SetViewToolbar(const TBBUTTON* buttons, std::uint32_t count) {
  for (QAction* action : viewActions_) {
    toolbar_->removeAction(action);
    delete action;
  }
  viewActions_.clear();
  for (std::uint32_t i = 0; i < count && buttons != nullptr; ++i) {
    QAction* action = nullptr;
    if (buttons[i].fsStyle == 1) {
      action = toolbar_->addSeparator();
    } else {
      const unsigned id = unsigned(buttons[i].idCommand);
      action = toolbar_->addAction(buttons[i].text != nullptr ? QString::fromUtf16(buttons[i].text) : QString::number(id),
                                   [this, id] { Command(id); });
      action->setEnabled((buttons[i].fsState & 0x04) != 0);
    }
    viewActions_.push_back(action);
  }
}

void ShellHostWindow::Command(unsigned id) {
  switch (id) {
    case kCmdClose: close(); return;
    case kCmdCopy: CopySelection(); return;
    case kCmdPaste: PasteFiles(); return;
    case kCmdSelectAll:
      if (view_) {
        // The view selects its own objects: the item gives it the key.
        QWidget* target = viewHost_->focusWidget();
        if (target == nullptr || !viewHost_->isAncestorOf(target)) return;
        // postEvent takes ownership of the events. Press and release are queued in this order, so
        // the view sees a full keystroke.
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier));
        return;
      }
      list_->selectAll();
      return;
    case kCmdRefresh: Refresh(); return;
    case kCmdUp:
      // Setting the current item leads to ShowFolder through the tree's signal. A junction has no
      // parent item, so Up does nothing there.
      if (current_ != nullptr && current_->parent() != nullptr) tree_->setCurrentItem(current_->parent());
      return;
    case kCmdAbout:
      QMessageBox::about(this, windowTitle(), QString::fromUtf8(Texts().aboutText));
      return;
    default:
      // The view's own commands go to its window.
      if (view_ && id <= FCIDM_SHVIEWLAST) {
        WindowHandle hwnd;
        // Posted, so the view handles the command after the menu or button has finished.
        if (Succeeded(view_->GetWindow(&hwnd)) && hwnd) (void)PostMessage(hwnd, WM_COMMAND, id, 0);
      }
      return;
  }
}

// Makes one root per class that can be created; entries whose name is no class identifier or whose
// object cannot be created are skipped. False therefore means that the tree has no root, either
// because the key is missing or because no entry worked.
bool ShellHostWindow::LoadNamespaces() {
  RegKey key = RegKey::Open(HKeyLocalMachine, kMyComputerNamespace);
  if (!key) return false;
  char name[260];
  for (std::uint32_t index = 0;; ++index) {
    // size is passed by address and may come back as the length of the name, so it is set anew for
    // each key.
    std::uint32_t size = sizeof name;
    if (RegEnumKey(key.handle(), index, name, &size) != err::Success) break;
    const std::optional<GUID> clsid = GuidFromString(name);
    if (!clsid) continue;
    ComPtr<IShellFolder> folder;
    if (Failed(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IShellFolder::kIid, folder.PutVoid())) || !folder)
      continue;
    auto node = std::make_unique<Node>();
    node->relative = JunctionItem(*clsid);
    node->absolute = node->relative;
    node->folder = folder;
    node->classKey = name;
    ComPtr<IPersistFolder> persist;
    // The folder learns its place from the absolute list before it is asked for children. An
    // extension without IPersistFolder is still shown.
    if (Succeeded(folder.As(persist))) (void)persist->Initialize(AsList(node->absolute));
    std::string title = RegKey::Open(HKeyLocalMachine, std::string(kMyComputerNamespace) + "\\" + name).GetString("");
    if (title.empty()) title = name;
    auto* item = new QTreeWidgetItem(tree_, {QString::fromStdString(title)});
    item->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
    item->setData(0, kNodeRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(node.get())));
    // The arrow is shown before the children are known; they are read when the item is expanded.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    nodes_.push_back(std::move(node));
  }
  return tree_->topLevelItemCount() > 0;
}

ShellHostWindow::Node* ShellHostWindow::NodeOf(QTreeWidgetItem* item) const {
  return item == nullptr ? nullptr : reinterpret_cast<Node*>(item->data(0, kNodeRole).value<quintptr>());
}

// The folder of a node, bound from its parent on first use.
static IShellFolder* FolderOfNode(ShellHostWindow::Node* node);

void ShellHostWindow::FillChildren(QTreeWidgetItem* item) {
  Node* node = NodeOf(item);
  if (node == nullptr || node->filled) return;
  // Set before the reading, so a folder that cannot be enumerated is not asked again on each
  // expansion, but only after Refresh or a change notification has reset it.
  node->filled = true;
  while (item->childCount() > 0) delete item->takeChild(0);
  IShellFolder* folder = FolderOfNode(node);
  ComPtr<IEnumIDList> list;
  if (folder == nullptr || Failed(folder->EnumObjects({}, SHCONTF_FOLDERS, list.Put())) || !list) return;
  std::vector<Bytes> children;
  LPITEMIDLIST child = nullptr;
  while (list->Next(1, &child, nullptr) == S_OK) {
    children.push_back(ListBytes(child));
    CoTaskMemFree(child);
  }
  std::stable_sort(children.begin(), children.end(), [&](const Bytes& a, const Bytes& b) {
    // The folder decides the order; items it calls equal keep the order of the enumeration.
    return CompareResultOf(folder->CompareIDs(0, AsList(a), AsList(b))) < 0;
  });
  for (const Bytes& relative : children) {
    auto childNode = std::make_unique<Node>();
    childNode->relative = relative;
    childNode->absolute = Concat(node->absolute, relative);
    childNode->parent = node;
    auto* childItem = new QTreeWidgetItem(item, {QString::fromStdString(DisplayName(folder, relative))});
    childItem->setIcon(0, IconOf(folder, relative));
    childItem->setData(0, kNodeRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(childNode.get())));
    const std::uint32_t attributes = AttributesOf(folder, relative);
    childItem->setChildIndicatorPolicy((attributes & SFGAO_HASSUBFOLDER) != 0 ? QTreeWidgetItem::ShowIndicator
                                                                              : QTreeWidgetItem::DontShowIndicator);
    nodes_.push_back(std::move(childNode));
  }
}

// Climbs to the nearest ancestor with a bound folder and binds downwards from there, storing each
// folder in its node. If just the junction is bound and its grandchild is asked for, the child is
// bound first, then the grandchild. A failed bind leaves null and is tried again on the next call.
// The result belongs to the node, so callers do not release it.
static IShellFolder* FolderOfNode(ShellHostWindow::Node* node) {
  if (node == nullptr) return nullptr;
  if (!node->folder && node->parent != nullptr) {
    IShellFolder* parent = FolderOfNode(node->parent);
    if (parent != nullptr)
      (void)parent->BindToObject(AsList(node->relative), nullptr, IShellFolder::kIid, node->folder.PutVoid());
  }
  return node->folder.Get();
}

void ShellHostWindow::ShowFolder(QTreeWidgetItem* item) {
  Node* node = NodeOf(item);
  IShellFolder* folder = FolderOfNode(node);
  if (folder == nullptr) return;
  // Keeps the old view alive after view_ is reset, as the new view is given it in
  // CreateViewWindow.
  ComPtr<IShellView> previous = view_;
  if (view_) {
    (void)view_->UIActivate(SVUIA_DEACTIVATE);
    (void)view_->DestroyViewWindow();
    view_.Reset();
    // The closed view's menus and buttons go at once, so the host's own stand even if the new
    // folder has no view.
    BuildMenus();
    SetViewToolbar(nullptr, 0);
  }
  current_ = item;
  currentList_ = node->absolute;
  if (tree_->currentItem() != item) tree_->setCurrentItem(item);
  // The open folder's sub-folders are known in the tree.
  FillChildren(item);
  ComPtr<IShellView> view;
  // Without folderViews_, or when the extension gives no view or the view's window cannot be
  // created, control falls through to the host's list below.
  if (folderViews_ && Succeeded(folder->CreateViewObject(selfWindow_->GetSafeHwnd(), IShellView::kIid, view.PutVoid())) &&
      view) {
    const FOLDERSETTINGS settings;
    const QRect area = pane_->rect();
    const ShellRect rect{0, 0, area.width(), area.height()};
    WindowHandle hwnd;
    if (Succeeded(view->CreateViewWindow(previous.Get(), &settings, browser_, &rect, &hwnd))) {
      // view_ is set once the window exists, but before activation: a menu the view sets during
      // UIActivate must find view_, or the host would give its Select all item a key.
      view_ = view;
      pane_->setCurrentWidget(viewHost_);
      (void)view_->UIActivate(SVUIA_ACTIVATE_FOCUS);
      KeepCurrentFolder();
      return;
    }
  }
  pane_->setCurrentWidget(list_);
  FillOwnList();
  KeepCurrentFolder();
}

// Keeps rows_ and the lines of list_ in step: both are emptied first, rows_ is sorted before lines
// are made from it, and line n then stands for rows_[n]. Drops, menus, activation and selection
// rely on this.
void ShellHostWindow::FillOwnList() {
  list_->clear();
  rows_.clear();
  IShellFolder* folder = FolderOfNode(NodeOf(current_));
  ComPtr<IEnumIDList> items;
  if (folder == nullptr || Failed(folder->EnumObjects({}, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, items.Put())) || !items) {
    status_->setText(QStringLiteral("0 object(s)"));
    return;
  }
  LPITEMIDLIST item = nullptr;
  while (items->Next(1, &item, nullptr) == S_OK) {
    rows_.push_back(ListBytes(item));
    CoTaskMemFree(item);
  }
  std::stable_sort(rows_.begin(), rows_.end(), [&](const Bytes& a, const Bytes& b) {
    return CompareResultOf(folder->CompareIDs(0, AsList(a), AsList(b))) < 0;
  });
  for (const Bytes& row : rows_) {
    const std::string name = DisplayName(folder, row);
    auto* line = new QTreeWidgetItem(list_, {QString::fromStdString(name),
                                             QString::fromStdString(TypeNameOf(name, AttributesOf(folder, row)))});
    line->setIcon(0, IconOf(folder, row));
  }
  status_->setText(QStringLiteral("%1 object(s)").arg(rows_.size()));
}

void ShellHostWindow::Refresh() {
  if (Node* node = NodeOf(current_)) {
    node->filled = false;
    // Losing its children may collapse the item, so its state is noted here and put back after the
    // refill.
    const bool expanded = current_->isExpanded();
    FillChildren(current_);
    current_->setExpanded(expanded);
  }
  if (view_)
    (void)view_->Refresh();
  else
    FillOwnList();
}

std::string ShellHostWindow::StatusText() const { return status_->text().toStdString(); }

std::vector<std::string> ShellHostWindow::ListedNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) names.push_back(list_->topLevelItem(i)->text(0).toStdString());
  return names;
}

// Walks down from each root, following the child whose list is a prefix of the one wanted, and
// reads children on the way, so a folder not shown before is found too. Lists are compared byte by
// byte: an item must have the same bytes here as in the enumeration. With expand, the folders
// passed are opened in the tree, but not the one found.
QTreeWidgetItem* ShellHostWindow::FindTreeItem(const Bytes& absoluteList, bool expand) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree_->topLevelItem(i);
    while (item != nullptr) {
      Node* node = NodeOf(item);
      if (node->absolute == absoluteList) return item;
      if (!StartsWith(absoluteList, node->absolute)) break;
      FillChildren(item);
      if (expand) item->setExpanded(true);
      QTreeWidgetItem* next = nullptr;
      for (int c = 0; c < item->childCount() && next == nullptr; ++c)
        if (StartsWith(absoluteList, NodeOf(item->child(c))->absolute)) next = item->child(c);
      item = next;
    }
  }
  return nullptr;
}

bool ShellHostWindow::OpenFolder(const Bytes& absoluteList) {
  QTreeWidgetItem* item = FindTreeItem(absoluteList, true);
  if (item == nullptr) return false;
  if (item == current_) {
    Refresh();
    return true;
  }
  tree_->setCurrentItem(item);
  // The tree's signal has normally called ShowFolder by now. It stays silent when the item was the
  // tree's current one already, and then the folder is shown here.
  if (current_ != item) ShowFolder(item);
  return true;
}

bool ShellHostWindow::Navigate(LPCITEMIDLIST absoluteList) { return OpenFolder(ListBytes(absoluteList)); }

void ShellHostWindow::OpenLastFolder() {
  const RegBytes kept = RegKey::Open(HKeyCurrentUser, kShellHostKey).GetBinary("LastFolder");
  // A kept value counts only if it ends in the two zero bytes of a list. If it does not, or its
  // folder can no longer be found, the first root is opened.
  if (kept.size() >= 2 && kept[kept.size() - 1] == 0 && kept[kept.size() - 2] == 0 &&
      OpenFolder(ListBytes(reinterpret_cast<LPCITEMIDLIST>(kept.data()))))
    return;
  if (tree_->topLevelItemCount() > 0) {
    tree_->topLevelItem(0)->setExpanded(true);
    ShowFolder(tree_->topLevelItem(0));
  }
}

void ShellHostWindow::KeepCurrentFolder() {
  if (currentList_.empty()) return;
  RegKey key = RegKey::Create(HKeyCurrentUser, kShellHostKey);
  if (key) (void)key.SetBinary("LastFolder", RegBytes(currentList_.begin(), currentList_.end()));
}

void ShellHostWindow::OnChange(const ShellChange& change) {
  if (change.item1 == nullptr) return;
  const Bytes list = ListBytes(change.item1);
  // A folder appeared or went: its parent's children are read again.
  const Bytes parent = (change.event & (SHCNE_MKDIR | SHCNE_RMDIR | SHCNE_CREATE | SHCNE_DELETE)) != 0 ? ParentOf(list) : list;
  // Searched without expanding, so a notification does not unfold the tree. A list that is not in
  // the tree, a file's for instance, is ignored.
  QTreeWidgetItem* item = FindTreeItem(parent, false);
  if (item == nullptr) return;
  if (change.event == SHCNE_UPDATEIMAGE) {
    // Only the pictures changed (a phone connected or gone): the items
    // stay, and so do the open folder and its view.
    RefreshIcons(item);
    return;
  }
  if (Node* node = NodeOf(item)) {
    // StartsWith also covers an open folder that lay somewhere below the removed one. With
    // current_ set to null, the signal of setCurrentItem passes its test and shows the parent.
    if ((change.event & SHCNE_RMDIR) != 0 && current_ != nullptr && StartsWith(currentList_, list)) {
      // The open folder went: its parent opens.
      current_ = nullptr;
      tree_->setCurrentItem(item);
    }
    // The refill makes new items for the children: an open folder below
    // them is found again among the new ones and stays open with its view,
    // instead of the tree making the refilled folder current when the
    // open one's item goes.
    const bool openBelow = current_ != nullptr && current_ != item && StartsWith(currentList_, node->absolute);
    node->filled = false;
    const bool expanded = item->isExpanded();
    {
      // Deleting items changes the tree's current item, and without the block such a change would
      // open a folder through the signal. FindTreeItem reads children itself, so the blocked
      // expansion signal is not missed.
      const QSignalBlocker quiet(tree_);
      FillChildren(item);
      item->setExpanded(expanded);
      if (openBelow) {
        QTreeWidgetItem* again = FindTreeItem(currentList_, true);
        // The refill deleted the item current_ pointed to, so it must be replaced, even by null.
        current_ = again;
        tree_->setCurrentItem(again != nullptr ? again : item);
      }
    }
    if (openBelow && current_ == nullptr) ShowFolder(item);  // the open folder is gone
  }
  if (item == current_ && !view_) FillOwnList();
}

// Goes through the item and the children read so far. A root keeps its icon, as it has no parent
// folder to ask. The list is filled again at most once, when the open item is reached.
void ShellHostWindow::RefreshIcons(QTreeWidgetItem* item) {
  Node* node = NodeOf(item);
  if (node == nullptr) return;
  if (node->parent != nullptr)
    if (IShellFolder* folder = FolderOfNode(node->parent)) item->setIcon(0, IconOf(folder, node->relative));
  for (int i = 0; i < item->childCount(); ++i) RefreshIcons(item->child(i));
  if (item == current_ && !view_) FillOwnList();
}

// Either treeItem is set and row is not used, or treeItem is null and row counts in the open
// folder's list. In both cases the menu comes from the folder that contains the item, asked with
// the item's relative list.
void ShellHostWindow::ShowContextMenu(QTreeWidgetItem* treeItem, int row, const QPoint& global) {
  IShellFolder* folder = nullptr;
  Bytes relative;
  std::uint32_t flags = CMF_NORMAL;
  if (treeItem != nullptr) {
    Node* node = NodeOf(treeItem);
    if (node == nullptr) return;
    if (node->parent == nullptr) {
      ShowJunctionMenu(treeItem, global);
      return;
    }
    folder = FolderOfNode(node->parent);
    relative = node->relative;
    flags = CMF_EXPLORE;
  } else {
    if (row < 0 || std::size_t(row) >= rows_.size()) return;
    folder = FolderOfNode(NodeOf(current_));
    relative = rows_[std::size_t(row)];
  }
  LPCITEMIDLIST items[] = {AsList(relative)};
  ComPtr<IContextMenu> menu;
  if (folder == nullptr || Failed(folder->GetUIObjectOf({}, 1, items, IContextMenu::kIid, nullptr, menu.PutVoid())) || !menu)
    return;
  ui::Menu popup;
  (void)popup.CreatePopupMenu();
  // Identifiers start at 1 because TrackPopupMenu returns 0 when nothing is chosen.
  const HRESULT used = menu->QueryContextMenu(&popup, 0, 1, 0x7FFF, flags);
  if (Failed(used) || popup.GetMenuItemCount() == 0) return;
  const int chosen = popup.TrackPopupMenu(ui::TPM_RETURNCMD | ui::TPM_NONOTIFY, global.x(), global.y(), selfWindow_.get());
  if (chosen <= 0) return;
  CMINVOKECOMMANDINFO info;
  info.hwnd = (treeItem != nullptr ? treeWindow_ : listWindow_)->GetSafeHwnd();
  // The verb is an offset from the first identifier, which was 1: the choice 3 is passed as 2.
  info.lpVerb = MakeIntVerb(std::uint32_t(chosen - 1));
  (void)menu->InvokeCommand(&info);
}

// A handler is taken if it can be created, accepts the junction's list and offers IContextMenu.
// The order is that of the registry keys, and ShowJunctionMenu computes its identifiers from it.
std::vector<ComPtr<IContextMenu>> ShellHostWindow::JunctionHandlers(const Node& node) const {
  std::vector<ComPtr<IContextMenu>> handlers;
  const std::string handlersKey = "CLSID\\" + node.classKey + "\\shellex\\ContextMenuHandlers";
  const RegKey key = RegKey::Open(HKeyClassesRoot, handlersKey);
  if (!key) return handlers;
  char name[260];
  for (std::uint32_t index = 0;; ++index) {
    std::uint32_t size = sizeof name;
    if (RegEnumKey(key.handle(), index, name, &size) != err::Success) break;
    // A handler's key is its class, or a name whose default value is the class.
    std::optional<GUID> clsid = GuidFromString(name);
    if (!clsid) clsid = GuidFromString(RegKey::Open(HKeyClassesRoot, handlersKey + "\\" + name).GetString(""));
    if (!clsid) continue;
    ComPtr<IShellExtInit> init;
    if (Failed(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IShellExtInit::kIid, init.PutVoid())) || !init) continue;
    if (Failed(init->Initialize(AsList(node.absolute), nullptr, nullptr))) continue;
    ComPtr<IContextMenu> menu;
    if (Succeeded(init.As(menu)) && menu) handlers.push_back(menu);
  }
  return handlers;
}

void ShellHostWindow::ShowJunctionMenu(QTreeWidgetItem* item, const QPoint& global) {
  Node* node = NodeOf(item);
  if (node == nullptr) return;
  ui::Menu popup;
  (void)popup.CreatePopupMenu();
  (void)popup.AppendMenu(ui::MF_STRING, kJunctionOpen, Texts().open);
  (void)popup.SetDefaultItem(kJunctionOpen);
  // Each handler gets a block of identifiers of its own, after the host's items.
  const std::vector<ComPtr<IContextMenu>> handlers = JunctionHandlers(*node);
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    // The first handler gets 0x100 to 0x1FF, the second 0x200 to 0x2FF.
    const unsigned first = kFirstHandlerCommand * unsigned(i + 1);
    (void)handlers[i]->QueryContextMenu(&popup, unsigned(popup.GetMenuItemCount()), first, first + kFirstHandlerCommand - 1,
                                        CMF_EXPLORE);
  }
  const int chosen = popup.TrackPopupMenu(ui::TPM_RETURNCMD | ui::TPM_NONOTIFY, global.x(), global.y(), selfWindow_.get());
  if (chosen <= 0) return;
  if (unsigned(chosen) == kJunctionOpen) {
    tree_->setCurrentItem(item);
    return;
  }
  // The choice 0x205 gives handler 2 - 1 = 1 and the verb 5. A value below 0x100 would wrap round
  // to a huge number and is turned away by the range check.
  const std::size_t handler = std::size_t(chosen) / kFirstHandlerCommand - 1;
  if (handler >= handlers.size()) return;
  CMINVOKECOMMANDINFO info;
  info.hwnd = treeWindow_->GetSafeHwnd();
  info.lpVerb = MakeIntVerb(std::uint32_t(chosen) % kFirstHandlerCommand);
  (void)handlers[handler]->InvokeCommand(&info);
}

HRESULT ShellHostWindow::InvokeRowCommand(int row, const char* verb) {
  if (row < 0 || std::size_t(row) >= rows_.size()) return E_INVALIDARG;
  IShellFolder* folder = FolderOfNode(NodeOf(current_));
  LPCITEMIDLIST items[] = {AsList(rows_[std::size_t(row)])};
  ComPtr<IContextMenu> menu;
  if (folder == nullptr || Failed(folder->GetUIObjectOf({}, 1, items, IContextMenu::kIid, nullptr, menu.PutVoid())))
    return E_FAIL;
  // The menu is never shown, but it is still queried before the command is invoked, as
  // ShowContextMenu does. The verb then goes through as text, not as a number.
  ui::Menu popup;
  (void)popup.CreatePopupMenu();
  (void)menu->QueryContextMenu(&popup, 0, 1, 0x7FFF, CMF_NORMAL);
  CMINVOKECOMMANDINFO info;
  info.hwnd = listWindow_->GetSafeHwnd();
  info.lpVerb = verb;
  return menu->InvokeCommand(&info);
}

// A row gets its own target if it is a folder that takes drops. Otherwise, for a file, for the
// empty space at -1 or for a row that gives no target, the open folder itself is the target.
ComPtr<IDropTarget> ShellHostWindow::DropTargetAt(int row) {
  IShellFolder* folder = FolderOfNode(NodeOf(current_));
  ComPtr<IDropTarget> target;
  if (folder == nullptr) return target;
  if (row >= 0 && std::size_t(row) < rows_.size() && (AttributesOf(folder, rows_[std::size_t(row)]) & SFGAO_DROPTARGET) != 0 &&
      (AttributesOf(folder, rows_[std::size_t(row)]) & SFGAO_FOLDER) != 0) {
    LPCITEMIDLIST items[] = {AsList(rows_[std::size_t(row)])};
    if (Succeeded(folder->GetUIObjectOf({}, 1, items, IDropTarget::kIid, nullptr, target.PutVoid()))) return target;
    target.Reset();
  }
  (void)folder->CreateViewObject(listWindow_->GetSafeHwnd(), IDropTarget::kIid, target.PutVoid());
  return target;
}

ComPtr<IDropTarget> ShellHostWindow::TreeDropTarget(QTreeWidgetItem* item) {
  ComPtr<IDropTarget> target;
  Node* node = NodeOf(item);
  if (node == nullptr) return target;
  if (node->parent == nullptr) {
    // A junction has no parent folder that could be asked for its target, so its own folder is
    // asked.
    if (IShellFolder* folder = FolderOfNode(node)) (void)folder->CreateViewObject({}, IDropTarget::kIid, target.PutVoid());
    return target;
  }
  IShellFolder* parent = FolderOfNode(node->parent);
  LPCITEMIDLIST items[] = {AsList(node->relative)};
  if (parent != nullptr) (void)parent->GetUIObjectOf({}, 1, items, IDropTarget::kIid, nullptr, target.PutVoid());
  return target;
}

// Plays a whole drag in code: enter, over and drop. effect goes in as the offer and comes out as
// the answer, so it is set back to offered before each call; otherwise a target's narrower answer
// would become the next offer. A refusal on the way is followed by DragLeave and ends the drag.
std::uint32_t ShellHostWindow::DropFiles(const std::vector<std::string>& paths, int row, std::uint32_t offered) {
  ComPtr<IDropTarget> target = DropTargetAt(row);
  if (!target) return DROPEFFECT_NONE;
  const ComPtr<IDataObject> data = MakeFileListDataObject(BuildDropFileBlock(paths));
  const QPoint local = row >= 0 && row < list_->topLevelItemCount()
                           ? list_->visualItemRect(list_->topLevelItem(row)).center()
                           : QPoint(list_->viewport()->width() / 2, list_->viewport()->height() - 4);
  const POINTL point = ScreenPoint(list_->viewport(), local);
  std::uint32_t effect = offered;
  if (Failed(target->DragEnter(data.Get(), MK_LBUTTON, point, &effect)) || effect == DROPEFFECT_NONE) {
    (void)target->DragLeave();
    return DROPEFFECT_NONE;
  }
  effect = offered;
  if (Failed(target->DragOver(MK_LBUTTON, point, &effect)) || effect == DROPEFFECT_NONE) {
    (void)target->DragLeave();
    return DROPEFFECT_NONE;
  }
  effect = offered;
  return Succeeded(target->Drop(data.Get(), 0, point, &effect)) ? effect : DROPEFFECT_NONE;
}

ComPtr<IDataObject> ShellHostWindow::SelectionData() {
  ComPtr<IDataObject> data;
  IShellFolder* folder = FolderOfNode(NodeOf(current_));
  // The pointers lead into rows_, which must not change before GetUIObjectOf has returned.
  std::vector<LPCITEMIDLIST> items;
  for (QTreeWidgetItem* item : list_->selectedItems()) {
    const int row = list_->indexOfTopLevelItem(item);
    if (row >= 0 && std::size_t(row) < rows_.size()) items.push_back(AsList(rows_[std::size_t(row)]));
  }
  if (folder != nullptr && !items.empty())
    (void)folder->GetUIObjectOf({}, std::uint32_t(items.size()), items.data(), IDataObject::kIid, nullptr, data.PutVoid());
  return data;
}

// Takes the paths from the extension's own data object, so the extension decides which files stand
// for the selected items. Dragging and copying both start here.
std::vector<std::string> ShellHostWindow::SelectionFiles() {
  const ComPtr<IDataObject> data = SelectionData();
  const Bytes block = FileListBlockOf(data.Get());
  const std::optional<DropFileList> files = ParseDropFileBlock(block);
  return files ? files->paths : std::vector<std::string>{};
}

void ShellHostWindow::CopySelection() {
  const std::vector<std::string> files = SelectionFiles();
  if (files.empty()) return;
  ui::DataObject data;
  data.SetData(ui::CF_HDROP, BuildDropFileBlock(files));
  (void)ui::SetClipboardData(data);
}

void ShellHostWindow::PasteFiles() {
  const ui::DataObject clipboard = ui::GetClipboardData();
  const std::optional<ui::DataBlock> block = clipboard.GetData(ui::CF_HDROP);
  if (!block) return;
  const std::optional<DropFileList> files = ParseDropFileBlock(*block);
  // Pasting is a drop of copies on the open folder, which is what row -1 means.
  if (files && !files->paths.empty()) (void)DropFiles(files->paths, -1, DROPEFFECT_COPY);
}

// Follows the shown names from the roots, reading children as it goes. Names must match exactly,
// and the first of several equal names is taken. An empty vector opens nothing and gives false.
// Folders expanded before a name fails stay expanded.
bool ShellHostWindow::OpenFolderByNames(const std::vector<std::string>& names) {
  QTreeWidgetItem* item = nullptr;
  for (const std::string& name : names) {
    QTreeWidgetItem* next = nullptr;
    if (item != nullptr) FillChildren(item);
    const int count = item == nullptr ? tree_->topLevelItemCount() : item->childCount();
    for (int i = 0; i < count && next == nullptr; ++i) {
      QTreeWidgetItem* child = item == nullptr ? tree_->topLevelItem(i) : item->child(i);
      if (child->text(0).toStdString() == name) next = child;
    }
    if (next == nullptr) return false;
    if (item != nullptr) item->setExpanded(true);
    item = next;
  }
  if (item == nullptr) return false;
  tree_->setCurrentItem(item);
  if (current_ != item) ShowFolder(item);
  return true;
}

namespace {

// The program ends with its last window, whichever that is: the host's own
// or one an extension opened that outlived it (a synchronisation's dialog
// left open after File > Close). Qt's own rule counts only windows without
// a parent, so a dialog of the extension closed last left the program
// running with no window.
class LastWindowWatch final : public QObject {
 public:
  // Installed on the application, so the filter also sees the events of windows the host did not
  // make.
  explicit LastWindowWatch(QWidget& host) : host_(host) { QApplication::instance()->installEventFilter(this); }
  ~LastWindowWatch() override { QApplication::instance()->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // Hide is watched as well as Close, because a window can vanish without a close event.
    // pending_ lets several windows that go together share one check.
    if ((type == QEvent::Hide || type == QEvent::Close) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() && !pending_) {
      pending_ = true;
      // Once the handler that hid it has run: it may show the next window.
      QMetaObject::invokeMethod(this, [this] { Check(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  static bool IsUsersWindow(const QWidget* widget) {
    // Menus, tool tips and other popups are windows to Qt but do not keep the program running.
    const Qt::WindowType kind = widget->windowType();
    return widget->isVisible() && (kind == Qt::Window || kind == Qt::Dialog || kind == Qt::Sheet || kind == Qt::Tool);
  }
  void Check() {
    pending_ = false;
    if (host_.isVisible()) return;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (IsUsersWindow(widget)) return;
    QCoreApplication::quit();
  }

  QWidget& host_;
  bool pending_ = false;
};

}  // namespace

int RunShellHost(int argc, char** argv) {
  // --open "A/B/C": the folder of those names (from the tree's root) instead
  // of the last one; --screenshot FILE: a picture of the window once it is
  // shown, then the end (for demonstrations without a screen).
  std::string open, screenshot;
  // An option that is the last argument has no value and is ignored. ++i steps over the value, so
  // that it is not read as an option itself.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--open") == 0) open = argv[++i];
    else if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[++i];
  }
  QApplication& application = ui::EnsureQtApplication();
  int code = 0;
  {
    // The inner scope ends the window, with its folders and view, before CoFreeAllLibraries: their
    // code lies in the extensions' modules, which must still be loaded when the window's
    // references go.
    ShellHostWindow window;
    if (!window.LoadNamespaces() && screenshot.empty()) {
      (void)ui::MessageBox(nullptr, Texts().noExtension, window.windowTitle().toStdString(), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    std::vector<std::string> names;
    // "A/B" gives "A" from 0, then "B" from 2; slash is then 3, the end, and from becomes 4, which
    // ends the loop. A slash at the end adds an empty name.
    for (std::size_t from = 0; !open.empty() && from <= open.size();) {
      const std::size_t slash = std::min(open.find('/', from), open.size());
      names.push_back(open.substr(from, slash - from));
      from = slash + 1;
    }
    if (names.empty() || !window.OpenFolderByNames(names)) window.OpenLastFolder();
    window.show();
    if (!screenshot.empty()) {
      // The waiting messages and events are handled first, or the picture could miss what they
      // draw.
      ui::PumpWaitingMessages();
      application.processEvents();
      code = window.grab().save(QString::fromStdString(screenshot), "PNG") ? 0 : 1;
    } else {
      const bool quitOnLast = QApplication::quitOnLastWindowClosed();
      // Qt's own rule is off while the watch decides when to end; the former setting is put back
      // after the loop.
      QApplication::setQuitOnLastWindowClosed(false);
      LastWindowWatch watch(window);
      code = application.exec();
      QApplication::setQuitOnLastWindowClosed(quitOnLast);
    }
  }
  // Every extension stopped (its DllMain) and unloaded while the platform still runs.
  CoFreeAllLibraries();
  return code;
}

}  // namespace plat::shell
