#include "phonemanager/ui/messages/EMSViewPage.h"

#include "phonemanager/ui/ems/EMSAnimation.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSMelody.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/ems/EMSPicture.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "phonemanager/ui/ems/EmsPictureImage.h"
#include "platform/text/Conversion.h"
#include "platform/ui/DeviceContext.h"

namespace dravinsel {
namespace {

// The gap between two elements.
constexpr int kEmsElementGap = 3;

int EmsFrameCount(const CEMSAnimation& animation) {
  int count = 0;
  while (animation.GetFrame(count) != nullptr) ++count;
  return count;
}

}  // namespace

CEMSViewPage::CEMSViewPage(const EmsMediaLibraries& media, const QImage* melodyIcon, const plat::ui::Font* font)
    : media_(media), melodyIcon_(melodyIcon), font_(font) {}

CEMSViewPage::~CEMSViewPage() { StopSounds(); }

void CEMSViewPage::AddElement(const EmsViewElement* element) {
  const std::size_t index = elements_.size();
  elements_.push_back(element);
  if (element->kind == EmsTextPiece::kAnimation) {
    const CEMSAnimation* animation =
        media_.animations != nullptr ? media_.animations->FindByName(element->data) : nullptr;
    if (animation == nullptr) return;
    AnimationRecord record{static_cast<int>(animations_.size()), index, nullptr, true};
    for (const AnimationRecord& earlier : animations_) {
      if (earlier.state->animation != animation) continue;
      record.state = earlier.state;
      record.ownState = false;
      break;
    }
    if (record.state == nullptr) record.state = std::make_shared<AnimationState>(AnimationState{animation, 0});
    animations_.push_back(std::move(record));
  } else if (element->kind == EmsTextPiece::kSound) {
    CEMSMelody* melody = media_.melodies != nullptr ? media_.melodies->FindByName(element->data) : nullptr;
    if (melody == nullptr) return;
    melodies_.push_back({static_cast<int>(melodies_.size()), index, melody, {}});
  }
}

const CEMSPicture* CEMSViewPage::FrameOf(std::size_t index) const {
  for (const AnimationRecord& record : animations_) {
    if (record.element == index) return record.state->animation->GetFrame(record.state->frame);
  }
  return nullptr;
}

CEMSMelody* CEMSViewPage::MelodyOf(std::size_t index) const {
  for (const MelodyRecord& record : melodies_) {
    if (record.element == index) return record.melody;
  }
  return nullptr;
}

plat::ui::Rect CEMSViewPage::ClickRectOf(std::size_t index) const {
  for (const MelodyRecord& record : melodies_) {
    if (record.element == index) return record.click;
  }
  return {};
}

int CEMSViewPage::Tick() {
  for (AnimationRecord& record : animations_) {
    if (!record.ownState) continue;
    const int frames = EmsFrameCount(*record.state->animation);
    record.state->frame = frames > 0 ? (record.state->frame + 1) % frames : 0;
  }
  return animations_.empty() ? 0 : 1;
}

void CEMSViewPage::Paint(plat::ui::DeviceContext& dc, const plat::ui::Rect& area) {
  using namespace plat::ui;
  int y = area.top;
  const int width = area.Width();
  (void)dc.SetBkMode(TRANSPARENT);
  if (font_ != nullptr && font_->valid()) (void)dc.SelectFont(*font_);
  for (std::size_t i = 0; i < elements_.size() && y < area.bottom; ++i) {
    const EmsViewElement& element = *elements_[i];
    switch (element.kind) {
      case EmsTextPiece::kPicture:
      case EmsTextPiece::kAnimation: {
        const CEMSPicture* picture = element.kind == EmsTextPiece::kAnimation
                                         ? FrameOf(i)
                                         : (media_.pictures != nullptr ? media_.pictures->FindByName(element.data) : nullptr);
        if (picture != nullptr) {
          dc.DrawImage(area.left + (width - picture->GetWidth()) / 2, y, EmsPictureImage(picture->GetBitmap()));
        }
        break;
      }
      case EmsTextPiece::kSound:
        if (melodyIcon_ != nullptr && !melodyIcon_->isNull()) {
          const int x = area.left + (width - melodyIcon_->width()) / 2;
          dc.DrawImage(x, y, *melodyIcon_);
          for (MelodyRecord& record : melodies_) {
            if (record.element == i) record.click = Rect{x, y, x + melodyIcon_->width(), y + melodyIcon_->height()};
          }
        }
        break;
      default:
        dc.DrawText(plat::AnsiToUtf8(element.data), Rect{area.left, y, area.right, y + element.height}, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        break;
    }
    y += element.height + kEmsElementGap;
  }
}

void CEMSViewPage::StopSounds() {
  for (MelodyRecord& record : melodies_) record.melody->Stop();
}

bool CEMSViewPage::OnClick(plat::ui::Point point) {
  StopSounds();
  for (MelodyRecord& record : melodies_) {
    const plat::ui::Rect& r = record.click;
    if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom) continue;
    if (media_.midiOut != nullptr) record.melody->Play(media_.midiOut);
    return true;
  }
  return false;
}

}  // namespace dravinsel
