#pragma once
// The skin kit: one skin current per process, loaded from a resource the
// program carries or from a file the user picked (SkinFile.h, format in
// docs/skin-format.md), and the windows it draws.
//
//   SkinKitStart(nullptr);
//   SkinLoadFromResource(nullptr, "DEFAULT_SKINFILE", "SKINFILE");
//   SkinDialogWindow(&dialog, "WelcomeSkin2");   // background, buttons, colours
//   SkinObject welcome = SkinFindObject("WelcomeSkin2");
//   for (const std::string& id : SkinChildNames(welcome, kSkinKindButton)) ...
//
// Skin objects: top-level sections (kind 1 frame, 2 dialog) and the buttons
// of dialog sections (kind 4), each named; SkinFindObject looks among the
// sections first and then among the buttons of every section, in file
// order ("60100" finds the button of that name; "WelcomeSkin2/60100" names
// one section's). A SkinObject is a handle, not a pointer: after another
// skin is loaded or the kit stops, an old handle finds nothing (0 and empty
// answers), so a window that kept one cannot reach freed memory.
//
// Drawing: a skinned window is painted by its section (colour, background
// picture, text colour, and the size the section gives a dialog); its push
// buttons whose control id names a button of the section are drawn by that
// button's picture strip (normal, hot, pressed, disabled), its level strip
// when SkinSetLevel gave it a level, and its text or label; other push
// buttons by the section's "button" strip when it has one. Pictures with a
// double-scale form are drawn from it on displays at 150 % and more. The
// window's own layout is never changed but for that size; SkinRemoveWindow
// gives back its palette and size. When another skin is loaded every
// skinned window is drawn by the new one's section of the same name (or
// plainly, when it has none).
//
// Failures: every call answers 0 (a null handle, an empty text) when the
// kit is not started, the window or object does not exist, or the skin
// lacks the section; the caller goes on unskinned. A skin that does not
// load leaves the current skin as it was; the reason goes to the debugger
// output ("Skin: <file>:<line>: <what>") and to SkinLastError().
//
// Everything runs on the user-interface thread.
#include <QImage>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages/MessageTypes.h"
#include "platform/skin/SkinDescription.h"
#include "platform/ui/UiTypes.h"

namespace plat {

namespace ui {
class DeviceContext;
class Menu;
class Window;
}  // namespace ui

// Sent by SkinTrackIconPopup to the owner before the menu shows: wParam is
// the plat::ui::Menu* about to be shown (its items may be changed), lParam 0.
inline constexpr MessageId WM_INITMENUPOPUP = 0x0117;

using SkinObject = std::uint64_t;     // 0: none
using SkinImageList = std::uint64_t;  // 0: none

// `instance` is accepted for the callers' sake (resources are the process's).
int SkinKitStart(const void* instance);
int SkinKitStop();
[[nodiscard]] bool SkinKitStarted();

// The named resource (ResourceTable.h LoadNamedResource) holding a packed skin.
int SkinLoadFromResource(const void* instance, std::string_view name, std::string_view type);
// A packed ".sm2" or a description ".smf" with its pictures beside it.
int SkinLoadFromFile(const std::filesystem::path& path);
// Why the last load failed ("" after a load that worked).
[[nodiscard]] std::string SkinLastError();
// Whether the current skin came from the program's own resource (a skin
// file from elsewhere is outside input: callers may trust less of it).
[[nodiscard]] bool SkinCurrentIsBuiltIn();

int SkinFrameWindow(ui::Window* window, std::string_view skinName);
int SkinDialogWindow(ui::Window* window, std::string_view skinName);
// A window skinned before gets another section; `flags` must be 0.
int SkinChangeWindowSkin(ui::Window* window, std::string_view skinName, int flags);
int SkinRemoveWindow(ui::Window* window);
[[nodiscard]] bool SkinIsWindowSkinned(const ui::Window* window);
// Dialogs shown for the first time from now on are skinned by that section
// (at most 50 characters; a longer name is refused with 0).
int SkinDialogsDefault(std::string_view skinName);
int SkinDialogsDefaultClear();

[[nodiscard]] SkinObject SkinFindObject(std::string_view name);
[[nodiscard]] int SkinObjectKind(SkinObject object);
// Nonzero when the object exists; `set` tells whether the skin gives it a
// rectangle (client coordinates of its dialog at 100 %).
int SkinObjectRect(SkinObject object, ui::Rect& rect, bool& set);
// A property ("DV.FUNCTION") as a decimal integer: 0 when absent or not a number.
[[nodiscard]] int SkinObjectIntProperty(SkinObject object, std::string_view name);
// A property as written (at most 255 bytes): empty when absent.
[[nodiscard]] std::string SkinObjectTextProperty(SkinObject object, std::string_view name);
// The children of a dialog section of one kind, and their names (at most 29
// characters each), in file order.
[[nodiscard]] int SkinChildCount(SkinObject dialog, int kind);
[[nodiscard]] std::vector<std::string> SkinChildNames(SkinObject dialog, int kind);

// How a skinned push button places its text: Qt alignment flags in this
// dynamic property of the button (centred when it has none).
inline constexpr char kSkinTextAlignProperty[] = "nuvSkinTextAlign";

// Shows `percent` on a skinned button in five steps of 20 (1-20 one step,
// ... 81 and more five; 0 none lit); a negative value shows no level.
int SkinSetLevel(ui::Window* control, int reserved, int percent);

// `text` (UTF-8) as wide as the rectangle allows in the context's font:
// unchanged when it fits, else its longest beginning that fits with "..."
// after it, else empty. At most 255 bytes. Nonzero when the object exists.
int SkinFitText(SkinObject object, std::string_view text, std::string& fitted, ui::DeviceContext& dc,
                const ui::Rect& rect);

struct SkinIconItem {
  unsigned commandId = 0;
  int imageIndex = -1;  // into the image list; -1: no icon
};

// Sends WM_INITMENUPOPUP to the owner, shows `menu` at the screen point with
// the items' icons, runs until the user chooses or dismisses it, posts
// WM_COMMAND (id) to the owner for a chosen item and returns its id; 0 for
// Escape, a click elsewhere or no owner window.
int SkinTrackIconPopup(ui::Menu& menu, unsigned flags, int x, int y, ui::Window* owner,
                       std::span<const SkinIconItem> items, SkinImageList images);

[[nodiscard]] SkinImageList SkinImageListCreate(int count, int width, int height);
// Sets the picture at `index` (0 to count - 1); drawn at the list's size.
int SkinImageListSetIcon(SkinImageList list, int index, const QImage& icon);
int SkinImageListDestroy(SkinImageList list);
[[nodiscard]] int SkinImageListCount(SkinImageList list);

}  // namespace plat
