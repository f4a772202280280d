// The view's objects leaving for other programs (the clipboard copy, a
// drag out) and other programs' files entering through the clipboard (a
// paste): each exported object is copied out of the cache into its
// temporary folder under its cleaned name; each pasted file becomes an
// import item for the import wizard.
//
// The temporary folder also holds the files of an import in progress, so
// nothing here empties it or touches the pending import list while an
// import wizard is open.
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/DropTarget.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "kvshx/shell/view/ShellView.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/files/DropFileList.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/DropTarget.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowFromHandle.h"

namespace kvshx {
namespace {

constexpr std::uint32_t kTextSameNames = 9004;
constexpr std::uint32_t kCacheStateDownloadedBit = 8;
constexpr std::int32_t kAdpcmCodec = 27;
constexpr std::uint32_t kPcmEncoder = 8;

CShellView::ExportSoundConverter& ExportConverter() {
  static CShellView::ExportSoundConverter converter;
  return converter;
}

struct ExportSource {
  std::u16string objectId;
  std::u16string cleanName;
};

// The cleaned name of a media object's item ("" for another kind).
std::u16string CleanNameOf(plat::LPCITEMIDLIST list) {
  if (list == nullptr) return {};
  const plat::LPCITEMIDLIST item = CPidlMgr::GetLastItem(list);
  if (CPidlMgr::GetKind(item) != PT_FILE) return {};
  std::u16string clean;
  (void)CleanFileName(CPidlMgr::GetName(item), clean, 260);
  return clean;
}

// Two objects would be written to one file: their cleaned names are the
// same ("a:b.jpg" and "ab.jpg" both become "ab.jpg"). Names that differ
// only in case are two files in the temporary folder, and both leave.
bool HasSameExportNames(const std::vector<std::u16string>& names) {
  std::set<std::u16string> seen;
  for (const std::u16string& name : names)
    if (!name.empty() && !seen.insert(name).second) return true;
  return false;
}

void SameNamesBox(plat::WindowHandle list) {
  (void)plat::ui::MessageBox(plat::ui::WindowFromUiHandle(list),
                             plat::WideToUtf8(CAppDatas::GetInstance()->LoadString(kTextSameNames)), kMessageBoxCaption,
                             plat::ui::MB_ICONHAND | plat::ui::MB_TOPMOST);
}

std::u16string UpperExtension(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  const std::size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  return plat::WideUpper(path.substr(dot).substr(0, 255));
}

}  // namespace

CShellView::ExportSoundConverter CShellView::SetExportSoundConverter(ExportSoundConverter converter) {
  return std::exchange(ExportConverter(), std::move(converter));
}

// The export copy of one object; the path written ("" when it failed). A
// phone sound in its own ADPCM codec leaves as PCM under the same name
// with ".WAV", so that its content matches its name.
std::u16string CShellView::ExportObjectFile(const std::u16string& phone, const std::u16string& source,
                                            const std::u16string& exportPath, bool drag) {
  const std::u16string extension = UpperExtension(source);
  CFormatAnswer format;
  const CDeviceCaps caps(phone.c_str(), (phone.size() + 1) * 2);
  const std::int32_t kind = caps.GetFormatByExtension(extension, format) ? format.format.category : 0;
  std::error_code error;
  const std::filesystem::path from = ShellPath(source), to = ShellPath(exportPath);
  if (kind == 2) {
    CMediaFileFacts facts;
    const ExportSoundConverter& convert = ExportConverter();
    if (convert && ProbeMediaFile(source, facts) && facts.hasInfo && facts.decodable &&
        facts.audioCodec == std::uint32_t(kAdpcmCodec)) {
      std::uint32_t rate = 11025, bits = 8, channels = 1;
      (void)caps.Get_Best_FormatSound(kPcmEncoder, rate, bits, channels);
      const std::size_t dot = exportPath.rfind(u'.');
      const std::u16string wave = (dot == std::u16string::npos ? exportPath : exportPath.substr(0, dot)) + u".WAV";
      if (!convert(m_hWnd, phone, from, ShellPath(wave), rate, bits, channels)) return {};
      return wave;
    }
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error) ? exportPath
                                                                                                          : u"";
  }
  if (drag && std::filesystem::exists(to, error)) {
    // A file the emptying could not take away: used when it is the same size.
    std::uint32_t sourceSize = 0, existingSize = 0;
    GetFileSizeByName(source, &sourceSize);
    GetFileSizeByName(exportPath, &existingSize);
    return sourceSize == existingSize ? exportPath : u"";
  }
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error) ? exportPath
                                                                                                        : u"";
}

// The selected objects copied out for a drag or the clipboard: the files
// written, in list order. Objects not downloaded or not in the cache are left out.
std::vector<std::u16string> CShellView::ExportSelection(const std::vector<int>& rows, bool drag) {
  std::vector<std::u16string> written;
  std::u16string folder;
  if (!GetCacheTempPath(folder, kViewNameBytes)) return written;
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  std::u16string phone;
  GetCurrentMobileName(phone, kViewNameBytes);
  // Copies of long clips and sound conversions take a while: the wait
  // cursor says so, and the list holds the mouse meanwhile.
  const plat::ui::CursorShape cursor = plat::ui::SetCursor(plat::ui::CursorShape::Wait);
  if (m_hWndList) (void)plat::SetCapture(m_hWndList);
  for (int row : rows) {
    const plat::LPCITEMIDLIST list = RowList(row);
    const std::u16string clean = CleanNameOf(list);
    if (clean.empty()) continue;
    std::shared_ptr<ICacheObjectLink> object;
    if (!GetCacheObjectByOID(phone, kViewNameBytes, CPidlMgr::GetObjectId(CPidlMgr::GetLastItem(list)), object) ||
        !object)
      continue;
    std::uint32_t state = 0;
    if (object->GetCacheState(state) && (state & kCacheStateNotDownloaded) != 0) continue;
    CObjectFilePaths files;
    if (!object->GetFilePaths(files) || files.work.empty()) continue;
    const std::u16string path = ExportObjectFile(phone, files.work, folder + u"/" + clean, drag);
    if (path.empty()) {
      LogWarning("CShellView - the export of %s failed", plat::WideToUtf8(clean).c_str());
      continue;
    }
    written.push_back(plat::Utf8ToWide(ShellPath(path).string()));
  }
  if (m_hWndList) (void)plat::ReleaseCapture();
  (void)plat::ui::SetCursor(cursor);
  return written;
}

bool CShellView::CopyObjects() {
  CAppDatas* context = CAppDatas::GetInstance();
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return false;
  // The temporary folder holds the files of the import under way.
  if (context->IsImportWizardOpen()) return false;
  std::vector<std::u16string> names;
  for (int row : rows) names.push_back(CleanNameOf(RowList(row)));
  if (HasSameExportNames(names)) {
    SameNamesBox(m_hWndList);
    return false;
  }
  if (!plat::ui::EmptyClipboard()) return false;
  CleanCacheTempFolder(false);
  (void)context->OnImportListEvent(m_hWnd, kImportListBegin);
  const std::vector<std::u16string> files = ExportSelection(rows, false);
  if (files.empty()) return false;
  plat::DropFileList list;
  for (const std::u16string& file : files) list.paths.push_back(plat::WideToUtf8(file));
  plat::ui::DataObject data;
  data.SetData(plat::ui::CF_HDROP, plat::BuildDropFileBlock(list));
  return plat::ui::SetClipboardData(data);
}

std::vector<std::u16string> CShellView::PrepareDrag() {
  CAppDatas* context = CAppDatas::GetInstance();
  const std::vector<int> rows = SelectedRows();
  // The busy flag is the drag's own by now (beginDrag sets it before it
  // comes here and refuses a drag while another task holds it).
  if (rows.empty() || context->IsImportWizardOpen()) return {};
  std::u16string phone;
  GetCurrentMobileName(phone, kViewNameBytes);
  std::vector<std::u16string> names;
  bool notDownloaded = false;
  for (int row : rows) {
    const std::u16string clean = CleanNameOf(RowList(row));
    // Only media objects leave by a drag.
    if (clean.empty()) return {};
    std::shared_ptr<ICacheObjectLink> object;
    std::uint32_t state = 0;
    if (GetCacheObjectByOID(phone, kViewNameBytes, CPidlMgr::GetObjectId(CPidlMgr::GetLastItem(RowList(row))), object) &&
        object && object->GetCacheState(state) && (state & kCacheStateNotDownloaded) != 0)
      notDownloaded = true;
    names.push_back(clean);
  }
  if (notDownloaded) return {};
  if (HasSameExportNames(names)) {
    SameNamesBox(m_hWndList);
    return {};
  }
  CleanCacheTempFolder(false);
  return ExportSelection(rows, true);
}

void CShellView::beginDrag(int item) {
  CAppDatas* context = CAppDatas::GetInstance();
  if (context->IsBusy()) return;
  context->SetBusy(true);
  context->put_DragWindow(m_hWndList);
  const std::vector<std::u16string> files = PrepareDrag();
  if (!files.empty() && m_pSurface) {
    plat::DropFileList list;
    for (const std::u16string& file : files) list.paths.push_back(plat::WideToUtf8(file));
    plat::ui::DataObject data;
    data.SetData(plat::ui::CF_HDROP, plat::BuildDropFileBlock(list));
    plat::ui::Window source(m_pSurface.get());
    // Only a copy: the objects stay in the cache whatever the target does.
    (void)plat::ui::DoDragDrop(source, data, plat::ui::DROPEFFECT_COPY);
  }
  if (item != -1 && m_hWndList) {
    RefreshList();
    LVITEMW state;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    state.stateMask = 0xF;
    (void)plat::SendMessage(m_hWndList, LVM_SETITEMSTATE, plat::WParam(item), reinterpret_cast<plat::LParam>(&state));
    (void)plat::SendMessage(m_hWndList, LVM_ENSUREVISIBLE, plat::WParam(item), 0);
  }
  context->put_DragWindow({});
  context->SetBusy(false);
}

void CShellView::PasteFiles() {
  CAppDatas* context = CAppDatas::GetInstance();
  // An open wizard works on the pending list: the paste waits for its end.
  if (context->OnImportListEvent(m_hWnd, kImportListBegin) == 0) return;
  const plat::ui::DataObject clipboard = plat::ui::GetClipboardData();
  const std::optional<plat::ui::DataBlock> block = clipboard.GetData(plat::ui::CF_HDROP);
  if (!block) return;
  const std::optional<plat::DropFileList> list = plat::ParseDropFileBlock(*block);
  if (!list) {
    LogWarning("CShellView::PasteFiles - the clipboard's file list is damaged.");
    return;
  }
  const plat::ui::CursorShape cursor = plat::ui::SetCursor(plat::ui::CursorShape::Wait);
  if (m_hWnd) (void)plat::SetCapture(m_hWnd);
  std::uint32_t counter = 0, added = 0;
  bool moreThanLimit = false;
  for (const std::string& path : list->paths) {
    if (added >= kMaxImportItems) {
      moreThanLimit = true;
      break;
    }
    if (doCopyFile(plat::Utf8ToWide(path), &counter) != 0) ++added;
  }
  if (m_hWnd) (void)plat::ReleaseCapture();
  (void)plat::ui::SetCursor(cursor);
  if (moreThanLimit) {
    const std::string text =
        plat::Format(plat::WideToUtf8(context->LoadString(IDS_IMPORT_TOO_MANY_FILES)), int(kMaxImportItems));
    (void)plat::ui::MessageBox(plat::ui::WindowFromUiHandle(m_hWnd), text, kMessageBoxCaption,
                               plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TOPMOST);
  }
  if (added == 0) return;
  // The wizard opens for the phone already chosen (a selection in a list,
  // a drop's target): a paste names none of its own. Only when none was
  // ever chosen (a first paste into an empty folder) is the view's phone
  // taken, so that the files are not dropped without a word.
  if (context->GetImportTargetName().empty() && !m_szMobile.empty()) context->SetImportTargetName(m_szMobile);
  (void)context->OnImportListEvent(m_hWnd, kImportListEnd);
}

int CShellView::doCopyFile(const std::u16string& path, std::uint32_t* counter) {
  if (counter != nullptr) ++*counter;
  // The key comes from the process's one counter, so two pastes or a drop
  // and a paste in the same second never share a file.
  return CopyFileForImport(path);
}

}  // namespace kvshx
