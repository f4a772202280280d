#pragma once
// The small dialogs the whole extension shares: the About box (template
// 584), the modeless please-wait box with its progress bar (577), the
// confirmation box with its do-not-ask-again check box (578 question, 581
// message, 585 retry) and the synchronisation's choice of the version to
// keep (590). All fill their client area with the blue-grey brush and draw
// their static texts on it transparently; their caption is the product name.
//
// Results: CConfirmDlg 1 for button 1 ("OK", "Ignorer"), 0 for button 2
// ("Annuler"), 4 for button 4 ("Réessayer"); m_bDontAsk takes the check
// box's state (also when the box is hidden) at 1 and 4, and keeps the
// constructor's value at 0. CSyncChoiceDlg: 1 with m_bUseMobile set when
// the PC's radio button is not checked, 0 for "Annuler". -1 when the
// template could not be opened. Texts longer than 259 characters are cut.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSWindow.h"

class QImage;

namespace plat {
class Bitmap;
}

namespace kvshx {

inline constexpr plat::ui::Color kNSDialogBackground = plat::ui::RGB(94, 159, 193);
inline constexpr char16_t kNSProductCaption[] = u"Dravinsel Multimedia";

inline constexpr std::uint16_t IDD_NS_WAIT = 577;
inline constexpr std::uint16_t IDD_NS_CONFIRM = 578;
inline constexpr std::uint16_t IDD_NS_MESSAGE = 581;
inline constexpr std::uint16_t IDD_NS_ABOUT = 584;
inline constexpr std::uint16_t IDD_NS_RETRY = 585;
inline constexpr std::uint16_t IDD_NS_SYNC_CHOICE = 590;

inline constexpr int IDC_NS_WAIT_TEXT = 1098;
inline constexpr int IDC_NS_WAIT_PROGRESS = 1099;
inline constexpr int IDC_NS_MESSAGE = 1100;
inline constexpr int IDC_NS_DONT_ASK = 1101;
inline constexpr int IDC_NS_ICON = 1107;
inline constexpr int IDC_NS_RETRY = 4;
inline constexpr int IDC_NS_ABOUT_LINE = 1117;
inline constexpr int IDC_NS_ABOUT_NAME = 1118;
inline constexpr int IDC_NS_ABOUT_VERSION = 1119;
inline constexpr int IDC_NS_ABOUT_VERSION_LABEL = 1133;
inline constexpr int IDC_NS_KEEP_PC = 1134;
inline constexpr int IDC_NS_KEEP_MOBILE = 1135;

inline constexpr std::uint32_t IDS_NS_KEEP_MOBILE = 9906;
inline constexpr std::uint32_t IDS_NS_KEEP_PC = 9907;

// A picture of the interface as the painter takes it (ARGB, premultiplied by the painter).
[[nodiscard]] QImage NSPictureImage(const plat::Bitmap& bitmap);

using NSText260 = std::array<char16_t, 260>;
// Copies at most capacity - 1 characters and terminates.
void CopyNSText(NSText260& field, std::u16string_view text);
[[nodiscard]] std::u16string_view NSTextOf(const NSText260& field);

class CAboutDlg : public CNSWindow {
 public:
  CAboutDlg();
  ~CAboutDlg() override;
  std::intptr_t DoModal(NSWindowHandle parent);
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  // Not owned; null = none.
  plat::Bitmap* m_pBanner = nullptr;
  plat::Bitmap* m_pLogo = nullptr;

 private:
  std::unique_ptr<CNSBrush> m_hBrush;
};

class CWaitDlg : public CNSWindow {
 public:
  explicit CWaitDlg(NSWindowHandle parent, std::uint16_t templateId = IDD_NS_WAIT);
  ~CWaitDlg() override;
  void SetRange(int rangeEnd);
  int SetProgress(int position);
  [[nodiscard]] int GetProgress();
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  NSWindowHandle m_hDlg;
  int m_nRangeEnd = 500;
  // 1 once the user pressed Cancel (or Escape, or the close box): the box
  // stays open, and the one who opened it stops its work and closes it.
  int m_bCancelled = 0;

 private:
  std::unique_ptr<CNSBrush> m_hBrush;
};

class CConfirmDlg : public CNSWindow {
 public:
  explicit CConfirmDlg(int dontAsk);
  ~CConfirmDlg() override;
  void SetText2(std::u16string_view text);
  void SetText3(std::u16string_view text);
  std::intptr_t DoModal(NSWindowHandle parent, std::uint16_t templateId, std::u16string_view message);
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  int m_bShowCheck = 1;
  int m_bDontAsk = 0;
  NSText260 m_szMessage{};
  int m_nIcon = 0;  // 0 question, 1 warning, 2 information
  NSText260 m_szButton1{};
  NSText260 m_szButton2{};
  NSText260 m_szButton4{};
  NSText260 m_szCheck{};

 protected:
  // WM_INITDIALOG's common part: caption, message, check box and icon.
  void InitCommon(NSWindowHandle hWnd);
  // WM_CTLCOLORSTATIC's answer for an item.
  plat::LResult StaticColours(plat::WParam staticDC, int id, bool withChoice) const;
  std::unique_ptr<CNSBrush> m_hBrush;
};

class CSyncChoiceDlg : public CConfirmDlg {
 public:
  explicit CSyncChoiceDlg(int dontAsk);
  ~CSyncChoiceDlg() override;
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  int m_bUseMobile = 0;
};

// The system icon of a confirmation's icon value (IDI_QUESTION, IDI_WARNING, IDI_INFORMATION).
[[nodiscard]] int NSConfirmIconId(int icon);

}  // namespace kvshx
