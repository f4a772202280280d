/*
 * Takes files dragged onto the extension's views and turns them into items of the pending import
 * list. DragEnter examines the offered data once and keeps the verdict in m_bAcceptFmt; DragOver
 * and Drop rely on it, so a Drop without an accepting DragEnter before it is refused. Drop then
 * opens the import list, has DoHDrop pass the paths one by one to CopyFileForImport, names the
 * target phone and closes the list. Each imported file ends as two copies in the cache's temporary
 * folder plus one CImportItem handed to CAppDatas. Files that fail are skipped without stopping
 * the others.
 */
#include "kvshx/shell/DropTarget.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/ImportItem.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/clock/Clock.h"
#include "platform/files/DropFileList.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowFromHandle.h"

namespace kvshx {
namespace {

constexpr plat::MessageId LVM_GETHEADER = 0x101F;
// Compared whole and case-sensitively with the class name of the deepest window under the pointer,
// so a pane registered under a changed name would start to accept drops.
constexpr std::string_view kViewPaneClasses[] = {"Sound_NSClass", "Video_NSClass",   "Picture_NSClass", "Info_NSClass",
                                                 "Mobile_NSClass", "Panel_NSClass", "Splitter_NSClass"};

// Right and bottom edges are exclusive: a window from 0 to 100 contains x = 99 but not x = 100, so
// two adjoining windows never both claim a point. A hidden window, or one whose rectangle cannot
// be read, contains nothing.
bool Contains(plat::WindowHandle hwnd, plat::POINTL point) {
  plat::WindowRect rect;
  return plat::IsWindowVisible(hwnd) && plat::GetWindowRect(hwnd, rect) && point.x >= rect.left && point.x < rect.right &&
         point.y >= rect.top && point.y < rect.bottom;
}

// The deepest window of `root`'s tree under the point (the last child
// made lies on top); null when the point is outside it.
plat::WindowHandle WindowAt(plat::WindowHandle root, plat::POINTL point) {
  if (!root || !Contains(root, point)) return {};
  const std::vector<plat::WindowHandle> children = plat::GetChildWindows(root);
  // Walked backwards so that the topmost of overlapping children is found first; each child is
  // searched to its full depth before the next one is tried.
  for (auto child = children.rbegin(); child != children.rend(); ++child)
    if (plat::WindowHandle found = WindowAt(*child, point)) return found;
  return root;
}

// The window of the extension's views under the point (the views are the
// only windows the drop rules speak of).
plat::WindowHandle ViewWindowFromPoint(CAppDatas& context, plat::POINTL point) {
  // Either window may be null; WindowAt answers null for it and the search goes on with the other.
  for (const plat::WindowHandle root : {context.get_ShellViewWindow(), context.get_DragWindow()})
    if (plat::WindowHandle found = WindowAt(root, point)) return found;
  return {};
}

// The result keeps its dot: "photo.jpg" gives ".JPG", and a name without an extension gives an
// empty string. It is cut to 255 UTF-16 units before the upper-casing.
std::u16string UpperExtensionOf(const std::filesystem::path& path) {
  return plat::WideUpper(plat::Utf8ToWide(path.extension().string()).substr(0, 255));
}

plat::FORMATETC DropFormat() { return {plat::CF_HDROP, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_HGLOBAL}; }

// Whether the file list names at least one file that an import could copy
// (a file named by its whole path, not a folder): a source learns that the
// drop is refused while it drags, as a drop onto a folder of nothing but
// folders, or of names without their folder, imports nothing.
bool OffersAFileToImport(plat::IDataObject* data) {
  const plat::FORMATETC format = DropFormat();
  plat::STGMEDIUM medium;
  // Nothing has to be released on this path; once GetData has succeeded, every way out passes
  // ReleaseStgMedium below.
  if (plat::Failed(data->GetData(&format, &medium))) return false;
  bool found = false;
  if (const std::uint8_t* bytes = plat::GlobalLock(medium.hGlobal)) {
    const std::optional<plat::DropFileList> list =
        plat::ParseDropFileBlock(std::span<const std::uint8_t>(bytes, plat::GlobalSize(medium.hGlobal)));
    plat::GlobalUnlock(medium.hGlobal);
    std::error_code error;
    // Stops at the first usable file, since one is enough to accept the drag. The error-code
    // overload makes a path that cannot be examined count as no file instead of throwing out of a
    // COM call.
    for (std::size_t i = 0; list && !found && i < list->paths.size(); ++i) {
      const std::filesystem::path path = ShellPath(plat::Utf8ToWide(list->paths[i]));
      found = path.is_absolute() && std::filesystem::is_regular_file(path, error);
    }
  }
  plat::ReleaseStgMedium(&medium);
  return found;
}

}  // namespace

// Builds the key from a process-wide counter and the Unix time in seconds, both in hexadecimal:
// the first call at second 0x65000000 gives "001-65000000". The counter separates keys made within
// one second, the time those of different runs. Three digits are a minimum, so call 4096 gives
// "1000-"; at most 17 characters are written, which fits the buffer.
std::u16string GenerateUniqueKey() {
  static std::atomic<std::uint32_t> counter{0};
  const std::uint32_t value = ++counter;
  const std::uint64_t seconds = (plat::FileTimeNow() - plat::kUnixEpochAsFileTime) / plat::kFileTimeTicksPerSecond;
  char text[32];
  std::snprintf(text, sizeof text, "%03X-%X", value, static_cast<unsigned>(seconds));
  return plat::Utf8ToWide(text);
}

CDropTarget* CDropTarget::Create(CShellFolder* folder) {
  if (folder == nullptr) return nullptr;
  auto* target = new CDropTarget(folder);
  if (!target->m_PidlMgr.HasAllocator()) {
    // The target is reference-counted, so it is given up through Release; its destructor then
    // returns the folder reference too.
    target->Release();
    return nullptr;
  }
  return target;
}

// Holds a reference so that the folder outlives the target. The folder must not be null, which
// Create checks beforehand.
CDropTarget::CDropTarget(CShellFolder* folder) : m_pSF(folder) { m_pSF->AddRef(); }

CDropTarget::~CDropTarget() { m_pSF->Release(); }

plat::HRESULT CDropTarget::DragEnter(plat::IDataObject* data, std::uint32_t, plat::POINTL point, std::uint32_t* effect) {
  if (effect == nullptr) return plat::E_INVALIDARG;
  CAppDatas* context = CAppDatas::PeekInstance();
  if (context != nullptr && context->get_DragWindow()) {
    // The view's own drag over its list or its pane: not a drop here.
    for (const plat::WindowHandle own : {context->get_PanelWindow(), context->get_ContentWindow()}) {
      if (own && Contains(own, point)) {
        *effect = plat::DROPEFFECT_NONE;
        // Cleared as well as refused, so that a Drop following this refusal is turned down by the
        // flag alone.
        m_bAcceptFmt = false;
        return plat::E_FAIL;
      }
    }
  }
  const plat::FORMATETC format = DropFormat();
  // Ordered from cheap to costly: the null test protects the calls, QueryGetData only asks for the
  // format, and only then is the list fetched and the disk looked at.
  m_bAcceptFmt = data != nullptr && data->QueryGetData(&format) == plat::S_OK && OffersAFileToImport(data);
  *effect = m_bAcceptFmt ? plat::DROPEFFECT_COPY : plat::DROPEFFECT_NONE;
  return plat::S_OK;
}

plat::HRESULT CDropTarget::DragOver(std::uint32_t, plat::POINTL point, std::uint32_t* effect) {
  if (effect == nullptr) return plat::E_INVALIDARG;
  *effect = m_bAcceptFmt ? plat::DROPEFFECT_COPY : plat::DROPEFFECT_NONE;
  CAppDatas* context = CAppDatas::PeekInstance();
  // An open import wizard works on the pending list: a second import waits until it ends.
  if ((context != nullptr && (context->get_SynchroRunning() || context->IsImportWizardOpen())) ||
      plat::Failed(IsDropForbiddenAt(point))) {
    *effect = plat::DROPEFFECT_NONE;
    // The refusal outlasts this call: later DragOver calls show no effect until DragEnter examines
    // the data again.
    m_bAcceptFmt = false;
    return plat::E_FAIL;
  }
  return plat::S_OK;
}

plat::HRESULT CDropTarget::DragLeave() {
  m_bAcceptFmt = false;
  LogInfo("CDropTarget::DragLeave()");
  return plat::S_OK;
}

// S_OK means the drop is allowed and E_FAIL that it is forbidden, so callers test the answer with
// Failed. A point outside the extension's views, or a missing CAppDatas, forbids nothing.
plat::HRESULT CDropTarget::IsDropForbiddenAt(plat::POINTL point) {
  CAppDatas* context = CAppDatas::PeekInstance();
  if (context == nullptr) return plat::S_OK;
  const plat::WindowHandle under = ViewWindowFromPoint(*context, point);
  if (!under) return plat::S_OK;
  const plat::WindowHandle dragWindow = context->get_DragWindow();
  if (dragWindow && under == dragWindow) return plat::E_FAIL;
  // The column header of a list view is a child window of its own, so WindowAt finds it instead of
  // the list; the list is asked for its handle to refuse both alike.
  if (dragWindow && under == plat::WindowHandle(std::uint64_t(plat::SendMessage(dragWindow, LVM_GETHEADER, 0, 0))))
    return plat::E_FAIL;
  const std::string className = plat::GetClassName(under);
  for (const std::string_view pane : kViewPaneClasses)
    if (className == pane) return plat::E_FAIL;
  return plat::S_OK;
}

plat::HRESULT CDropTarget::Drop(plat::IDataObject* data, std::uint32_t, plat::POINTL point, std::uint32_t* effect) {
  if (effect == nullptr) return plat::E_INVALIDARG;
  // The parameter carries the source's allowed effects in and the chosen effect out, so the
  // incoming value is saved before it is overwritten.
  const std::uint32_t offered = *effect;
  *effect = plat::DROPEFFECT_NONE;
  if (!m_bAcceptFmt || data == nullptr) return plat::E_FAIL;
  CAppDatas* context = CAppDatas::PeekInstance();
  if (context == nullptr || context->IsImportWizardOpen()) return plat::E_FAIL;
  *effect = plat::DROPEFFECT_COPY;
  if ((offered & plat::DROPEFFECT_COPY) == 0 || plat::Failed(IsDropForbiddenAt(point))) {
    *effect = plat::DROPEFFECT_NONE;
    return plat::E_FAIL;
  }
  const plat::FORMATETC format = DropFormat();
  plat::STGMEDIUM medium;
  const plat::HRESULT hr = data->GetData(&format, &medium);
  if (plat::Failed(hr)) {
    *effect = plat::DROPEFFECT_NONE;
    return hr;
  }
  (void)context->OnImportListEvent(context->get_ShellViewWindow(), kImportListBegin);
  (void)DoHDrop(medium.hGlobal, *effect == plat::DROPEFFECT_COPY);
  LogInfo("CDropTarget::Drop()  DoHDrop()");
  // Released only after DoHDrop, which reads the block inside this medium.
  plat::ReleaseStgMedium(&medium);
  LogInfo("CDropTarget::Drop()  ReleaseStgMedium()");
  // Dropped into a view: the view's phone is the target.
  if (const plat::WindowHandle under = ViewWindowFromPoint(*context, point)) {
    // The phone is looked up through the parent of the window hit, and set while the import list
    // is still open, before its end is reported. Without a name the target stays as it was.
    std::u16string phone;
    if (context->GetViewPhoneName(plat::GetParent(under), phone, 520) && !phone.empty())
      context->SetImportTargetName(phone);
  }
  (void)context->OnImportListEvent(context->get_ShellViewWindow(), kImportListEnd);
  LogInfo("CDropTarget::Drop(S_OK)  END_LIST_ITEMS");
  // The source learns whether anything was taken: a drop of which no file
  // could be imported copied nothing, and is not answered "copy".
  if (m_nFilesCopied == 0) *effect = plat::DROPEFFECT_NONE;
  return plat::S_OK;
}

// Returns the result of the last file tried, not a total: if the first of two files is imported
// and the second fails, the answer is 0. Drop therefore goes by m_nFilesCopied.
int CDropTarget::DoHDrop(plat::HGLOBAL block, bool) {
  const std::uint8_t* bytes = plat::GlobalLock(block);
  if (bytes == nullptr) return 0;
  const std::optional<plat::DropFileList> list =
      plat::ParseDropFileBlock(std::span<const std::uint8_t>(bytes, plat::GlobalSize(block)));
  // The parsed list is used after this point without the block's bytes, so the lock need not last
  // through the copying.
  plat::GlobalUnlock(block);
  if (!list) {
    LogWarning("CDropTarget::DoHDrop - the file list is damaged.");
    return 0;
  }
  CAppDatas* context = CAppDatas::PeekInstance();
  const plat::WindowHandle view = context != nullptr ? context->get_ShellViewWindow() : plat::WindowHandle{};
  const plat::ui::CursorShape cursor = plat::ui::SetCursor(plat::ui::CursorShape::Wait);
  const plat::WindowHandle previousCapture = view ? plat::SetCapture(view) : plat::WindowHandle{};
  int result = 0;
  m_nFilesCopied = 0;
  bool moreThanLimit = false;
  {
    // The inner block ends the wait dialog's life before the message about too many files can
    // open.
    CWaitDlg wait(view, IDD_WAIT_IMPORT);
    wait.SetRange(500);
    int number = 0;
    for (const std::string& path : list->paths) {
      wait.SetProgress(++number);
      (void)plat::DispatchPendingMessages();
      plat::Sleep(1);
      // Tested before each copy and counting successes only: with a limit of 3, three good files
      // pass silently and a fourth path raises the message, while failed files use up nothing.
      if (m_nFilesCopied >= kMaxImportItems) {
        moreThanLimit = true;
        break;
      }
      const std::u16string wide = plat::Utf8ToWide(path);
      result = doCopyFile(wide);
      if (result == 1) ++m_nFilesCopied;
      LogInfo("CDropTarget::DoHDrop(%s)=%d", path.c_str(), result);
    }
    // Fills the bar whatever the number of files: after 20 files it stands at 20 of 500. The short
    // pause leaves the full bar visible.
    wait.SetProgress(500);
    plat::Sleep(100);
  }
  (void)plat::ui::SetCursor(cursor);
  if (view) (void)plat::ReleaseCapture();
  (void)previousCapture;
  if (moreThanLimit && context != nullptr) {
    const std::string text =
        plat::Format(plat::WideToUtf8(context->LoadString(IDS_IMPORT_TOO_MANY_FILES)), int(kMaxImportItems));
    (void)plat::ui::MessageBox(plat::ui::WindowFromUiHandle(view), text, kMessageBoxCaption,
                               plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TOPMOST);
  }
  return result;
}

int CDropTarget::doCopyFile(const std::u16string& path) { return CopyFileForImport(path); }

// Returns 1 when the file has become an item of the import list, otherwise 0. With the key
// "001-65000000", "photo.jpg" is copied to "O001-65000000.JPG" and "W001-65000000.JPG"; the item
// carries both names, and its size is taken from the W copy.
int CopyFileForImport(const std::u16string& path) {
  if (path.empty()) return 0;
  const std::filesystem::path source = ShellPath(path);
  // A name without its folder would be looked for in this program's own.
  if (!source.is_absolute()) return 0;
  const std::u16string extension = UpperExtensionOf(source);
  std::u16string folder;
  if (!GetCacheTempPath(folder, 520)) return 0;
  // In this system's own form: the import wizard's picture and sound
  // readers open the item's files by the folder as it stands, and the
  // cache gives its folders with the backslashes it stores.
  folder = plat::Utf8ToWide(ShellPath(folder).string());
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  const std::u16string key = GenerateUniqueKey();
  const std::u16string unique = key + extension;
  const std::filesystem::path original = ShellPath(folder + u"/O" + unique);
  const std::filesystem::path working = ShellPath(folder + u"/W" + unique);
  std::error_code error;
  // A folder (or what cannot be looked at) is no file to import.
  if (!std::filesystem::is_regular_file(source, error)) return 0;
  CAppDatas* context = CAppDatas::PeekInstance();
  // Asked before anything is written, because both copies below overwrite without asking. An
  // answer other than Yes leaves the existing file alone.
  if (std::filesystem::exists(original, error)) {
    const std::string question =
        context != nullptr ? plat::Format(plat::WideToUtf8(context->LoadString(IDS_FILE_EXISTS_OVERWRITE)),
                                                original.string().c_str())
                           : original.string();
    const plat::WindowHandle list = context != nullptr ? context->get_ContentWindow() : plat::WindowHandle{};
    if (plat::ui::MessageBox(plat::ui::WindowFromUiHandle(list), question, kMessageBoxCaption,
                             plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION | plat::ui::MB_TOPMOST) != plat::ui::IDYES)
      return 0;
  }
  const auto overwrite = std::filesystem::copy_options::overwrite_existing;
  if (!std::filesystem::copy_file(source, original, overwrite, error)) return 0;
  const bool copied = std::filesystem::copy_file(source, working, overwrite, error);
  LogInfo("CDropTarget::doCopyFile  CopyFile(%s,%s)=%d", source.string().c_str(), working.string().c_str(),
          copied ? 1 : 0);
  if (!copied) {
    // No item stands for the original copy: it goes again.
    std::filesystem::remove(working, error);
    std::filesystem::remove(original, error);
    return 0;
  }
  auto item = std::make_unique<CImportItem>();
  item->m_szFolder = folder + u"/";
  // Only the last extension is dropped: "trip.day1.jpg" gets the title "trip.day1".
  item->m_szTitle = plat::Utf8ToWide(source.stem().string());
  item->m_nMaxTitleLength = kImportTitleLengthAtCreation;
  item->m_szExtension = extension;
  item->m_szSourceName = u"O" + unique;
  item->m_szWorkName = u"W" + unique;
  std::uint32_t size = 0;
  GetFileSizeByName(plat::Utf8ToWide(working.string()), &size);
  item->m_nFileSize = std::int32_t(size);
  item->m_szKey = key;
  item->m_fZoom = 1.0f;
  // Taken before the item is moved into the call below, after which the pointer is empty and the
  // title could no longer be logged.
  const std::string title = plat::WideToUtf8(item->m_szTitle);
  // Ownership of the item passes with this call. An answer of 0 means the list did not take it, so
  // the file is not counted as imported.
  if (context == nullptr || context->OnImportListEvent(context->get_ShellViewWindow(), kImportListAddItem, std::move(item)) == 0)
    return 0;
  LogInfo("CDropTarget::doCopyFile  ADD_LIST_ITEM %s", title.c_str());
  return 1;
}

}  // namespace kvshx
