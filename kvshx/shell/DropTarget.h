#pragma once
// CDropTarget: files dragged from other programs onto a phone, a category
// folder or the view become an import: each file is copied twice into the
// cache's temporary folder under a new unique key (an untouched "O" copy
// and a "W" working copy), described by a CImportItem and handed to the
// application context's import list, which then opens the import wizard
// for the target phone.
//
// Refused (no-drop cursor, E_FAIL): data without a file list, a drop while
// a synchronisation runs or an import wizard is open, a source that does
// not offer a copy, and drops on
// the window the view's own drag started from, its header and the view's
// panes. Folders among the files are skipped; at most 100 files are taken
// from one drop (the user is told when there were more); a file whose
// working copy fails leaves no "O" copy behind and no item.
//
// Keys come from one process-wide counter (GenerateUniqueKey), so two
// drops or pastes in the same second never share a name.
#include <cstdint>
#include <string>

#include "kvshx/shell/ObjectCounter.h"
#include "kvshx/shell/PidlMgr.h"
#include "platform/com/Unknown.h"
#include "platform/shell/ShellInterfaces.h"

namespace kvshx {

class CShellFolder;

inline constexpr std::uint32_t IDS_FILE_EXISTS_OVERWRITE = 9003;
inline constexpr std::uint16_t IDD_WAIT_IMPORT = 577;

// "%03X-%X" of the next value of the process's counter and the time in
// seconds since 1970: the key of a file entering the cache.
[[nodiscard]] std::u16string GenerateUniqueKey();

// One file entering the cache (a drop, a paste): its "O" and "W" copies in
// the cache's temporary folder under a new key and its item handed to the
// context's import list; 1 when it was, 0 for a folder, a missing file, a
// copy that failed (nothing left behind) or an overwrite the user refused.
int CopyFileForImport(const std::u16string& path);

class CDropTarget final : public plat::RefCounted<plat::IDropTarget> {
 public:
  // Null without a folder or the shell allocator.
  static CDropTarget* Create(CShellFolder* folder);

  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IDropTarget>(iid, out);
  }
  plat::HRESULT DragEnter(plat::IDataObject* data, std::uint32_t keys, plat::POINTL point,
                          std::uint32_t* effect) override;
  plat::HRESULT DragOver(std::uint32_t keys, plat::POINTL point, std::uint32_t* effect) override;
  plat::HRESULT DragLeave() override;
  plat::HRESULT Drop(plat::IDataObject* data, std::uint32_t keys, plat::POINTL point, std::uint32_t* effect) override;

  // E_FAIL for a point over the view's own drag window, its header or one of the view's panes.
  plat::HRESULT IsDropForbiddenAt(plat::POINTL point);
  // Copies the files of a CF_HDROP block; the result of the last copy.
  int DoHDrop(plat::HGLOBAL block, bool copy);
  // Copies one file into the temporary folder and hands its item on; 1 when it was.
  int doCopyFile(const std::u16string& path);

  [[nodiscard]] CShellFolder* Folder() const { return m_pSF; }

 private:
  explicit CDropTarget(CShellFolder* folder);
  ~CDropTarget() override;

  CObjectCounter m_Counter;
  CShellFolder* m_pSF = nullptr;  // referenced
  CPidlMgr m_PidlMgr;
  bool m_bAcceptFmt = false;
  // Files this object handed on during the current drop.
  std::uint32_t m_nFilesCopied = 0;
};

}  // namespace kvshx
