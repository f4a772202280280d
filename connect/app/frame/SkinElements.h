#pragma once
// The buttons of the skinned main window (CSkinMainDlg): one element per
// push-button object of the skin section "WelcomeSkin2", each owning one
// push button of the window whose control id is the object's name. The
// window picks the class by the object's DV.FUNCTION and hands over its
// DV.PARAMETER, which the element reads:
//
//   CSkinSlotElement    "2;right;bicon": shortcut slot 2, large icon (the
//                       first token the slot number, 0 when no number;
//                       then LEFT/CENTER/RIGHT, TOP/MIDDLE/BOTTOM,
//                       TEXT/ICON/SICON/BICON, later words winning)
//   CSkinIndicator      "EDGE;WIFI": the network type of the last token
//                       (its first of GSM, GPRS, CDMA, UMTS, EDGE, WIFI)
//   CSkinLaunchElement  "%NUV%\NUVDiag": a program path with %NAME%
//                       expanded (environment, then DRAVINSEL and NUV for
//                       the suite's install folders); the target only when
//                       it is an executable file. "<MULTIMEDIA>": the
//                       multimedia explorer view.
//
// A parameter is cut at each ";": an empty one gives no token, a trailing
// ";" no empty last token. An element whose button is gone does nothing.
// Its rectangle is the skin object's, else (50, 100, 150, 180).
//
// UI thread only.
#include <QPointer>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/skin/SkinKit.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiTypes.h"

class QImage;

namespace plat::ui {
class Window;
}

namespace nuvgprs {

// Button styles the elements use (the values of the Windows styles).
namespace skinstyle {
inline constexpr std::uint32_t kLeft = 0x100;
inline constexpr std::uint32_t kRight = 0x200;
inline constexpr std::uint32_t kCenter = 0x300;
inline constexpr std::uint32_t kTop = 0x400;
inline constexpr std::uint32_t kBottom = 0x800;
inline constexpr std::uint32_t kVCenter = 0xC00;
inline constexpr std::uint32_t kIcon = 0x40;
// Reached with the Tab key: the plain elements only; slots, launchers and
// indicators are not.
inline constexpr std::uint32_t kTabStop = 0x10000;
}  // namespace skinstyle

// The skin section of the skinned main window.
inline constexpr char kWelcomeSkin[] = "WelcomeSkin2";

[[nodiscard]] std::vector<std::string> SplitSkinTokens(std::string_view parameter);

// Where the %NAME% of a launch path finds its values: the environment
// first, then the suite's install folders (Path, CommonPath of
// SOFTWARE\NUV\Dravinsel\Install).
struct LaunchPathNames {
  std::function<std::optional<std::string>(const std::string& name)> environment;
  std::optional<std::string> dravinsel;  // Path
  std::optional<std::string> nuv;        // CommonPath
  // The process environment and the machine's install key.
  [[nodiscard]] static LaunchPathNames FromSystem();
};

// The launch path with each %NAME% replaced (a value of at most 260
// characters; a name nothing knows stays as it is written) and, once
// something was replaced, every doubled backslash reduced to one but a
// pair at the very start. Values are not expanded again.
[[nodiscard]] std::string ExpandLaunchPath(std::string_view parameter, const LaunchPathNames& names);

class CSkinElement {
 public:
  static constexpr int kKindElement = 4;
  static constexpr int kKindIndicator = 101;
  static constexpr plat::ui::Rect kDefaultRect{50, 100, 150, 180};

  CSkinElement(int id, plat::ui::Window* parent, std::string_view parameter);
  virtual ~CSkinElement();
  CSkinElement(const CSkinElement&) = delete;
  CSkinElement& operator=(const CSkinElement&) = delete;

  virtual void Enable();
  virtual void Disable();
  virtual void Show();
  virtual void Hide();
  // Reads the element's parameter (the base reads nothing).
  virtual void ParseSpec(std::string_view parameter) {}
  // (Re)creates the button at the rectangle with the class's styles.
  virtual void Create(plat::ui::Window* parent, int id);
  void SetText(std::string_view text);
  void Redraw();

  [[nodiscard]] int kind() const { return kind_; }
  [[nodiscard]] int id() const { return id_; }
  [[nodiscard]] const plat::ui::Rect& rect() const { return rect_; }
  [[nodiscard]] QPushButton* button() const { return button_.data(); }
  [[nodiscard]] plat::ui::Button& buttonWindow() { return wrapper_; }
  [[nodiscard]] std::uint32_t styles() const { return styles_; }
  [[nodiscard]] bool IsShown() const;
  [[nodiscard]] bool IsEnabled() const;
  [[nodiscard]] std::string Text() const;

 protected:
  CSkinElement(int id, plat::ui::Window* parent, int kind);
  // Replaces the button by one of `styles` (visible, child; kTabStop when
  // Tab reaches it) at the rectangle.
  void MakeButton(plat::ui::Window* parent, int id, std::uint32_t styles);

 private:
  int kind_;
  int id_;
  plat::ui::Rect rect_ = kDefaultRect;
  QPointer<QPushButton> button_;
  plat::ui::Button wrapper_;
  std::uint32_t styles_ = 0;
};

class CSkinSlotElement : public CSkinElement {
 public:
  enum class Content { Text, SmallIcon, LargeIcon };

  CSkinSlotElement(int id, plat::ui::Window* parent, std::string_view parameter);
  void ParseSpec(std::string_view parameter) override;
  void Create(plat::ui::Window* parent, int id) override;
  // The picture the slot shows (icon content).
  void SetImage(const QImage& image);

  int slot = -1;
  int shortcutIndex = -1;
  Content content = Content::Text;
  std::uint32_t alignment = skinstyle::kCenter | skinstyle::kVCenter;
};

class CSkinLaunchElement : public CSkinElement {
 public:
  static constexpr char kMultimediaWord[] = "<MULTIMEDIA>";

  CSkinLaunchElement(int id, plat::ui::Window* parent, std::string_view parameter,
                     const LaunchPathNames& names = LaunchPathNames::FromSystem());
  void ParseSpec(std::string_view parameter) override;
  void Create(plat::ui::Window* parent, int id) override;
  [[nodiscard]] bool IsMultimedia() const { return target == kMultimediaWord; }
  void ParseWith(std::string_view parameter, const LaunchPathNames& names);

  // The program (an executable file), "<MULTIMEDIA>", or empty.
  std::string target;
  std::uint32_t shortcutType = 0;
};

class CSkinIndicator : public CSkinElement {
 public:
  static constexpr int kNoType = -1;
  static constexpr int kGprs = 0;
  static constexpr int kGsm = 1;
  static constexpr int kCdma = 2;
  static constexpr int kWiFi = 3;
  static constexpr int kEdge = 4;
  static constexpr int kUmts = 5;

  CSkinIndicator(int id, plat::ui::Window* parent, std::string_view parameter);
  void ParseSpec(std::string_view parameter) override;
  void Create(plat::ui::Window* parent, int id) override;
  // The level shown by the skin (percent).
  void SetLevel(int percent);

  int networkType = kNoType;
  int level = 0;
};

}  // namespace nuvgprs
