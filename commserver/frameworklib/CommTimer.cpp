#include "commserver/frameworklib/CommTimer.h"

#include <optional>

#include "commserver/frameworklib/Log.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"

namespace System {

namespace {

constexpr std::uint32_t kTickPeriodMs = 100;
constexpr const char* kTimerClass = "kvfrmkl.CommTimer";

// The timer's window: the class is registered once per process.
bool EnsureTimerClass() {
  static const bool registered = [] {
    plat::WindowClass cls;
    cls.name = kTimerClass;
    cls.proc = [](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam wParam,
                  plat::LParam lParam) -> plat::LResult {
      if (message == plat::WM_TIMER) {
        Diagnostics::FLog::Put(3, 1, "TIMER", "-", "tick");
        return 0;
      }
      return plat::DefWindowProc(hwnd, message, wParam, lParam);
    };
    return plat::RegisterClass(cls) || plat::LastError() == plat::err::ClassAlreadyExists;
  }();
  return registered;
}

// Takes and dispatches one waiting message. A quit request is kept aside
// (in `quit`) and put back when the delay ends: left in the queue it would
// wake every later wait at once.
void DispatchOne(std::optional<int>& quit) {
  plat::Message msg;
  if (!plat::PeekMessage(msg, {}, 0, 0, plat::PM_REMOVE)) return;
  if (msg.message == plat::WM_QUIT) {
    quit = static_cast<int>(msg.wParam);
    return;
  }
  plat::DispatchMessage(msg);
}

}  // namespace

void CCommTimer::myDelay(std::uint32_t ms, int pump) {
  if (ms == 0) return;
  const std::uint64_t start = plat::TickCount64();
  std::optional<int> quit;
  for (;;) {
    const std::uint64_t elapsed = plat::TickCount64() - start;
    if (elapsed >= ms) break;
    const auto left = static_cast<std::uint32_t>(ms - elapsed);
    if (!pump) {
      plat::Sleep(left);
      continue;
    }
    const plat::WaitResult r = plat::MsgWaitForMultipleObjects({}, left);
    if (r == plat::kWaitObject0) {
      DispatchOne(quit);
    } else if (r == plat::kWaitFailed) {
      plat::Sleep(left);
    }
  }
  if (quit) plat::PostQuitMessage(*quit);
}

CCommTimer::CCommTimer() {
  if (!EnsureTimerClass()) return;
  const plat::WindowHandle hwnd = plat::CreateWindow(kTimerClass);
  if (!hwnd) return;
  m_Window = hwnd.value;
  m_TimerId = plat::SetTimer(hwnd, 1, kTickPeriodMs);
}

CCommTimer::~CCommTimer() {
  if (m_Window == 0) return;
  const plat::WindowHandle hwnd(m_Window);
  if (m_TimerId != 0) (void)plat::KillTimer(hwnd, m_TimerId);
  // Only the creating thread may destroy the window; from another thread it
  // is asked to close itself.
  if (!plat::DestroyWindow(hwnd)) (void)plat::PostMessage(hwnd, plat::WM_CLOSE, 0, 0);
}

void CCommTimer::Change(std::uint32_t period, int timeOut) {
  m_Period = period;
  m_bTimeOut = timeOut;
}

}  // namespace System
