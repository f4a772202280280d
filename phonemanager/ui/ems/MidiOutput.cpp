/*
 * Opens the default MIDI output and closes it again with a bounded number of retries, so a busy
 * device can delay the program's end but not block it.
 */
#include "phonemanager/ui/ems/MidiOutput.h"

#include <string>

#include "connect/app/tracelog/LogClient.h"
#include "platform/clock/Clock.h"
#include "platform/ui/MessageBox.h"

namespace dravinsel {

plat::MidiOutHandle OpenMidiOut(plat::ui::Window* owner) {
  plat::MidiOutHandle handle = nullptr;
  const plat::MidiResult result = plat::MidiOutOpen(&handle, plat::kMidiMapper);
  if (result == plat::kMidiOk) return handle;
  const char* why = nullptr;
  if (result == plat::kMidiAllocated) why = "The MIDI sequencer is reserved for another application.";
  if (result == plat::kMidiNoMemory) why = "Memory problem. The system cannot open the MIDI component.";
  // Only the two failures named above set why; any other result skips the box and falls through to
  // the null handle.
  if (why != nullptr) {
    (void)plat::ui::MessageBox(owner, std::string(why) + "Sounds will not be played.", {}, plat::ui::MB_OK);
  }
  return nullptr;
}

bool CloseMidiOut(plat::MidiOutHandle handle, nuvgprs::CLogClient* log) {
  if (handle == nullptr) return true;
  (void)plat::MidiOutReset(handle);
  plat::MidiResult result = plat::kMidiOk;
  for (int attempt = 0; attempt < kMidiCloseTries; ++attempt) {
    // The wait comes before each retry, not before the first try, so ten refusals cost nine waits,
    // 450 ms in all, on the calling thread.
    if (attempt > 0) plat::Sleep(kMidiCloseRetryMs);
    result = plat::MidiOutClose(handle);
    if (result == plat::kMidiOk) return true;
  }
  nuvgprs::LogTrace(log, 'E', 0, "An error occurs during EMS process : %s",
                    "CloseMidiOut : the MIDI output refused to close (error " + std::to_string(result) + ")");
  return false;
}

}  // namespace dravinsel
