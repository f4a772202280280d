#pragma once
// What the progress dialog needs of the device's ring watcher (the phone
// access layer's CBackRIInfo): its "current progress window". While one is
// registered the watcher holds back its incoming-call message; the watcher
// thread only reads it, so implementations keep it in an atomic.
namespace dravinsel {

class RingWatcherServices {
 public:
  virtual ~RingWatcherServices() = default;
  virtual void SetProgressWindow(const void* dialog) = 0;
  [[nodiscard]] virtual const void* ProgressWindow() const = 0;
};

}  // namespace dravinsel
