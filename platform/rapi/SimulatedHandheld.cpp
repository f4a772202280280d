/*
 * Holds a simulated device's state in this process: a folder for its files, its link, its windows
 * and the family of the last library run on it. The constructor publishes the object through one
 * atomic pointer that Current() hands out, so it must outlive its callers' use of it. HostPath
 * maps device paths into the folder, and FindWindow yields the number that SendToWindow takes.
 */
#include "platform/rapi/SimulatedHandheld.h"

#include <atomic>

#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"

namespace plat::rapi {
namespace {

std::atomic<SimulatedHandheld*> g_handheld{nullptr};

constexpr MessageId kWarnMessage = 0x0400 + 1;  // WM_USER + 1

}  // namespace

SimulatedHandheld::SimulatedHandheld(std::filesystem::path root, std::uint32_t processorType)
    : root_(std::move(root)), processorType_(processorType) {
  g_handheld.store(this);
}

SimulatedHandheld::~SimulatedHandheld() {
  SimulatedHandheld* self = this;
  // Clears the pointer only while it still names this object; if another handheld was constructed
  // since, that one stays current.
  g_handheld.compare_exchange_strong(self, nullptr);
}

SimulatedHandheld* SimulatedHandheld::Current() { return g_handheld.load(); }

void SimulatedHandheld::SetLink(Link link) {
  std::lock_guard lock(mutex_);
  link_ = link;
}

SimulatedHandheld::Link SimulatedHandheld::link() const {
  std::lock_guard lock(mutex_);
  return link_;
}

std::size_t SimulatedHandheld::AddWindow(std::string className, std::string title, LResult answer) {
  std::lock_guard lock(mutex_);
  windows_.push_back({std::move(className), std::move(title), answer, 0});
  // This number counts from 0, while FindWindow counts from 1 so that 0 can mean no window: the
  // first window is 0 for Received and 1 for SendToWindow.
  return windows_.size() - 1;
}

int SimulatedHandheld::Received(std::size_t window) const {
  std::lock_guard lock(mutex_);
  return window < windows_.size() ? windows_[window].received : 0;
}

std::optional<std::filesystem::path> SimulatedHandheld::HostPath(std::u16string_view devicePath) const {
  if (devicePath.empty() || devicePath.front() != u'\\') return std::nullopt;
  std::filesystem::path host = root_;
  std::u16string name;
  // Adds one finished name to the host path. Empty names are skipped, so "\a\\b" equals "\a\b";
  // "\windows\..\x" is refused at "..", as is a name that holds a host separator.
  const auto flush = [&]() -> bool {
    if (name.empty()) return true;
    const std::string utf8 = WideToAnsi(name, kCodePageUtf8);
    if (utf8 == "." || utf8 == ".." || utf8.find('/') != std::string::npos || utf8.find('\0') != std::string::npos)
      return false;
    host /= utf8;
    name.clear();
    return true;
  };
  for (char16_t c : devicePath.substr(1)) {
    if (c == u'\\') {
      if (!flush()) return std::nullopt;
    } else {
      name.push_back(c);
    }
  }
  if (!flush()) return std::nullopt;
  return host;
}

std::size_t SimulatedHandheld::FindWindow(std::optional<std::string_view> className,
                                          std::optional<std::string_view> title) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    const Window& window = windows_[i];
    if (className && window.className != *className) continue;
    if (title && window.title != *title) continue;
    if (!className && !title) continue;
    return i + 1;
  }
  return 0;
}

LResult SimulatedHandheld::SendToWindow(std::size_t window, MessageId message) {
  std::lock_guard lock(mutex_);
  if (window == 0 || window > windows_.size()) return 0;
  Window& target = windows_[window - 1];
  if (message != kWarnMessage) return 0;
  ++target.received;
  return target.answer;
}

void SimulatedHandheld::NoteInvoked(int family) {
  std::lock_guard lock(mutex_);
  lastInvoked_ = family;
}

std::optional<int> SimulatedHandheld::lastInvokedFamily() const {
  std::lock_guard lock(mutex_);
  return lastInvoked_;
}

}  // namespace plat::rapi
