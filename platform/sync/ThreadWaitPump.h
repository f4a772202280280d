#pragma once
// The calling thread's pump for long waits: what a thread with windows runs
// now and then while it waits for another program or a device, so that its
// windows keep painting and answering.
//
//   plat::SetThreadWaitPump([] { plat::ui::PumpWaitingMessages(); });   // the UI thread, once
//   ...
//   while (!done) { WaitAny(objects, 15); (void)plat::RunThreadWaitPump(); }
//
// The pump handles what is waiting now and returns; it must not wait itself.
// A thread without one (a worker, a test without windows) runs nothing.
// Threads: each thread has its own pump; set it on the thread it is for.
#include <functional>

namespace plat {

void SetThreadWaitPump(std::function<void()> pump);
// Runs the calling thread's pump; false when it has none.
bool RunThreadWaitPump();
[[nodiscard]] bool HasThreadWaitPump();

// The lighter pump for waits in the middle of an exchange that must not be
// entered again (a read of a phone's answer): the windows repaint and their
// timers run, but neither the user's input nor the thread's queued messages
// are taken, so no command can start on the port that is waiting. What
// came meanwhile is handled when the thread's own loop or full pump runs.
void SetThreadPaintPump(std::function<void()> pump);
bool RunThreadPaintPump();
[[nodiscard]] bool HasThreadPaintPump();

}  // namespace plat
