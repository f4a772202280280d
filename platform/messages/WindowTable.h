#pragma once
// The windows, window classes and message queues of this process.
//
// One table per process, never destroyed (threads use it while they end).
// Every member whose name ends in "Locked" is called with the kernel lock
// held (Waitable::LockKernel()), which guards the table, the records in it
// and every queue; nothing here runs a window procedure.
//
// Each thread gets its queue the first time it uses a message call; when the
// thread ends, its windows are removed without their procedures being
// called (the thread that would run them is gone), and every message sent to
// them fails. A queue outlives its thread for as long as someone holds it,
// closed.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/messages/MessageQueue.h"
#include "platform/messages/WindowProc.h"
#include "platform/sync/ThreadId.h"

namespace plat {

struct ClassRecord {
  std::string name;  // as registered
  std::shared_ptr<const WindowProc> proc;
  bool findable = false;
  std::size_t windows = 0;
};

struct WindowRecord {
  WindowHandle handle;
  std::shared_ptr<ClassRecord> cls;
  std::shared_ptr<const WindowProc> proc;
  std::string title;
  LParam userData = 0;
  WindowHandle parent;
  std::vector<WindowHandle> children;  // in creation order
  std::shared_ptr<MessageQueue> queue;
  bool destroying = false;
  // Kept for WindowState.h: child id, style bits, place and size in the
  // parent's client coordinates.
  std::uint32_t childId = 0;
  std::uint32_t style = 0;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

class WindowTable {
 public:
  [[nodiscard]] static WindowTable& Instance();

  // The tag of this process in window handles (see WindowHandle.h).
  [[nodiscard]] static std::uint32_t ProcessTag();
  [[nodiscard]] static bool IsLocal(WindowHandle hwnd) { return hwnd && hwnd.ProcessTag() == ProcessTag(); }

  // The calling thread's queue, made on first use. Takes the kernel lock.
  [[nodiscard]] std::shared_ptr<MessageQueue> CurrentQueue();
  // Kernel lock held: the calling thread's queue (made on first use).
  [[nodiscard]] std::shared_ptr<MessageQueue> CurrentQueueLocked();
  [[nodiscard]] std::shared_ptr<MessageQueue> QueueOfThreadLocked(ThreadId tid) const;

  [[nodiscard]] std::shared_ptr<ClassRecord> FindClassLocked(std::string_view name) const;
  // False when a class of that name exists.
  bool AddClassLocked(std::shared_ptr<ClassRecord> cls);
  void RemoveClassLocked(std::string_view name);

  [[nodiscard]] std::shared_ptr<WindowRecord> FindLocked(WindowHandle hwnd) const;
  // Gives the record a fresh handle and files it under its thread.
  void AddLocked(const std::shared_ptr<WindowRecord>& window);
  void RemoveLocked(const WindowRecord& window);
  // Top-level windows, oldest first.
  [[nodiscard]] std::vector<std::shared_ptr<WindowRecord>> TopLevelLocked() const;

 private:
  friend struct QueueOwner;
  WindowTable() = default;
  void ThreadEnded(const std::shared_ptr<MessageQueue>& queue);

  std::unordered_map<std::uint64_t, std::shared_ptr<WindowRecord>> windows_;
  std::vector<WindowHandle> creationOrder_;
  std::map<std::string, std::shared_ptr<ClassRecord>> classes_;  // by folded name
  std::unordered_map<ThreadId, std::weak_ptr<MessageQueue>> queues_;
  std::uint32_t nextSerial_ = 0;
};

}  // namespace plat
