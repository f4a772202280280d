#include "platform/sound/MidiOut.h"

#include "platform/sound/AlsaMidi.h"

#include <mutex>
#include <set>
#include <utility>

namespace plat {

struct MidiOutObject {
  std::unique_ptr<MidiOutDevice> device;
};

namespace {

// The machine's provider without ALSA: there is no MIDI driver to open.
class NoMidiDeviceProvider final : public MidiOutProvider {
 public:
  MidiResult Open(std::uint32_t, std::unique_ptr<MidiOutDevice>& device) override {
    device.reset();
    return kMidiNoDriver;
  }
};

// One lock for the provider, the table of live handles and every call on a
// device: a handle is checked and used under it, so a close on one thread
// can never free a device another thread is sending to.
struct MidiOutState {
  std::mutex lock;
  std::shared_ptr<MidiOutProvider> provider;
  std::set<MidiOutObject*> live;
};

MidiOutState& MidiState() {
  static MidiOutState* state = new MidiOutState;  // outlives every static that might still close a handle
  return *state;
}

MidiOutDevice* LiveMidiDevice(MidiOutState& state, MidiOutHandle handle) {
  if (handle == nullptr || state.live.count(handle) == 0) return nullptr;
  return handle->device.get();
}

}  // namespace

std::shared_ptr<MidiOutProvider> SetMidiOutProvider(std::shared_ptr<MidiOutProvider> provider) {
  MidiOutState& state = MidiState();
  std::lock_guard guard(state.lock);
  return std::exchange(state.provider, std::move(provider));
}

MidiResult MidiOutOpen(MidiOutHandle* out, std::uint32_t deviceId) {
  if (out == nullptr) return kMidiInvalidParameter;
  *out = nullptr;
  MidiOutState& state = MidiState();
  std::lock_guard guard(state.lock);
  if (state.provider == nullptr) state.provider = MakeAlsaMidiProvider();
  if (state.provider == nullptr) state.provider = std::make_shared<NoMidiDeviceProvider>();
  std::unique_ptr<MidiOutDevice> device;
  const MidiResult result = state.provider->Open(deviceId, device);
  if (result != kMidiOk) return result;
  if (device == nullptr) return kMidiError;
  auto object = std::make_unique<MidiOutObject>();
  object->device = std::move(device);
  *out = object.get();
  state.live.insert(object.release());
  return kMidiOk;
}

MidiResult MidiOutShortMessage(MidiOutHandle handle, std::uint32_t message) {
  MidiOutState& state = MidiState();
  std::lock_guard guard(state.lock);
  MidiOutDevice* device = LiveMidiDevice(state, handle);
  return device == nullptr ? kMidiInvalidHandle : device->ShortMessage(message);
}

MidiResult MidiOutReset(MidiOutHandle handle) {
  MidiOutState& state = MidiState();
  std::lock_guard guard(state.lock);
  MidiOutDevice* device = LiveMidiDevice(state, handle);
  return device == nullptr ? kMidiInvalidHandle : device->Reset();
}

MidiResult MidiOutClose(MidiOutHandle handle) {
  MidiOutState& state = MidiState();
  std::lock_guard guard(state.lock);
  MidiOutDevice* device = LiveMidiDevice(state, handle);
  if (device == nullptr) return kMidiInvalidHandle;
  const MidiResult result = device->Close();
  if (result != kMidiOk) return result;
  state.live.erase(handle);
  delete handle;
  return kMidiOk;
}

}  // namespace plat
