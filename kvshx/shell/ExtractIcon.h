#pragma once
// CExtractIcon: the icons of one item of the extension's namespace, in a
// wide (IExtractIconW) or an ANSI (IExtractIconA) face. Phones and category
// folders take theirs from the application context's icon lists (a phone
// by its connection state: 15 connected, 16 in use, 0 otherwise; a folder 2,
// open 3); media objects the desktop's icon of their extension, their index
// from the extension table (20 when unknown). A damaged item reads as a
// media object without extension.
#include <cstdint>

#include "kvshx/shell/ObjectCounter.h"
#include "kvshx/shell/PidlMgr.h"
#include "platform/com/Unknown.h"
#include "platform/shell/ShellInterfaces.h"

namespace kvshx {

inline constexpr int kIconPhone = 0, kIconFolderClosed = 2, kIconFolderOpen = 3, kIconPhoneConnected = 15,
                     kIconPhoneInUse = 16, kIconUnknownObject = 20;

class CExtractIcon final : public plat::RefCounted<plat::IExtractIconW, plat::IExtractIconA> {
 public:
  // `wide` chooses the one face the object answers.
  CExtractIcon(plat::LPCITEMIDLIST item, bool wide);

  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override;

  plat::HRESULT GetIconLocation(std::uint32_t flags, char16_t* iconFile, std::uint32_t cchMax, int* index,
                                std::uint32_t* outFlags) override;
  plat::HRESULT Extract(const char16_t* file, std::uint32_t index, plat::HICON* large, plat::HICON* small,
                        std::uint32_t sizes) override;
  plat::HRESULT GetIconLocation(std::uint32_t flags, char* iconFile, std::uint32_t cchMax, int* index,
                                std::uint32_t* outFlags) override;
  plat::HRESULT Extract(const char* file, std::uint32_t index, plat::HICON* large, plat::HICON* small,
                        std::uint32_t sizes) override;

 private:
  ~CExtractIcon() override;
  plat::HRESULT IconLocation(std::uint32_t flags, int* index, std::uint32_t* outFlags);
  plat::HRESULT ExtractIcons(std::uint32_t index, plat::HICON* large, plat::HICON* small);

  CObjectCounter m_Counter;
  CPidlMgr m_PidlMgr;
  plat::LPITEMIDLIST m_pidl = nullptr;
  bool m_bWide = true;
};

}  // namespace kvshx
