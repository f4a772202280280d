#pragma once
// The description text of a skin (docs/skin-format.md): sections that are
// the skin's objects, their keys, and the pictures they name (pure parsing,
// no I/O).
//
//   NUVSKIN 1
//   [WelcomeSkin2]
//   kind = dialog
//   size = 324, 207
//   background = welcome.jpg
//   [WelcomeSkin2/60100]
//   kind = button
//   rect = 12, 160, 96, 188
//   image = connect.png
//   DV.FUNCTION = 1
//
// A skin file comes from anywhere (the user picks it), so the parser is a
// validator: every name, number, colour and length is checked against the
// bounds below, and the first mistake stops it with the line and what is
// wrong ("skin.txt:12: unknown kind \"buton\""). Nothing of a refused text
// is kept. Picture names are bare file names (letters, digits, '_', '-',
// '.'; no folder part), so no name in a skin can reach outside its package
// or folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

inline constexpr int kSkinKindFrame = 1;
inline constexpr int kSkinKindDialog = 2;
inline constexpr int kSkinKindButton = 4;

// Bounds of a description.
inline constexpr std::size_t kSkinMaxDescriptionBytes = 256 * 1024;
inline constexpr std::size_t kSkinMaxObjects = 512;
inline constexpr std::size_t kSkinMaxProperties = 64;
inline constexpr std::size_t kSkinMaxValueBytes = 255;
inline constexpr std::size_t kSkinMaxSectionName = 50;
inline constexpr std::size_t kSkinMaxChildName = 29;
inline constexpr std::size_t kSkinMaxPictureName = 64;
inline constexpr int kSkinMaxCoordinate = 4096;
inline constexpr int kSkinMaxStates = 4;
// Cells of a level strip: steps 0 to 5.
inline constexpr int kSkinLevelCells = 6;

struct SkinRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const SkinRect&, const SkinRect&) = default;
};

struct SkinObjectData {
  std::string name;  // the section's name, or the child's own name
  int kind = 0;
  int parent = -1;   // index of the dialog object a child belongs to
  int line = 0;      // where its section starts
  bool rectSet = false;
  SkinRect rect;
  int width = 0;     // size of a dialog or frame (0: keep the window's)
  int height = 0;
  std::string background;  // picture names, empty when not given
  std::string image;
  std::string button;
  std::string levels;
  int states = kSkinMaxStates;
  std::optional<std::uint32_t> color;      // 0xRRGGBB
  std::optional<std::uint32_t> textColor;
  std::string label;
  // Keys with a dot ("DV.FUNCTION"), in file order, values as written.
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<int> children;  // indexes of its child objects, in file order
};

struct SkinPictureRef {
  std::string name;
  int line = 0;
  int cells = 1;  // the picture is cut into this many equal columns
};

struct SkinDescription {
  std::vector<SkinObjectData> objects;
  std::vector<SkinPictureRef> pictures;  // every picture named, with its line
};

struct SkinError {
  std::string file;
  int line = 0;  // 0: the file as a whole
  std::string message;
  // "file:line: message" (or "file: message").
  [[nodiscard]] std::string Text() const;
};

[[nodiscard]] bool ParseSkinDescription(std::string_view text, std::string_view fileName, SkinDescription& out,
                                        SkinError& error);

// Whether `name` may name a picture or a package entry.
[[nodiscard]] bool IsSkinPictureName(std::string_view name);

// "a.png" -> "a@2x.png": the picture for a display at twice the scale.
[[nodiscard]] std::string SkinDoubleScaleName(std::string_view name);

}  // namespace plat
