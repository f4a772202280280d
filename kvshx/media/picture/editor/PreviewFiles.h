#pragma once
// The file work of the panes beside the folder view: the picture as the
// phone shows it (MakePhonePicture), and handing a phone's object to the
// desktop's own program when the pane cannot show it (CopyAndOpen).
//
// The phone comes by its screen name from a directory of the detected
// phones (IPreviewPhones); a phone without picture resolutions is given
// the one default box, 240 × 320.
//
// Objects come from the phone, and so do their names: CopyAndOpen copies
// only under a cleaned name (no separators, no leading dots, none of
// < > | \ / : ; * ? "), only files of the phone's media types and never one
// with an executable bit, into the given folder and nowhere else; the copy
// is made private (0600), and only a media type goes to the desktop's
// opener. A refused object is left where it is and nothing is written.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvshx {

inline constexpr int kDefaultPhonePictureWidth = 240;
inline constexpr int kDefaultPhonePictureHeight = 320;

// What the panes read of a detected phone.
struct PreviewPhone {
  std::u16string screenName;
  // width, height by the phone's resolution number (0 none, 1 its largest
  // picture, 2 the one its screen shows)
  std::vector<std::pair<int, int>> resolutions;
};

class IPreviewPhones {
 public:
  virtual ~IPreviewPhones() = default;
  [[nodiscard]] virtual std::optional<PreviewPhone> GetDeviceByScreenName(std::u16string_view screenName) const = 0;
};

// The box a picture for the phone must fit: its resolution number 2 (the
// one its screen shows), 240 × 320 when it has none.
[[nodiscard]] std::pair<int, int> PhonePictureBox(const PreviewPhone& phone);
// The size a picture of `width` × `height` takes in the box: itself when
// it fits, else reduced in proportion until both sides fit (truncated).
[[nodiscard]] std::pair<int, int> FitPhonePicture(int width, int height, std::pair<int, int> box);

// 1 when the target was written (JPEG at quality 90, or the target's own
// type for .PNG and .BMP): the source fitted to the phone's box on white.
// 0 for an unknown phone, an unreadable source or a failed write (an
// existing target is then left as it was).
int MakePhonePicture(const IPreviewPhones& phones, std::u16string_view screenName,
                     const std::filesystem::path& source, const std::filesystem::path& target);

// Whether an extension (with its dot, any case) is one of the media types
// a phone's objects have.
[[nodiscard]] bool IsPhoneMediaExtension(std::u16string_view extension);

// With `codec` 0: whether the upper-case extension is ".BMP", ".GIF",
// ".PNG", ".JPG", ".JPEG" or ".WAV"; with another code: whether it is PCM
// (26) or the phone's ADPCM (27). The second also takes ".MP3" and 32.
[[nodiscard]] bool IsStillImageOrWave(std::u16string_view extension, std::uint32_t codec);
[[nodiscard]] bool IsStillImageOrWaveOrMp3(std::u16string_view extension, std::uint32_t codec);

// The save and export popup menu of a pane: which of its items can be
// chosen. Commands: 2049 save, 2048 save as, 2053 export, 2052 rename,
// 2054 store in the phone.
struct PreviewMenuInput {
  std::u16string objectScreenName;  // the object's name with its extension
  int paneMode = 0;                 // 0 picture editor, 1 sound panel, 2 video panel
  bool rangeEditing = true;         // DirectX 8 or later
  bool saveAllowed = false, saveAsAllowed = false, exportAllowed = false, busy = false, storeFlag = false;
  std::int32_t itemState[7] = {};   // values 1 to 7 of the folder view's selection state
};
struct PreviewMenuItem {
  std::uint32_t command;
  std::uint32_t textId;
  bool enabled;
};
// The items in their order (separators left out): save, save as, export,
// rename, and store in the phone when the state allows it.
[[nodiscard]] std::vector<PreviewMenuItem> PreviewSaveMenuItems(const PreviewMenuInput& input);

enum class CopyOpenResult { Opened, Refused, CopyFailed, OpenFailed };

// How the copy is handed to the desktop (plat::OpenDocument by default).
using DocumentOpener = std::function<bool(const std::string& path)>;

// Copies `source` into `targetFolder` under the object's screen name,
// cleaned, and opens the copy with the desktop's program for its type.
CopyOpenResult CopyAndOpen(std::u16string_view objectScreenName, const std::filesystem::path& source,
                           const std::filesystem::path& targetFolder, const DocumentOpener& opener = {});

// A private copy of `source` in `folder` under a name no other pane can
// take ("XXXXXX" made unique, then `suffix`), 0600; empty when none could
// be made (a partial copy is removed).
std::filesystem::path MakePrivateCopy(const std::filesystem::path& folder, const std::filesystem::path& source,
                                      std::string_view suffix);

}  // namespace kvshx
