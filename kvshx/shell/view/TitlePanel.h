#pragma once
// CTitlePanel: the title bar of a phone's and a media folder's view
// ("Panel_NSClass"): the band with the about button (1001) beside the logo,
// the synchronise (2047) and add files (1120) buttons under the band on
// either side of the centre, the phone's picture under them, on the
// panels' vertical gradient with a three-dimensional frame. Given the
// phone's picture (the view's column beside its pane), the buttons stand
// one under the other under the band and that picture instead. The view sets the show flags,
// the pane and the pictures before it creates the window; the buttons'
// states then follow the view's messages:
//   WM_SV_PANEL_ENABLE (0x4416)     wParam 1: synchronise and add files enabled, 0: both disabled
//   WM_SV_PANEL_CONNECTED (0x4424)  synchronise enabled when wParam (the phone is connected)
//                                   is not 0; add files enabled
//   WM_SV_LANGUAGE_CHANGED (0x4425) the tooltips made again in the new language
// The synchronise button asks the view (WM_SV_SYNC_REQUEST to the parent)
// unless a synchronisation runs or the import wizard is open; the about
// button shows the about box; the add-files button calls the import
// flow's handler (SetAddFilesHandler; none: nothing happens). Tooltips:
// 5020, 5021 and 3180 with the product's name.
//
// Another window (the import wizard's) may embed the panel the same way:
// it needs nothing of the view but its window as the parent.
#include <cstdint>
#include <functional>

#include "kvshx/shell/window/NSButton.h"
#include "kvshx/shell/window/NSControls.h"
#include "kvshx/shell/window/NSWindow.h"
#include "platform/image/Bitmap.h"

namespace kvshx {

class CPreviewBase;

inline constexpr char kTitlePanelClass[] = "Panel_NSClass";
inline constexpr std::uint32_t kSyncButtonId = 2047, kAddFilesButtonId = 1120, kAboutButtonId = 1001;
inline constexpr std::uint32_t kTextSyncTip = 5020, kTextAddFilesTip = 5021, kTextAboutTip = 3180;
// Where the panel's parts stand, from its size and its pictures' sizes.
struct TitlePanelLayout {
  plat::WindowRect sync, addFiles, about;
  std::int32_t bandHeight = 0;
  std::int32_t pictureTop = 0;
};
[[nodiscard]] TitlePanelLayout LayOutTitlePanel(std::int32_t width, std::int32_t bandHeight, std::int32_t logoWidth,
                                                std::int32_t syncWidth, std::int32_t syncHeight,
                                                std::int32_t addWidth, std::int32_t addHeight,
                                                std::int32_t aboutWidth, std::int32_t aboutHeight);

class CTitlePanel : public CNSWindow {
 public:
  // The import flow's answer to the add-files button (the panel: its window
  // as the owner, its folder kind for the filter shown first).
  using AddFilesHandler = std::function<void(CTitlePanel& panel)>;
  static AddFilesHandler SetAddFilesHandler(AddFilesHandler handler);

  CTitlePanel();
  ~CTitlePanel() override;

  // Creates the window (WM_CREATE makes the buttons).
  NSWindowHandle CreatePanel(NSWindowHandle parent, std::uint32_t childId);
  void MoveTo(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  int OnSyncClicked(CNSWindow* button);
  int OnAddFilesClicked(CNSWindow* button);
  int OnAboutClicked(CNSWindow* button);

  [[nodiscard]] CNSButton& SyncButton() { return m_Sync; }
  [[nodiscard]] CNSButton& AddFilesButton() { return m_AddFiles; }
  [[nodiscard]] CNSButton& AboutButton() { return m_About; }
  [[nodiscard]] const CNSToolTip& ToolTip() const { return m_ToolTip; }
  // Where the phone's picture is drawn, in the panel's client coordinates.
  [[nodiscard]] std::int32_t PaneImageLeft() const { return 5; }
  [[nodiscard]] std::int32_t PaneImageTop() const;

  // Set by the owner before CreatePanel.
  int m_bShowSync = 0;
  int m_bShowAddFiles = 0;
  CPreviewBase* m_pPane = nullptr;
  plat::Bitmap* m_pBanner = nullptr;  // also the about box's
  plat::Bitmap* m_pLogo = nullptr;
  const plat::Bitmap* m_pPaneImage = nullptr;  // the phone's picture, which sets the panel's width
  std::uint32_t m_nFolderKind = 0;
  const plat::Bitmap* m_pAboutBackground = nullptr;  // the attached object's picture under the about button

 private:
  void OnCreate(NSWindowHandle hWnd);
  // Laid out as the title bar (else as the view's column, buttons stacked).
  [[nodiscard]] bool IsTitleBar(std::int32_t width) const;
  [[nodiscard]] static std::int32_t ButtonWidth(const CNSButton& button);
  [[nodiscard]] static std::int32_t ButtonHeight(const CNSButton& button);
  void OnSize(std::int32_t width, std::int32_t height);
  void OnPaint(NSWindowHandle hWnd);
  void CreateToolTips();
  void RemoveToolTips();

  CNSButton m_Sync, m_AddFiles, m_About;
  CNSToolTip m_ToolTip;
};

// The open dialog's error behind a cancelled add (its extended error): for
// a selection too large for the name buffer (FNERR_BUFFERTOOSMALL) the
// system's text in an error box above the panel; any other code shows
// nothing.
void ShowOpenFileError(NSWindowHandle panel, std::uint32_t code);

}  // namespace kvshx
