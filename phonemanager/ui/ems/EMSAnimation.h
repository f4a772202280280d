#pragma once
// One EMS animation: four one-bit frames of one size, from a ".anim" file
// (frames in the "image" folder beside it) or from the program's resources
// (the fifteen predefined animations, frames as bitmap resources), and a
// player that shows the frames in turn in a picture control.
//
// Kinds: 8 x 8 frames make a small animation (0), 16 x 16 a large one (1);
// a "PREDEF_ID" makes it predefined (2), whatever its frame size. Frames of
// a file are plain file names inside the "image" folder: a name with a
// folder part, "..", or an absolute path is refused, and so is the whole
// animation.
//
// The player runs on a thread of its own: it posts kStmSetImage with the
// next frame (a `const CEMSPicture*` that lives as long as the animation) to
// the target window, then waits the frame period in 50 ms slices on the
// platform clock, looking at the stop flag after each. When the post fails
// (the window is gone) it ends by itself. Stop() ends it within one slice
// and waits for it.
//
// Failure modes: the loaders answer false for a text, frame or size that
// breaks the rules; the animation is then not usable.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "phonemanager/access/text/EmsMediaLibrary.h"
#include "phonemanager/ui/ems/EMSPicture.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "platform/messages/MessageTypes.h"
#include "platform/sync/Thread.h"

namespace dravinsel {

// The picture messages of a static control: set (lParam the picture, a
// `const CEMSPicture*`; answers the previous one) and get.
inline constexpr plat::MessageId kStmSetImage = 0x0172;
inline constexpr plat::MessageId kStmGetImage = 0x0173;
inline constexpr plat::WParam kImageBitmap = 0;

// The time between two frames in the composer and the viewer.
inline constexpr std::uint32_t kEmsAnimationPeriodMs = 450;

class CEMSAnimation {
 public:
  static constexpr int kSmall = 0;
  static constexpr int kLarge = 1;
  static constexpr int kPredefined = 2;

  CEMSAnimation() = default;
  ~CEMSAnimation();
  CEMSAnimation(const CEMSAnimation&) = delete;
  CEMSAnimation& operator=(const CEMSAnimation&) = delete;

  [[nodiscard]] bool LoadFromFile(const std::filesystem::path& path, std::string title);
  // The "ANIMATION" resource of that number.
  [[nodiscard]] bool LoadFromResource(std::uint32_t resourceId);

  [[nodiscard]] CEMSPicture* GetFrame(int index) const { return frames_.GetAt(index); }

  // Starts showing the frames in `target` (a running play stops first).
  void Play(plat::WindowHandle target, std::uint32_t periodMs);
  void Stop();
  [[nodiscard]] bool IsPlaying() const { return player_ != nullptr && !player_->Ended(); }

  [[nodiscard]] const std::string& GetName() const { return name_; }
  [[nodiscard]] int GetKind() const { return kind_; }
  [[nodiscard]] int GetPredefinedNumber() const { return predefinedNumber_; }
  [[nodiscard]] int GetWidth() const { return width_; }
  [[nodiscard]] int GetHeight() const { return height_; }
  [[nodiscard]] const std::filesystem::path& GetPath() const { return path_; }

  [[nodiscard]] EmsAnimationInfo Info() const;

 private:
  bool Take(std::string_view text, std::string defaultName, const std::filesystem::path* imageFolder);
  void RunPlayer(plat::WindowHandle target, std::uint32_t periodMs);

  std::atomic<int> stop_{1};
  std::unique_ptr<plat::Thread> player_;
  int width_ = 0;
  int height_ = 0;
  int predefinedNumber_ = 0;
  int kind_ = kSmall;
  std::filesystem::path path_;
  std::string name_;
  std::optional<int> playPosition_;
  CEMSPictureList frames_;
};

}  // namespace dravinsel
