#pragma once
// CNewMobileDlg ("Ajouter un mobile", template 580): shows a newly detected
// phone's manufacturer, model and IMEI and asks for the name it will have
// in Explorer, the model proposed, 32 characters at most. OK with a name
// that is taken (a detected phone's, or a phone repository of the cache)
// or that cannot name a phone (empty, with one of \ / : * ? " < > |, or
// the product's own name) shows a warning and keeps the dialog open.
// DoModal is true exactly when a name was confirmed (m_szName).
#include <array>
#include <memory>
#include <string_view>

#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSWindow.h"

namespace plat {
class Bitmap;
}

namespace kvshx {

inline constexpr std::uint16_t IDD_NS_NEW_MOBILE = 580;
inline constexpr int IDC_NS_NEW_TEXT = 1121, IDC_NS_NEW_MANUFACTURER = 1103, IDC_NS_NEW_MODEL = 1104,
                     IDC_NS_NEW_IMEI = 1105, IDC_NS_NEW_NAME = 1106, IDC_NS_NEW_SYNC = 1130;
inline constexpr std::uint32_t IDS_NS_NEW_MOBILE_TEXT = 9019, IDS_NS_NAME_TAKEN = 9030, IDS_NS_NAME_INVALID = 9029;
inline constexpr int kNSPhoneNameLimit = 32;

// Whether a phone may be named so (not empty, no path or wildcard character, not the product's name).
[[nodiscard]] bool IsValidPhoneName(std::u16string_view name);
// Whether a detected phone or a repository of the cache has this screen name.
[[nodiscard]] bool IsPhoneNameTaken(std::u16string_view name);

class CNewMobileDlg : public CNSWindow {
 public:
  CNewMobileDlg();
  ~CNewMobileDlg() override;
  bool DoModal(NSWindowHandle parent);
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  std::array<char16_t, 260> m_szManufacturer{};
  std::array<char16_t, 260> m_szModel{};
  std::array<char16_t, 260> m_szImei{};
  std::array<char16_t, 260> m_szName{};
  const plat::Bitmap* m_pBanner = nullptr;
  const plat::Bitmap* m_pLogo = nullptr;
  // The fallback banner ("bandhaut.bmp" of the resource folder) when no banner picture is given.
  std::unique_ptr<plat::Bitmap> m_hBannerBitmap;

 private:
  void Paint(NSWindowHandle hWnd);
  std::unique_ptr<CNSBrush> m_hBrush;
};

}  // namespace kvshx
