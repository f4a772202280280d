#pragma once
// The interfaces between the shell host (the Explorer window of this
// platform, platform/shell/ShellHost.h) and a namespace extension loaded
// into it: the folder (IShellFolder, IPersistFolder), the per-item objects
// the folder hands out (icons, context menu, data object, drop target), the
// drag source, and the view the folder creates with the browser it lives in
// (IShellView, IShellBrowser).
//
// Shapes and numbers are the shell's own, so that the extension's code reads
// as it would against Explorer: HRESULT results, item identifier lists from
// the shell allocator (the receiver frees them), STRRET names, SFGAO
// attribute bits, menus and command identifiers. Windows are the platform's
// handles (platform/messages); menus are plat::ui::Menu objects.
#include <cstdint>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"
#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowHandle.h"
#include "platform/shell/ShellTypes.h"

namespace plat::ui {
class Menu;
}

namespace plat {

// --- names and attributes ----------------------------------------------------

// GetDisplayNameOf flags.
inline constexpr std::uint32_t SHGDN_NORMAL = 0, SHGDN_INFOLDER = 1, SHGDN_FOREDITING = 0x1000,
                               SHGDN_FORADDRESSBAR = 0x4000, SHGDN_FORPARSING = 0x8000;
// GetAttributesOf bits.
inline constexpr std::uint32_t SFGAO_CANCOPY = 0x1, SFGAO_DROPTARGET = 0x100, SFGAO_FOLDER = 0x20000000u,
                               SFGAO_HASSUBFOLDER = 0x80000000u;

inline constexpr std::uint32_t STRRET_WSTR = 0, STRRET_OFFSET = 1, STRRET_CSTR = 2;
// A name handed out by a folder: a wide text of the shell allocator (the
// receiver frees it), an offset into the item, or a short ANSI text.
struct STRRET {
  std::uint32_t uType = STRRET_WSTR;
  char16_t* pOleStr = nullptr;
  std::uint32_t uOffset = 0;
  char cStr[260] = {};
};

struct IPersist : IUnknown {
  static constexpr IID kIid = ParseGuid("{0000010C-0000-0000-C000-000000000046}");
  virtual HRESULT GetClassID(CLSID* clsid) = 0;

 protected:
  ~IPersist() = default;
};

struct IPersistFolder : IPersist {
  static constexpr IID kIid = ParseGuid("{000214EA-0000-0000-C000-000000000046}");
  // The folder's absolute list (from the namespace root), copied by the folder.
  virtual HRESULT Initialize(LPCITEMIDLIST pidl) = 0;

 protected:
  ~IPersistFolder() = default;
};

struct IShellFolder : IUnknown {
  static constexpr IID kIid = ParseGuid("{000214E6-0000-0000-C000-000000000046}");
  virtual HRESULT ParseDisplayName(WindowHandle owner, void* bindContext, const char16_t* name,
                                   std::uint32_t* eaten, LPITEMIDLIST* pidl, std::uint32_t* attributes) = 0;
  virtual HRESULT EnumObjects(WindowHandle owner, std::uint32_t flags, IEnumIDList** out) = 0;
  virtual HRESULT BindToObject(LPCITEMIDLIST pidl, void* bindContext, const IID& iid, void** out) = 0;
  virtual HRESULT BindToStorage(LPCITEMIDLIST pidl, void* bindContext, const IID& iid, void** out) = 0;
  // Success codes whose 16-bit code is the signed order of the two items
  // (HRESULT_CODE: (short)0xFFFF is "before").
  virtual HRESULT CompareIDs(LParam column, LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2) = 0;
  virtual HRESULT CreateViewObject(WindowHandle owner, const IID& iid, void** out) = 0;
  // rgfInOut holds the bits asked for on entry and those the items have on return.
  virtual HRESULT GetAttributesOf(std::uint32_t count, LPCITEMIDLIST* items, std::uint32_t* rgfInOut) = 0;
  virtual HRESULT GetUIObjectOf(WindowHandle owner, std::uint32_t count, LPCITEMIDLIST* items, const IID& iid,
                                std::uint32_t* reserved, void** out) = 0;
  virtual HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, std::uint32_t flags, STRRET* name) = 0;
  virtual HRESULT SetNameOf(WindowHandle owner, LPCITEMIDLIST pidl, const char16_t* name, std::uint32_t flags,
                            LPITEMIDLIST* out) = 0;

 protected:
  ~IShellFolder() = default;
};

// The order CompareIDs reports (negative, zero, positive).
[[nodiscard]] constexpr int CompareResultOf(HRESULT hr) { return static_cast<std::int16_t>(hr & 0xFFFF); }
[[nodiscard]] constexpr HRESULT MakeCompareResult(int order) {
  return HRESULT(static_cast<std::uint16_t>(static_cast<std::int16_t>(order < -32768 ? -32768 : order > 32767 ? 32767 : order)));
}

// --- icons -------------------------------------------------------------------

inline constexpr std::uint32_t GIL_OPENICON = 0x1, GIL_FORSHELL = 0x2;
inline constexpr std::uint32_t GIL_NOTFILENAME = 0x8;
// An icon handed out by Extract: a picture the receiver owns and frees
// with DestroyIcon (null for none).
class Bitmap;
using HICON = Bitmap*;
void DestroyIcon(HICON icon);

struct IExtractIconW : IUnknown {
  static constexpr IID kIid = ParseGuid("{000214FA-0000-0000-C000-000000000046}");
  virtual HRESULT GetIconLocation(std::uint32_t flags, char16_t* iconFile, std::uint32_t cchMax, int* index,
                                  std::uint32_t* outFlags) = 0;
  virtual HRESULT Extract(const char16_t* file, std::uint32_t index, HICON* large, HICON* small,
                          std::uint32_t sizes) = 0;

 protected:
  ~IExtractIconW() = default;
};

struct IExtractIconA : IUnknown {
  static constexpr IID kIid = ParseGuid("{000214EB-0000-0000-C000-000000000046}");
  virtual HRESULT GetIconLocation(std::uint32_t flags, char* iconFile, std::uint32_t cchMax, int* index,
                                  std::uint32_t* outFlags) = 0;
  virtual HRESULT Extract(const char* file, std::uint32_t index, HICON* large, HICON* small, std::uint32_t sizes) = 0;

 protected:
  ~IExtractIconA() = default;
};

// --- context menus -----------------------------------------------------------

inline constexpr std::uint32_t CMF_NORMAL = 0, CMF_DEFAULTONLY = 1, CMF_EXPLORE = 4;
inline constexpr std::uint32_t GCS_VERBA = 0, GCS_HELPTEXTA = 1, GCS_VERBW = 4, GCS_HELPTEXTW = 5;

// What InvokeCommand runs: lpVerb is either a command offset (its high bits
// zero) or a verb text such as "open" (ASCII).
struct CMINVOKECOMMANDINFO {
  std::uint32_t cbSize = 36;
  std::uint32_t fMask = 0;
  WindowHandle hwnd;
  const char* lpVerb = nullptr;
  const char* lpParameters = nullptr;
  const char* lpDirectory = nullptr;
  int nShow = 1;
  std::uint32_t dwHotKey = 0;
  void* hIcon = nullptr;
};
// A command offset as lpVerb.
[[nodiscard]] inline const char* MakeIntVerb(std::uint32_t offset) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(offset & 0xFFFF));
}
[[nodiscard]] inline bool IsIntVerb(const char* verb) { return (reinterpret_cast<std::uintptr_t>(verb) >> 16) == 0; }

struct IContextMenu : IUnknown {
  static constexpr IID kIid = ParseGuid("{000214E4-0000-0000-C000-000000000046}");
  // Inserts items with identifiers first..last at `index`; a success code
  // whose 16-bit code is the number of identifiers used (the highest offset + 1).
  virtual HRESULT QueryContextMenu(ui::Menu* menu, std::uint32_t index, std::uint32_t first, std::uint32_t last,
                                   std::uint32_t flags) = 0;
  virtual HRESULT InvokeCommand(const CMINVOKECOMMANDINFO* info) = 0;
  virtual HRESULT GetCommandString(std::uintptr_t command, std::uint32_t type, std::uint32_t* reserved, char* name,
                                   std::uint32_t cchMax) = 0;

 protected:
  ~IContextMenu() = default;
};

struct IDataObject;

struct IShellExtInit : IUnknown {
  static constexpr IID kIid = ParseGuid("{000214E8-0000-0000-C000-000000000046}");
  virtual HRESULT Initialize(LPCITEMIDLIST folder, IDataObject* data, void* progIdKey) = 0;

 protected:
  ~IShellExtInit() = default;
};

// --- data objects ------------------------------------------------------------

inline constexpr std::uint32_t CF_HDROP = 15;
inline constexpr std::uint32_t DVASPECT_CONTENT = 1;
inline constexpr std::uint32_t TYMED_ISTREAM = 4;
inline constexpr std::uint32_t DATADIR_GET = 1, DATADIR_SET = 2;
inline constexpr HRESULT DV_E_FORMATETC = HResultOf(0x80040064);
inline constexpr HRESULT DV_E_TYMED = HResultOf(0x80040069);
inline constexpr HRESULT DATA_S_SAMEFORMATETC = HResultOf(0x00040130);

// A global memory block of the clipboard and of drag and drop: bytes that
// the one who receives the medium frees with ReleaseStgMedium.
struct GlobalBlock;
using HGLOBAL = GlobalBlock*;
// Zero-filled when asked (GMEM_ZEROINIT; the other flags mean nothing here). Null when it cannot be had.
inline constexpr std::uint32_t GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40, GMEM_DDESHARE = 0x2000;
[[nodiscard]] HGLOBAL GlobalAlloc(std::uint32_t flags, std::size_t bytes);
// The block's bytes (null for null), and their number.
[[nodiscard]] std::uint8_t* GlobalLock(HGLOBAL block);
void GlobalUnlock(HGLOBAL block);
[[nodiscard]] std::size_t GlobalSize(HGLOBAL block);
void GlobalFree(HGLOBAL block);

struct STGMEDIUM {
  std::uint32_t tymed = 0;
  HGLOBAL hGlobal = nullptr;
  IUnknown* pUnkForRelease = nullptr;
};
// Frees the medium's block (or releases pUnkForRelease when it has one).
void ReleaseStgMedium(STGMEDIUM* medium);

struct IDataObject : IUnknown {
  static constexpr IID kIid = ParseGuid("{0000010E-0000-0000-C000-000000000046}");
  virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) = 0;
  virtual HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, bool release) = 0;
  virtual HRESULT EnumFormatEtc(std::uint32_t direction, IEnumFORMATETC** out) = 0;
  virtual HRESULT DAdvise(const FORMATETC* format, std::uint32_t flags, IUnknown* sink, std::uint32_t* connection) = 0;
  virtual HRESULT DUnadvise(std::uint32_t connection) = 0;
  virtual HRESULT EnumDAdvise(IUnknown** out) = 0;

 protected:
  ~IDataObject() = default;
};

// --- drag and drop -----------------------------------------------------------

inline constexpr std::uint32_t DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4;
inline constexpr std::uint32_t MK_LBUTTON = 0x1;
inline constexpr HRESULT DRAGDROP_S_DROP = HResultOf(0x00040100);
inline constexpr HRESULT DRAGDROP_S_CANCEL = HResultOf(0x00040101);
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = HResultOf(0x00040102);

struct POINTL {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct IDropSource : IUnknown {
  static constexpr IID kIid = ParseGuid("{00000121-0000-0000-C000-000000000046}");
  virtual HRESULT QueryContinueDrag(bool escapePressed, std::uint32_t keys) = 0;
  virtual HRESULT GiveFeedback(std::uint32_t effect) = 0;

 protected:
  ~IDropSource() = default;
};

struct IDropTarget : IUnknown {
  static constexpr IID kIid = ParseGuid("{00000122-0000-0000-C000-000000000046}");
  virtual HRESULT DragEnter(IDataObject* data, std::uint32_t keys, POINTL point, std::uint32_t* effect) = 0;
  virtual HRESULT DragOver(std::uint32_t keys, POINTL point, std::uint32_t* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, std::uint32_t keys, POINTL point, std::uint32_t* effect) = 0;

 protected:
  ~IDropTarget() = default;
};

// --- the view and its browser ------------------------------------------------

struct ShellRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// How the browser asks the view to show its items.
inline constexpr std::uint32_t FVM_ICON = 1, FVM_SMALLICON = 2, FVM_LIST = 3, FVM_DETAILS = 4;
struct FOLDERSETTINGS {
  std::uint32_t ViewMode = FVM_DETAILS;
  std::uint32_t fFlags = 0;
};
// UIActivate states.
inline constexpr std::uint32_t SVUIA_DEACTIVATE = 0, SVUIA_ACTIVATE_NOFOCUS = 1, SVUIA_ACTIVATE_FOCUS = 2;
// SelectItem flags.
inline constexpr std::uint32_t SVSI_DESELECT = 0, SVSI_SELECT = 1, SVSI_EDIT = 3, SVSI_DESELECTOTHERS = 4,
                               SVSI_ENSUREVISIBLE = 8, SVSI_FOCUSED = 0x10;
// GetItemObject items.
inline constexpr std::uint32_t SVGIO_BACKGROUND = 0, SVGIO_SELECTION = 1, SVGIO_ALLVIEW = 2;

struct IShellBrowser;

struct IShellView : IUnknown {
  static constexpr IID kIid = ParseGuid("{000214E3-0000-0000-C000-000000000046}");
  virtual HRESULT GetWindow(WindowHandle* out) = 0;
  virtual HRESULT ContextSensitiveHelp(bool enter) = 0;
  // A key the browser's window received: S_OK when the view used it.
  virtual HRESULT TranslateAccelerator(MessageId message, WParam wParam, LParam lParam) = 0;
  virtual HRESULT EnableModeless(bool enable) = 0;
  virtual HRESULT UIActivate(std::uint32_t state) = 0;
  virtual HRESULT Refresh() = 0;
  // Makes the view's window as a child of the browser's (IShellBrowser::GetWindow) inside `rect`.
  virtual HRESULT CreateViewWindow(IShellView* previous, const FOLDERSETTINGS* settings, IShellBrowser* browser,
                                   const ShellRect* rect, WindowHandle* out) = 0;
  virtual HRESULT DestroyViewWindow() = 0;
  virtual HRESULT GetCurrentInfo(FOLDERSETTINGS* out) = 0;
  virtual HRESULT SaveViewState() = 0;
  virtual HRESULT SelectItem(LPCITEMIDLIST item, std::uint32_t flags) = 0;
  virtual HRESULT GetItemObject(std::uint32_t item, const IID& iid, void** out) = 0;

 protected:
  ~IShellView() = default;
};

// The groups of the browser's shared menu bar a view may fill.
struct OLEMENUGROUPWIDTHS {
  std::int32_t width[6] = {};
};
// Menu identifiers a view's own items use (FCIDM_SHVIEWFIRST..LAST), the
// browser's Edit menu and the controls it offers.
inline constexpr std::uint32_t FCIDM_SHVIEWFIRST = 0x0000, FCIDM_SHVIEWLAST = 0x7FFF;
inline constexpr std::uint32_t FCIDM_MENU_FILE = 0xA000, FCIDM_MENU_EDIT = 0xA040, FCIDM_MENU_VIEW = 0xA080,
                               FCIDM_MENU_HELP = 0xA100;
inline constexpr std::uint32_t FCW_STATUS = 1, FCW_TOOLBAR = 2, FCW_TREE = 3;
// BrowseObject flags.
inline constexpr std::uint32_t SBSP_SAMEBROWSER = 0x1, SBSP_DEFBROWSER = 0, SBSP_ABSOLUTE = 0, SBSP_RELATIVE = 0x1000,
                               SBSP_PARENT = 0x2000;
// A button a view adds to the browser's toolbar: its command (a view
// identifier), its state and style bits (TBSTATE_*, TBSTYLE_*) and its text.
struct TBBUTTON {
  int idCommand = 0;
  std::uint8_t fsState = 0x04;  // TBSTATE_ENABLED
  std::uint8_t fsStyle = 0;     // TBSTYLE_BUTTON; 1 separator
  const char16_t* text = nullptr;
};
// The status bar's SB_SETTEXT and the tree's TVM_* a view may send through SendControlMsg.
inline constexpr MessageId SB_SETTEXTW = 0x040B;

struct IShellBrowser : IUnknown {
  static constexpr IID kIid = ParseGuid("{000214E2-0000-0000-C000-000000000046}");
  // The window the view's window goes into.
  virtual HRESULT GetWindow(WindowHandle* out) = 0;
  virtual HRESULT ContextSensitiveHelp(bool enter) = 0;
  // The shared menu: a new menu bar that the browser fills with its own
  // popups (File, Edit, View, Help, at the widths given) before the view adds its own.
  virtual HRESULT InsertMenusSB(ui::Menu* shared, OLEMENUGROUPWIDTHS* widths) = 0;
  // Shows `shared` (null: the browser's own menu bar again).
  virtual HRESULT SetMenuSB(ui::Menu* shared, void* oleMenu, WindowHandle activeObject) = 0;
  virtual HRESULT RemoveMenusSB(ui::Menu* shared) = 0;
  virtual HRESULT SetStatusTextSB(const char16_t* text) = 0;
  virtual HRESULT EnableModelessSB(bool enable) = 0;
  virtual HRESULT TranslateAcceleratorSB(MessageId message, WParam wParam, LParam lParam, std::uint16_t id) = 0;
  // Opens `pidl` (absolute, or relative to the current folder with SBSP_RELATIVE; SBSP_PARENT: the parent).
  virtual HRESULT BrowseObject(LPCITEMIDLIST pidl, std::uint32_t flags) = 0;
  virtual HRESULT GetViewStateStream(std::uint32_t mode, IUnknown** out) = 0;
  virtual HRESULT GetControlWindow(std::uint32_t id, WindowHandle* out) = 0;
  virtual HRESULT SendControlMsg(std::uint32_t id, MessageId message, WParam wParam, LParam lParam, LResult* result) = 0;
  virtual HRESULT QueryActiveShellView(IShellView** out) = 0;
  virtual HRESULT OnViewWindowActive(IShellView* view) = 0;
  virtual HRESULT SetToolbarItems(const TBBUTTON* buttons, std::uint32_t count, std::uint32_t flags) = 0;

 protected:
  ~IShellBrowser() = default;
};

}  // namespace plat
