/*
 * Lets reads from a mapped file survive the file being cut short. Register puts an address range
 * in a fixed table and installs a SIGBUS handler on first use; the handler replaces a faulting
 * page inside such a range with zeros and marks the slot. The reader then asks Damaged, and must
 * do so before Unregister, which clears the mark. The table consists of atomics because a signal
 * handler cannot wait for a lock.
 */
#include "kvshx/media/codec/MapTruncationGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace kvshx {
namespace {

// The range is half-open, and a begin of 0 hides the slot from the handler even while it is in
// use.
struct GuardSlot {
  std::atomic<bool> used{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> damaged{false};
};

GuardSlot g_guardSlots[MapTruncationGuard::kMaxGuarded];
struct sigaction g_previousBusAction;
std::uintptr_t g_pageSize = 4096;
std::once_flag g_installOnce;

void PassOnBusError(int sig, siginfo_t* info, void* context) {
  const struct sigaction& previous = g_previousBusAction;
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(sig, info, context);
    return;
  }
  // An ignored signal also ends in the default action, since returning to the fault would only
  // repeat it.
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
    previous.sa_handler(sig);
    return;
  }
  // Nobody else wanted it: the default action, which the faulting
  // instruction meets again as soon as this handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGBUS, &fallback, nullptr);
}

void OnBusError(int sig, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (GuardSlot& slot : g_guardSlots) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= end) continue;
    // Rounds down to the page start: with 4 096-byte pages, 0x7012345 becomes 0x7012000. After the
    // return the interrupted read runs again and finds zeros.
    void* page = reinterpret_cast<void*>(address & ~(g_pageSize - 1));
    // mmap is a plain system call: safe here although POSIX does not list it.
    if (mmap(page, g_pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      slot.damaged.store(true, std::memory_order_release);
      return;
    }
    break;
  }
  PassOnBusError(sig, info, context);
}

void InstallBusHandler() {
  const long pageSize = sysconf(_SC_PAGESIZE);
  // Set before sigaction, because the handler relies on it.
  if (pageSize > 0) g_pageSize = static_cast<std::uintptr_t>(pageSize);
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &g_previousBusAction);
}

}  // namespace

// Gives -1 for an empty range or a full table; that range is then not guarded.
int MapTruncationGuard::Register(const void* begin, std::size_t length) noexcept {
  if (begin == nullptr || length == 0) return -1;
  std::call_once(g_installOnce, InstallBusHandler);
  for (int i = 0; i < kMaxGuarded; ++i) {
    GuardSlot& slot = g_guardSlots[i];
    bool expected = false;
    if (!slot.used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    slot.damaged.store(false, std::memory_order_relaxed);
    slot.end.store(first + length, std::memory_order_release);
    // Stored last: it makes the slot visible to the handler, with the end already in place.
    slot.begin.store(first, std::memory_order_release);
    return i;
  }
  return -1;
}

void MapTruncationGuard::Unregister(int slot) noexcept {
  if (slot < 0 || slot >= kMaxGuarded) return;
  GuardSlot& s = g_guardSlots[slot];
  s.begin.store(0, std::memory_order_release);
  s.end.store(0, std::memory_order_release);
  s.damaged.store(false, std::memory_order_relaxed);
  // Released last, so a new Register cannot claim a slot still being cleared.
  s.used.store(false, std::memory_order_release);
}

// Accepts the -1 of a failed Register and gives false for it.
bool MapTruncationGuard::Damaged(int slot) noexcept {
  if (slot < 0 || slot >= kMaxGuarded) return false;
  return g_guardSlots[slot].damaged.load(std::memory_order_acquire);
}

}  // namespace kvshx
