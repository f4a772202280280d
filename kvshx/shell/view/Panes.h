#pragma once
// The view's panes that are not media editors:
//   CBlankPane  the pane of folders without a media preview, a modeless
//               dialog of the empty template 527 in the view's tree, with
//               the keyboard filter: the pane's background picture tiled,
//               else white;
//   CInfos      ("Info_NSClass", 320 high) the root's info panel: three
//               picture buttons with a title and a description each —
//               show the detected phones, remove the selected phone (only
//               while a phone is selected and one view is open), settings;
//   CMobile     ("Mobile_NSClass", 180 high) a phone's panel: its picture,
//               its name in the band with the logo at the right end, and
//               the manufacturer, model and IMEI of the detected record.
// Each is built with the view's window base and registers with its
// notifier; the view deletes it when its window goes.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "kvshx/media/picture/editor/PreviewBase.h"
#include "kvshx/shell/window/NSButton.h"
#include "kvshx/shell/window/NSControls.h"

namespace kvshx {

inline constexpr std::uint16_t kBlankPaneTemplate = 527;

class CBlankPane : public CPreviewBase {
 public:
  explicit CBlankPane(CNSViewBase* host);
  ~CBlankPane() override;
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;
  void OnNotify(CNSNotifier*, CViewNotification) override {}

  const plat::Bitmap* m_pBackground = nullptr;  // tiled over the pane; none: white
};

inline constexpr std::uint32_t kInfoShowButton = 1110, kInfoRemoveButton = 1113, kInfoSettingsButton = 1139;
inline constexpr std::int32_t kInfoPaneHeight = 320;

class CInfos : public CPreviewBase {
 public:
  explicit CInfos(CNSViewBase* host);
  ~CInfos() override;

  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;
  void OnNotify(CNSNotifier* sender, CViewNotification notification) override;

  int OnShowDetected(CNSWindow*);
  int OnRemoveMobile(CNSWindow*);
  int OnSettings(CNSWindow*);
  // Enabled as asked, but never while more than one view is open.
  void EnableRemoveButton(bool enable);
  void SetSelectedMobile(std::u16string_view name);
  void CreateToolTips();

  [[nodiscard]] CNSButton& Button(int index) { return m_Buttons[std::size_t(index)]; }
  [[nodiscard]] CNSLabel& Title(int index) { return m_Labels[std::size_t(index)]; }
  [[nodiscard]] CNSLabel& Description(int index) { return m_Labels[std::size_t(index) + 3]; }
  [[nodiscard]] const std::u16string& SelectedMobile() const { return m_szSelected; }
  [[nodiscard]] const CNSToolTip& ToolTip() const { return m_ToolTip; }

 private:
  void OnCreate(NSWindowHandle hWnd);
  void OnSize(std::int32_t width, std::int32_t height);
  void OnPaint(NSWindowHandle hWnd);
  void RemoveToolTips();

  std::array<CNSLabel, 6> m_Labels;  // titles 1 to 3, descriptions 1 to 3
  std::array<CNSButton, 3> m_Buttons;
  CNSToolTip m_ToolTip;
  std::array<std::unique_ptr<plat::Bitmap>, 9> m_Images;
  std::unique_ptr<plat::Bitmap> m_pLogo;
  std::u16string m_szSelected;
  int m_bCreateToolTips = 1;
  std::unique_ptr<plat::Bitmap> m_pButtonBack;
};

inline constexpr std::uint32_t kMobileLogoId = 1072, kMobilePictureId = 1084, kMobileNameId = 1101;
inline constexpr std::uint32_t kMobilePaneId = 102;
inline constexpr std::int32_t kMobilePaneHeight = 180;

class CMobile : public CPreviewBase {
 public:
  explicit CMobile(CNSViewBase* host);
  ~CMobile() override;

  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;
  // The phone panel follows no selection.
  void OnNotify(CNSNotifier*, CViewNotification) override {}

  [[nodiscard]] const std::u16string& Manufacturer() const { return m_szManufacturer; }
  [[nodiscard]] const std::u16string& Model() const { return m_szModel; }
  [[nodiscard]] const std::u16string& Imei() const { return m_szImei; }
  [[nodiscard]] CNSLabel& NameLabel() { return m_NameLabel; }
  [[nodiscard]] CNSImage& Logo() { return m_Logo; }

  // What starts a whole phone's synchronisation (the synchronisation
  // dialog's); true when one started. None: a request does nothing.
  using PhoneSynchronizer = std::function<bool(std::u16string_view screenName)>;
  static PhoneSynchronizer SetPhoneSynchronizer(PhoneSynchronizer synchronizer);

 private:
  void OnCreate(NSWindowHandle hWnd);
  void OnSize(NSWindowHandle hWnd);
  void OnPaint(NSWindowHandle hWnd);

  CNSImage m_Logo, m_Picture;
  CNSLabel m_NameLabel, m_TitleLabel;
  std::u16string m_szManufacturer, m_szModel, m_szImei;
};

}  // namespace kvshx
