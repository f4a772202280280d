#include "platform/messages/WindowTable.h"

#include <unistd.h>

#include <algorithm>
#include <random>

#include "platform/messages/EndpointNames.h"

namespace plat {

namespace {

std::uint32_t RandomBits() {
  std::random_device device;
  return device();
}

}  // namespace

// Ends the calling thread's queue when the thread ends.
struct QueueOwner {
  std::shared_ptr<MessageQueue> queue;
  ~QueueOwner() {
    if (queue) WindowTable::Instance().ThreadEnded(queue);
  }
};

namespace {
thread_local QueueOwner t_queueOwner;
}

WindowTable& WindowTable::Instance() {
  static WindowTable* const table = [] {
    auto* t = new WindowTable;
    t->nextSerial_ = RandomBits();
    return t;
  }();
  return *table;
}

std::uint32_t WindowTable::ProcessTag() {
  // Process ids fit in 22 bits; the other 10 are random, so that a process
  // that later gets the same id does not take over this one's handles.
  static const std::uint32_t tag =
      (static_cast<std::uint32_t>(::getpid()) & 0x3FFFFFu) | ((RandomBits() & 0x3FFu) << 22);
  return tag;
}

std::shared_ptr<MessageQueue> WindowTable::CurrentQueue() {
  auto lock = Waitable::LockKernel();
  return CurrentQueueLocked();
}

std::shared_ptr<MessageQueue> WindowTable::CurrentQueueLocked() {
  if (!t_queueOwner.queue) {
    const ThreadId tid = CurrentThreadId();
    t_queueOwner.queue = std::make_shared<MessageQueue>(tid);
    queues_[tid] = t_queueOwner.queue;
  }
  return t_queueOwner.queue;
}

std::shared_ptr<MessageQueue> WindowTable::QueueOfThreadLocked(ThreadId tid) const {
  const auto it = queues_.find(tid);
  if (it == queues_.end()) return nullptr;
  auto queue = it->second.lock();
  if (!queue || !queue->AliveLocked()) return nullptr;
  return queue;
}

std::shared_ptr<ClassRecord> WindowTable::FindClassLocked(std::string_view name) const {
  const auto it = classes_.find(EndpointNames::FoldCase(name));
  return it == classes_.end() ? nullptr : it->second;
}

bool WindowTable::AddClassLocked(std::shared_ptr<ClassRecord> cls) {
  return classes_.emplace(EndpointNames::FoldCase(cls->name), std::move(cls)).second;
}

void WindowTable::RemoveClassLocked(std::string_view name) { classes_.erase(EndpointNames::FoldCase(name)); }

std::shared_ptr<WindowRecord> WindowTable::FindLocked(WindowHandle hwnd) const {
  if (!IsLocal(hwnd)) return nullptr;
  const auto it = windows_.find(hwnd.value);
  return it == windows_.end() ? nullptr : it->second;
}

void WindowTable::AddLocked(const std::shared_ptr<WindowRecord>& window) {
  // Serials start at a random place and skip 0 and any still in use, so a
  // handle is never given to a second window while the first one lives.
  WindowHandle handle;
  do {
    handle = WindowHandle::Make(ProcessTag(), ++nextSerial_);
  } while (handle.Serial() == 0 || windows_.count(handle.value) != 0);
  window->handle = handle;
  windows_.emplace(handle.value, window);
  creationOrder_.push_back(handle);
  ++window->cls->windows;
  if (const auto parent = FindLocked(window->parent)) parent->children.push_back(handle);
}

void WindowTable::RemoveLocked(const WindowRecord& window) {
  if (windows_.erase(window.handle.value) == 0) return;
  std::erase(creationOrder_, window.handle);
  --window.cls->windows;
  if (const auto parent = FindLocked(window.parent)) std::erase(parent->children, window.handle);
  window.queue->DropWindowLocked(window.handle);
}

std::vector<std::shared_ptr<WindowRecord>> WindowTable::TopLevelLocked() const {
  std::vector<std::shared_ptr<WindowRecord>> out;
  for (const WindowHandle h : creationOrder_) {
    const auto it = windows_.find(h.value);
    if (it != windows_.end() && !it->second->parent) out.push_back(it->second);
  }
  return out;
}

void WindowTable::ThreadEnded(const std::shared_ptr<MessageQueue>& queue) {
  // Declared before the lock, so the records (and the procedures they hold)
  // are destroyed after it is released.
  std::vector<std::shared_ptr<WindowRecord>> owned;
  auto lock = Waitable::LockKernel();
  for (const auto& [value, window] : windows_) {
    if (window->queue == queue) owned.push_back(window);
  }
  for (const auto& window : owned) RemoveLocked(*window);
  queue->CloseLocked();
  const auto it = queues_.find(queue->owner());
  if (it != queues_.end() && it->second.lock() == queue) queues_.erase(it);
}

}  // namespace plat
