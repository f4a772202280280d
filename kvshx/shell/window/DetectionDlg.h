#pragma once
// CDetectionDlg ("Liste des mobiles", template 586): the modeless list of
// the phones detected since the extension was loaded, with their state
// (detected but not installed, detected and installed, not supported); a
// moving bar while nothing is listed; "Installer" forces the installation
// of a supported phone that is not installed; a check box adds the built-in
// serial ports and IrDA to the ports searched (RegistryAccess.h).
//
// Each row keeps its phone's serial number, never a pointer to the
// detection thread's event: "Installer" and the selection look the phone
// up again in the detection object, which may have dropped it meanwhile.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSWindow.h"

namespace plat {
class Bitmap;
}

namespace kvshx {

class CDeviceUpdater;
struct DetectedPhoneRow;

inline constexpr std::uint16_t IDD_NS_DETECTION = 586;
inline constexpr int IDC_NS_DETECT_STATUS = 1100, IDC_NS_DETECT_LIST = 1127, IDC_NS_DETECT_PROGRESS = 1128,
                     IDC_NS_DETECT_INSTALL = 1129, IDC_NS_DETECT_BUILTIN_PORTS = 1130;
inline constexpr std::uint32_t IDS_NS_DETECT_WAITING = 9020, IDS_NS_DETECT_NOT_INSTALLED = 9022,
                               IDS_NS_DETECT_INSTALLED = 9023, IDS_NS_DETECT_COLUMN_NAME = 9024,
                               IDS_NS_DETECT_COLUMN_MODEL = 9025, IDS_NS_DETECT_COLUMN_STATE = 9026,
                               IDS_NS_DETECT_NOT_SUPPORTED = 9027, IDS_NS_DETECT_INSTALLING = 9028,
                               IDS_NS_DETECT_LISTED = 9031;
inline constexpr std::uint32_t kNSDetectionTimerPeriodMs = 500;

// The row state of a listed phone: 1 detected, not installed; 2 installed; 3 not supported.
[[nodiscard]] int DetectedPhoneState(bool isSupported, bool isAdded);
[[nodiscard]] std::uint32_t DetectedPhoneStateStringId(int state);

class CDetectionDlg : public CNSWindow {
 public:
  CDetectionDlg();
  ~CDetectionDlg() override;
  bool Create(NSWindowHandle parent);
  void ClearList();
  void AddDevice(const DetectedPhoneRow& row);
  void Show();
  void Hide();
  // The window exists (it ends at "Fermer", WM_CLOSE or after "Installer").
  [[nodiscard]] bool IsOpen() const { return bool(m_hWnd); }
  [[nodiscard]] NSWindowHandle Handle() const { return m_hWnd; }
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  const plat::Bitmap* m_pBackground = nullptr;
  const plat::Bitmap* m_pBanner = nullptr;
  const plat::Bitmap* m_pLogo = nullptr;
  // The detection object whose phones are listed (not owned).
  CDeviceUpdater* m_pUpdater = nullptr;
  std::uintptr_t m_nTimer = 0;
  std::int32_t m_nTick = 0;

 private:
  void Paint(NSWindowHandle hWnd);
  void OnListNotify(NSWindowHandle hWnd, const NSListNotify& notify);
  void Install(NSWindowHandle hWnd);
  void EndWindow(NSWindowHandle hWnd);
  // The state of the phone a row lists, from the detection object now; 0 when it is no longer listed.
  int CurrentRowState(NSWindowHandle hWnd, int row);
};

}  // namespace kvshx
