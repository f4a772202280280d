#pragma once
// The seeking of a file source: the file's duration and the range to play,
// in media time (100-ns units) only. The graph stops the source before it
// moves the positions; a source that is not stopped refuses them.
#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/media/FilterBase.h"

namespace plat {

class SourcePositions {
 public:
  static constexpr std::uint32_t kCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                         AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                         AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

  // A newly loaded file: the whole of it is to play.
  void SetDuration(ReferenceTime duration) {
    std::lock_guard lock(mutex_);
    duration_ = duration;
    start_ = 0;
    stop_ = duration;
  }
  [[nodiscard]] ReferenceTime duration() const {
    std::lock_guard lock(mutex_);
    return duration_;
  }
  // The range to play, read once as streaming starts.
  void Range(ReferenceTime& start, ReferenceTime& stop) const {
    std::lock_guard lock(mutex_);
    start = start_;
    stop = stop_;
  }

  HRESULT GetCapabilities(std::uint32_t* caps) const {
    if (caps == nullptr) return E_POINTER;
    *caps = kCaps;
    return S_OK;
  }
  HRESULT CheckCapabilities(std::uint32_t* caps) const {
    if (caps == nullptr) return E_POINTER;
    const std::uint32_t asked = *caps;
    *caps &= kCaps;
    if (*caps == asked) return S_OK;
    return *caps != 0 ? S_FALSE : E_FAIL;
  }
  static HRESULT SetTimeFormat(const GUID* format) {
    if (format == nullptr) return E_POINTER;
    return *format == kTimeFormatMediaTime ? S_OK : E_INVALIDARG;
  }
  HRESULT GetDuration(std::int64_t* duration, bool loaded) const {
    if (duration == nullptr) return E_POINTER;
    if (!loaded) return E_UNEXPECTED;
    *duration = this->duration();
    return S_OK;
  }
  HRESULT GetStopPosition(std::int64_t* stop) const {
    if (stop == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *stop = stop_;
    return S_OK;
  }
  HRESULT GetCurrentPosition(std::int64_t* current) const {
    if (current == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *current = start_;
    return S_OK;
  }
  HRESULT GetPositions(std::int64_t* current, std::int64_t* stop) const {
    std::lock_guard lock(mutex_);
    if (current != nullptr) *current = start_;
    if (stop != nullptr) *stop = stop_;
    return S_OK;
  }
  HRESULT SetPositions(FilterState state, std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                       std::uint32_t stopFlags) {
    if (state != State_Stopped) return VFW_E_NOT_STOPPED;
    std::lock_guard lock(mutex_);
    ReferenceTime start = start_;
    ReferenceTime end = stop_;
    if (!ApplySeekingPosition(current, currentFlags, start) || !ApplySeekingPosition(stop, stopFlags, end))
      return E_INVALIDARG;
    start_ = std::clamp<ReferenceTime>(start, 0, duration_);
    stop_ = std::clamp<ReferenceTime>(end, 0, duration_);
    return S_OK;
  }

 private:
  mutable std::mutex mutex_;  // guards the three positions
  ReferenceTime duration_ = 0;
  ReferenceTime start_ = 0;
  ReferenceTime stop_ = 0;
};

// The filter base of a file source: its IMediaSeeking face over the file's
// positions (media time only; the graph stops the source before it moves
// them). A source sets the duration when it loads and says whether it holds
// a file.
class FileSourceBase : public BaseFilter {
 public:
  HRESULT GetCapabilities(std::uint32_t* caps) override { return positions_.GetCapabilities(caps); }
  HRESULT CheckCapabilities(std::uint32_t* caps) override { return positions_.CheckCapabilities(caps); }
  HRESULT IsFormatSupported(const GUID* format) override { return MediaTimeOnlySupported(format); }
  HRESULT GetTimeFormat(GUID* format) override { return MediaTimeOnlyFormat(format); }
  HRESULT SetTimeFormat(const GUID* format) override { return SourcePositions::SetTimeFormat(format); }
  HRESULT GetDuration(std::int64_t* duration) override { return positions_.GetDuration(duration, HasFile()); }
  HRESULT GetStopPosition(std::int64_t* stop) override { return positions_.GetStopPosition(stop); }
  HRESULT GetCurrentPosition(std::int64_t* current) override { return positions_.GetCurrentPosition(current); }
  HRESULT GetPositions(std::int64_t* current, std::int64_t* stop) override {
    return positions_.GetPositions(current, stop);
  }
  HRESULT SetPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                       std::uint32_t stopFlags) override {
    return positions_.SetPositions(state(), current, currentFlags, stop, stopFlags);
  }

 protected:
  [[nodiscard]] virtual bool HasFile() const = 0;
  SourcePositions positions_;
};

}  // namespace plat
