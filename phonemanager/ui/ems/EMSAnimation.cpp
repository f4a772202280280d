/*
 * Loads an animation from its text description and plays it by posting frame pointers to a window
 * from a thread. Both loaders end in Take, which stops the player, replaces the frames and accepts
 * them only after all checks. The thread reads frames_ without a lock, so Stop has to come before
 * any change to the frames. The atomic stop_ is the signal between the two sides: 0 lets the
 * player run, 1 ends it.
 */
#include "phonemanager/ui/ems/EMSAnimation.h"

#include "phonemanager/ui/ems/EmsAnimationText.h"
#include "phonemanager/ui/ems/EmsKeyValues.h"
#include "phonemanager/ui/ems/EmsMediaFiles.h"
#include "phonemanager/ui/ems/EmsResources.h"
#include "platform/clock/Clock.h"
#include "platform/files/Confinement.h"
#include "platform/messages/Messages.h"

namespace dravinsel {

namespace {

// A frame of a file is a plain name inside the image folder.
std::optional<std::filesystem::path> EmsFramePath(const std::filesystem::path& imageFolder, std::string_view name) {
  // Refuses separators of both kinds before confinement is tried, so even "a/b.bmp", which would
  // stay inside the folder, is turned down.
  if (name.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
  const plat::ConfinedPath confined = plat::ConfineToFolder(imageFolder, name);
  if (!confined) return std::nullopt;
  return confined.path;
}

}  // namespace

// The thread uses this object and its frames, so it must be joined before the members go.
CEMSAnimation::~CEMSAnimation() { Stop(); }

bool CEMSAnimation::LoadFromFile(const std::filesystem::path& path, std::string title) {
  std::string text;
  if (!ReadEmsMediaFile(path, text)) return false;
  const std::filesystem::path imageFolder = path.parent_path() / "image";
  if (!Take(text, std::move(title), &imageFolder)) return false;
  path_ = path;
  return true;
}

// The null folder tells Take to read each frame name as a resource number.
bool CEMSAnimation::LoadFromResource(std::uint32_t resourceId) {
  const auto text = FindEmsAnimationResource(resourceId);
  if (!text) return false;
  path_.clear();
  return Take(*text, {}, nullptr);
}

// The old frames go before the text is parsed, so a failed load leaves none. Kind, size and name
// change only once every check has passed.
bool CEMSAnimation::Take(std::string_view text, std::string defaultName, const std::filesystem::path* imageFolder) {
  Stop();
  frames_.RemoveAll();
  auto anim = ParseEmsAnimationText(text, std::move(defaultName));
  if (!anim) return false;
  for (const std::string& frame : anim->frames) {
    CEMSPicture* picture = nullptr;
    if (imageFolder != nullptr) {
      const auto file = EmsFramePath(*imageFolder, frame);
      // The picture is named without its extension: "cat1.bmp" becomes "cat1".
      if (file) picture = frames_.AddFromFile(*file, std::filesystem::path(frame).stem().string());
    } else {
      long id = 0;
      if (ReadEmsStrictNumber(frame, 65535, id)) picture = frames_.AddFromResource(static_cast<std::uint32_t>(id));
    }
    // One frame that cannot be loaded rejects the whole animation.
    if (picture == nullptr) {
      frames_.RemoveAll();
      return false;
    }
  }
  const CEMSPicture* first = frames_.GetAt(0);
  for (int i = 1; i < frames_.GetCount(); ++i) {
    if (frames_.GetAt(i)->GetWidth() != first->GetWidth() || frames_.GetAt(i)->GetHeight() != first->GetHeight()) {
      frames_.RemoveAll();
      return false;
    }
  }
  int kind = kPredefined;
  // Only animations that are not predefined must fit a size: 12 x 12 frames without a predefined
  // number are refused.
  if (!anim->predefined) {
    if (first->GetWidth() == 8 && first->GetHeight() == 8) {
      kind = kSmall;
    } else if (first->GetWidth() == 16 && first->GetHeight() == 16) {
      kind = kLarge;
    } else {
      frames_.RemoveAll();
      return false;
    }
  }
  kind_ = kind;
  predefinedNumber_ = anim->predefined ? anim->predefinedNumber : 0;
  width_ = first->GetWidth();
  height_ = first->GetHeight();
  name_ = std::move(anim->name);
  return true;
}

EmsAnimationInfo CEMSAnimation::Info() const {
  EmsAnimationInfo info;
  info.kind = kind_;
  info.predefinedNumber = predefinedNumber_;
  // At most four frames are copied; slots beyond the frame count keep their default.
  for (int i = 0; i < 4 && i < frames_.GetCount(); ++i) info.frames[static_cast<std::size_t>(i)] = frames_.GetAt(i)->GetBitmap();
  return info;
}

void CEMSAnimation::Play(plat::WindowHandle target, std::uint32_t periodMs) {
  Stop();
  if (frames_.GetCount() == 0) return;
  // Cleared before the thread starts, which would otherwise leave its loop at once.
  stop_ = 0;
  player_ = std::make_unique<plat::Thread>();
  if (!player_->Start([this, target, periodMs] { RunPlayer(target, periodMs); }, "ems animation")) {
    // A failed start is undone, so IsPlaying answers false.
    player_.reset();
    stop_ = 1;
  }
}

void CEMSAnimation::RunPlayer(plat::WindowHandle target, std::uint32_t periodMs) {
  while (stop_ == 0) {
    // Without a position play begins at 0; four frames then run 0, 1, 2, 3, 0.
    const int next = playPosition_ && *playPosition_ + 1 < frames_.GetCount() ? *playPosition_ + 1 : 0;
    playPosition_ = next;
    const CEMSPicture* frame = frames_.GetAt(next);
    if (!plat::PostMessage(target, kStmSetImage, kImageBitmap, reinterpret_cast<plat::LParam>(frame))) break;
    std::uint32_t left = periodMs;
    // A period of 450 takes eight slices here and leaves 50 for the last sleep; 120 takes two and
    // leaves 20.
    while (left > 50 && stop_ == 0) {
      plat::Sleep(50);
      left -= 50;
    }
    if (stop_ == 0) plat::Sleep(left);
  }
  stop_ = 1;
}

void CEMSAnimation::Stop() {
  if (player_ != nullptr) {
    // player_ stays set even when the thread has ended by itself, so it is still joined and
    // released here.
    stop_ = 1;
    (void)player_->Join();
    player_.reset();
  }
  // Reset only after the join, because the thread writes it too; the next Play starts at the first
  // frame.
  playPosition_.reset();
}

}  // namespace dravinsel
