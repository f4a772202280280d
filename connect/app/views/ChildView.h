#pragma once
// CChildView: the connections list, the client of the classic main frame.
// Large 32 x 32 icons, automatically arranged: the fixed items "New
// connection" and "New shortcut", one item per connection profile and one
// per application shortcut. A profile's picture tells its kind, whether it
// is the default connection (DefaultConn) and whether it is connected; the
// connected profile's text ends in "(Connected)" and the frame's status bar
// follows the mark. A double click starts the frame's matching command, the
// context menu (menu 142) is handled by the frame.
//
// Item data: -1 "New connection", -2 "New shortcut", i * 16 profile i,
// j * 16 + 1 shortcut j (kind in the low four bits, index above).
// Order: "New connection", "New shortcut", the shortcuts, the profiles.
// The connected mark and the default's picture go to profile items only: a
// shortcut may bear a profile's name.
//
// The same class holds the shortcut helpers other parts use: the split of a
// command line into program and arguments, the desktop's default browser
// and mail program (xdg-mime's defaults), a target's icon (its desktop
// entry's icon in the icon theme) and the web-address test.
//
// Failure modes: a shortcut whose icon cannot be had shows the picture of a
// program not found (6) or of a program without an icon (7); lookups that
// fail answer FALSE with an empty text; an association that leads back to
// itself ends after two hops (-1 or 0, never a loop).
//
// UI thread only.
#include <QPixmap>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

class QListWidget;

namespace plat::ui {
class Menu;
}

namespace nuvgprs {

class CNUVGPRSApp;
class CLogClient;

// Where the list shows its connected mark: the frame's status bar.
class IChildViewHost {
 public:
  virtual ~IChildViewHost() = default;
  virtual void SetStatusText(const std::string& text) = 0;
};

namespace viewtext {
inline constexpr std::uint32_t kNewConnection = 4000;
inline constexpr std::uint32_t kNewShortcut = 4001;
inline constexpr std::uint32_t kConnectedSuffix = 8100;
inline constexpr std::uint32_t kDisconnected = 57345;
inline constexpr std::uint32_t kConnectedStatus = 57346;
}  // namespace viewtext

// The frame's commands the list starts (double click, context menu 142).
namespace viewcmd {
inline constexpr unsigned kNewConnection = 32799;
inline constexpr unsigned kNewShortcut = 32800;
inline constexpr unsigned kModify = 32801;
inline constexpr unsigned kDelete = 32802;
inline constexpr unsigned kConnect = 32803;
inline constexpr unsigned kDisconnect = 32804;
inline constexpr unsigned kDefineDefault = 32999;
}  // namespace viewcmd

class CChildView : public plat::ui::Window {
 public:
  static constexpr std::int32_t kNewConnectionData = -1;
  static constexpr std::int32_t kNewShortcutData = -2;
  static constexpr std::uint32_t kContextMenu = 142;
  static constexpr int kIconSize = 32;
  // The first fourteen pictures of the image list.
  enum Image : int {
    kImageNewConnection = 0,
    kImageNewShortcut = 1,
    kImagePacketData = 2,
    kImageCircuitData = 3,
    kImageCdma = 4,
    kImageConnected = 5,
    kImageProgramMissing = 6,
    kImageNoIcon = 7,
    kImageDefaultPacketData = 8,
    kImageDefaultCircuitData = 9,
    kImageDefaultCdma = 10,
    kImageConnectedDefault = 11,
    kImageWireless = 12,
    kImageDefaultWireless = 13,
    kFixedImages = 14,
  };
  // The icon resources of those pictures, in that order.
  static const std::uint32_t kImageResources[kFixedImages];

  CChildView(CNUVGPRSApp& app, IChildViewHost* host);
  ~CChildView() override;

  // The list widget as a child of `parent`, with control id `id`; an empty
  // image list. False without a parent or when made already.
  bool Create(QWidget* parent, int id);

  void RefreshList();
  void SetConnected(std::string_view name, bool connected);
  void UpdateDefaultConnection(int newIndex, int oldIndex);
  void SelectItem(int item);
  [[nodiscard]] int GetSelectedItem() const;
  [[nodiscard]] bool HasProfileOrShortcutSelected() const;
  [[nodiscard]] int GetSelectedKind() const;
  [[nodiscard]] int GetSelectedIndex() const;

  // 0 all items, 1 connection profiles only, 2 application shortcuts only.
  void SetDisplayMode(int mode) { displayMode_ = mode; }
  [[nodiscard]] int GetDisplayMode() const { return displayMode_; }
  [[nodiscard]] const std::string& GetConnectedName() const { return connectedName_; }

  // The items as shown, in list order.
  [[nodiscard]] int GetItemCount() const;
  [[nodiscard]] std::string GetItemText(int item) const;
  [[nodiscard]] std::int32_t GetItemData(int item) const;
  [[nodiscard]] int GetItemImage(int item) const;
  [[nodiscard]] int GetImageCount() const { return static_cast<int>(images_.size()); }
  [[nodiscard]] QPixmap GetImage(int image) const;
  [[nodiscard]] QListWidget* list() const;

  // A double click on `item` (-1: none): the frame's command for it.
  void OnDoubleClick(int item);
  // Menu 142 at a screen point; (-1, -1): from the keyboard, at the centre
  // of the selected item's icon.
  void OnContextMenu(plat::ui::Point screen);

  // The list's order of two item data values.
  [[nodiscard]] int CompareItems(std::int32_t a, std::int32_t b);
  // The picture of a profile of `kind`.
  [[nodiscard]] static int ProfileImage(std::uint32_t kind, bool isDefault, bool connected);

  // ---- shortcut helpers ----
  static bool SplitCommandLine(std::string_view line, std::string& program, std::string& arguments);
  // The default web browser's program, in double quotes.
  static bool GetDefaultExplorerPath(std::string& path);
  // The default mail program's command (its desktop entry's Exec line
  // without field codes).
  static bool GetDefaultMailCommand(std::string& command, CLogClient* log = nullptr);
  // 1 icon found; 0 the program exists but gives no icon (a folder
  // included); -1 the program cannot be found. `icon` may be null.
  static int GetTargetIcon(std::string_view commandLine, QPixmap* icon, bool small);
  [[nodiscard]] static bool IsInternetLink(std::string_view text);

 private:
  class ListWidget;
  void LoadFixedImages();
  int AppendImage(const QPixmap& picture);
  [[nodiscard]] int FindProfileItemByText(const std::string& text) const;
  void SetStatus(const std::string& text);
  [[nodiscard]] int DefaultConnection() const;

  CNUVGPRSApp& app_;
  IChildViewHost* host_;
  std::vector<QPixmap> images_;
  int displayMode_ = 0;
  std::string connectedName_;
};

// The edition tokens of every text item of `menu` and of its popups
// replaced; the popups' own titles are left as they are.
void SubstituteMenuTexts(plat::ui::Menu& menu);

// Registers the connection manager's menus (142 here, and those of the
// frame and the tray); once per process.
void RegisterConnectionMenus();

}  // namespace nuvgprs
