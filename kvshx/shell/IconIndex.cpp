/*
 * Maps a media file's extension to its icon index by searching a fixed table of extension groups
 * from the front and returning the index of the first group that holds it.
 */
#include "kvshx/shell/IconIndex.h"

#include <array>
#include <initializer_list>

namespace kvshx {
namespace {

struct ExtensionGroup {
  int index;
  std::initializer_list<std::u16string_view> extensions;
};

// In the order the extension was always tested in.
const std::array<ExtensionGroup, 11>& ExtensionGroups() {
  static const std::array<ExtensionGroup, 11> groups{{
      {17, {u".3GP", u".3GPP", u".MP4", u".SVG", u".SVGZ", u".MNG"}},
      {18, {u".AVI", u".WMV", u".WAV", u".AAC", u".M4A", u".MP3"}},
      {19, {u".MPEG"}},
      {26, {u".AMR", u".AWB"}},
      {21, {u".JPG", u".JPEG"}},
      {22, {u".BMP"}},
      {23, {u".TIF", u".TIFF"}},
      {24, {u".GIF"}},
      {25, {u".PNG", u".WBMP", u".EMS_GR", u".EMS_AN"}},
      {26, {u".MID", u".MIDI", u".MMF", u".IMY", u".EMY", u".AQV1", u".AQV2"}},
      {27, {u".MJPG", u".MJPEG"}},
  }};
  return groups;
}

constexpr int kOtherFileIcon = 20;

}  // namespace

int GetIconIndexForExtension(std::u16string_view extension) {
  for (const ExtensionGroup& group : ExtensionGroups()) {
    for (std::u16string_view known : group.extensions) {
      // Nothing is folded or trimmed here, so .jpg in lower case, JPG without its dot or an empty
      // extension matches no group and gets kOtherFileIcon.
      if (known == extension) return group.index;
    }
  }
  return kOtherFileIcon;
}

}  // namespace kvshx
