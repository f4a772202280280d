#pragma once
// The handheld a test or a demonstration puts at the PC: a folder that holds
// the device's file system ("\Program files\NUVGPRS\NUVGPRS.exe" is
// <root>/Program files/NUVGPRS/NUVGPRS.exe; names compare as the host's),
// a processor type, a link that answers, stays silent (no device in the
// cradle) or refuses, and a table of windows that take WM_USER + 1 with a
// given answer. One handheld at a time; without one the PC has no device:
// a connection never answers.
//
// Device libraries copied to the device are loaded in this process when the
// PC invokes them (RemoteApi.h CeRapiInvoke), from the device's folder, and
// only a build of the device's processor family runs (a library exports its
// family, kDeviceFamilyEntry; another family fails with 193 as the device's
// loader would).
//
// Threads: every call may come from any thread; the handheld's state is
// guarded by its own lock.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages/MessageTypes.h"

namespace plat::rapi {

class SimulatedHandheld {
 public:
  enum class Link { Answers, Silent, Refuses };

  struct Window {
    std::string className;  // empty: an edition without the class
    std::string title;
    LResult answer = 1;
    int received = 0;  // WM_USER + 1 messages taken
  };

  SimulatedHandheld(std::filesystem::path root, std::uint32_t processorType);
  ~SimulatedHandheld();
  SimulatedHandheld(const SimulatedHandheld&) = delete;
  SimulatedHandheld& operator=(const SimulatedHandheld&) = delete;

  // The handheld at the PC, or null.
  [[nodiscard]] static SimulatedHandheld* Current();

  void SetLink(Link link);
  [[nodiscard]] Link link() const;
  [[nodiscard]] std::uint32_t processorType() const { return processorType_; }
  [[nodiscard]] const std::filesystem::path& root() const { return root_; }

  // Returns the window's number for Received().
  std::size_t AddWindow(std::string className, std::string title, LResult answer);
  [[nodiscard]] int Received(std::size_t window) const;

  // The host path of a device path ("\windows\NUVRapi.dll"); nothing for
  // one that is not absolute or would leave the device's folder.
  [[nodiscard]] std::optional<std::filesystem::path> HostPath(std::u16string_view devicePath) const;

  // The device's side of FindWindowW and SendMessageW (DeviceCore.h).
  [[nodiscard]] std::size_t FindWindow(std::optional<std::string_view> className,
                                       std::optional<std::string_view> title) const;
  LResult SendToWindow(std::size_t window, MessageId message);

  // The family of the last device library the PC ran on the device.
  void NoteInvoked(int family);
  [[nodiscard]] std::optional<int> lastInvokedFamily() const;

 private:
  std::filesystem::path root_;
  std::uint32_t processorType_;
  mutable std::mutex mutex_;
  Link link_ = Link::Answers;
  std::vector<Window> windows_;
  std::optional<int> lastInvoked_;
};

}  // namespace plat::rapi
