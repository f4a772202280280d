#pragma once
// The panels' plain controls: CNSLabel ("Label_NSClass", text drawn on the
// parent's surface over a background of one of four kinds), CNSText
// ("Text_NSClass", a one-font text in its own window), CNSImage
// ("Image_NSClass", a picture or an icon), CNSFrame ("Frame_NSClass", a
// coloured rectangle) and CNSToolTip, the holder of a panel's tooltip.
//
// The owner creates each control's window (Create / CreateAt on the class,
// the owner's window as parent) and sets the public fields; pictures are
// the application context's and never owned. Every operation that needs the
// window does nothing without it. Texts live in fixed fields: a label's of
// 520 characters, a text's of 260, copied at most capacity − 1 and always
// terminated.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "kvshx/shell/window/NSButton.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSWindow.h"
#include "platform/image/Bitmap.h"
#include "platform/ui/Font.h"

namespace kvshx {

inline constexpr plat::MessageId WM_NS_DRAWITEM = 0x002B;

struct NSRectF {
  float x = 0, y = 0, width = 0, height = 0;
};
struct NSRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

class CNSLabel : public CNSWindow {
 public:
  static constexpr std::int32_t kNoBackground = 0, kSolid = 1, kPicture = 2, kTexture = 3, kGradient = 4;

  CNSLabel() : m_Click(this) {}
  ~CNSLabel() override { DestroyWindowNow(); }

  void SetText(std::u16string_view text);
  void Move();
  // Pixels of one line of the label's text, in its face, size and style.
  [[nodiscard]] float LineSpacing() const;
  [[nodiscard]] CNSMemberClick& Click() { return m_Click; }
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  std::int32_t m_nBackMode = kNoBackground;
  const plat::Bitmap* m_pBackImage = nullptr;
  std::uint32_t m_clrText = 0xFF000000u;
  std::uint32_t m_clrBack1 = 0xFFFFE4C4u;
  std::uint32_t m_clrBack2 = 0xFF000000u;
  std::array<char16_t, 520> m_szText{};
  std::int32_t m_bCenterVert = 0;
  std::int32_t m_nFontStyle = 0;
  std::uint8_t m_bWrap = 1;
  float m_fFontSize = 14.0f;
  NSRectF m_rcLayout;
  float m_fPadX = 0;
  float m_fPadY = 0;

 private:
  void PaintOnParent();
  CNSMemberClick m_Click;
};

class CNSText : public CNSWindow {
 public:
  CNSText();
  ~CNSText() override { DestroyWindowNow(); }

  void SetText(std::u16string_view text, bool throughParent);
  void SetFont(std::u16string_view face, bool bold, bool italic, std::int32_t height);
  void Move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  [[nodiscard]] bool IsVisible() const;
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  plat::ui::Color m_clrText = 0;
  plat::ui::Color m_clrBack = 0xFFFFFF;
  plat::ui::Font m_hFont;
  std::array<char16_t, 260> m_szText{};
  NSRect m_rc;
  std::uint32_t m_uFormat = 0;
  std::int32_t m_nBkMode = 2;  // OPAQUE
  std::int32_t m_bCenterVert = 0;
};

class CNSImage : public CNSWindow {
 public:
  ~CNSImage() override { DestroyWindowNow(); }

  void Move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  void Redraw();
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  const plat::Bitmap* m_pImage = nullptr;
  const plat::Bitmap* m_hIcon = nullptr;  // an icon of the context's lists
  std::int32_t m_nMode = 0;               // 0 picture, 1 icon
  NSRect m_rc;
  std::unique_ptr<CNSBrush> m_hBackBrush;
};

class CNSFrame : public CNSWindow {
 public:
  ~CNSFrame() override { DestroyWindowNow(); }
  void Move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  plat::ui::Color m_clrFill = 0;
};

// The tooltip of a panel: one text per tool window, shown when the pointer
// rests on that window (the surface widget asks NSToolTipTextAt).
class CNSToolTip {
 public:
  CNSToolTip() = default;
  ~CNSToolTip();
  CNSToolTip(const CNSToolTip&) = delete;
  CNSToolTip& operator=(const CNSToolTip&) = delete;

  void Create(NSWindowHandle parent);
  // Nothing without the tooltip, or with an empty text and id 0; an empty
  // text takes the string `stringId` of the resource module.
  void AddTool(NSWindowHandle tool, std::u16string_view text, std::uint32_t stringId);
  void DelTool(NSWindowHandle tool);
  [[nodiscard]] bool HasWindow() const { return static_cast<bool>(m_hWnd); }
  // The text of a tool, empty when it has none.
  [[nodiscard]] std::u16string ToolText(NSWindowHandle tool) const;

  NSWindowHandle m_hWnd;
  // The window told (TTN_SHOW) when one of the tooltip's texts is about to show.
  NSWindowHandle m_hParent;

 private:
  std::map<std::uint64_t, std::u16string> m_Tools;
};

// The tooltip text of a window, of whichever tooltip holds it; empty when none does.
[[nodiscard]] std::u16string NSToolTipTextAt(NSWindowHandle window);

// A tooltip about to show for `tool`: its holder's parent gets TTN_SHOW;
// when it answers nonzero, `placed` is the tooltip window's rectangle
// (screen coordinates of the window table) and the answer is true. False
// (nothing sent) for a window no tooltip holds.
[[nodiscard]] bool NSToolTipShowing(NSWindowHandle tool, plat::WindowRect& placed);

// Track bars of a dialog.
plat::LResult SetTrackBarRange(NSWindowHandle hDlg, int id, int minimum, int maximum);
plat::LResult SetTrackBarPos(NSWindowHandle hDlg, int id, int position);
[[nodiscard]] int GetTrackBarPos(NSWindowHandle hDlg, int id);

}  // namespace kvshx
