/*
 * Sends packed MIDI short messages to another ALSA sequencer client. The provider's Open finds a
 * destination, connects a new port to it and creates a byte encoder, then hands all three to a
 * device that owns the client and encoder until Close or destruction. Each message runs through
 * that one encoder without a lock here, so calls on a device must not overlap; MidiOut.cpp makes
 * them under its own lock. In a build without ALSA the factory returns null, and MidiOutOpen falls
 * back to a provider that reports no driver.
 */
#include "platform/sound/AlsaMidi.h"

#ifdef NUV_HAVE_ALSA
#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/sound/AlsaErrors.h"
#endif

namespace plat {

#ifdef NUV_HAVE_ALSA
namespace {

// Takes ALSA's negative codes, so -EBUSY gives kMidiAllocated. Call it after a failure only: zero
// would come out as kMidiError.
MidiResult AlsaMidiResult(int error) {
  switch (-error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return kMidiNoDriver;
    case EBUSY: return kMidiAllocated;
    case ENOMEM: return kMidiNoMemory;
    default: return kMidiError;
  }
}

struct AlsaPortAddress {
  int client;
  int port;
};

// "client:port" of NUV_MIDI_PORT, when set and well formed.
std::optional<AlsaPortAddress> AlsaPortFromEnvironment() {
  const char* value = std::getenv("NUV_MIDI_PORT");
  if (value == nullptr) return std::nullopt;
  char* end = nullptr;
  const long client = std::strtol(value, &end, 10);
  if (end == value || *end != ':') return std::nullopt;
  const char* portText = end + 1;
  const long port = std::strtol(portText, &end, 10);
  // "128:0" passes; "128" and "128:0x" do not. The range is checked before narrowing to int, which
  // also refuses the extreme values strtol returns on overflow.
  if (end == portText || *end != '\0' || client < 0 || client > 255 || port < 0 || port > 255) return std::nullopt;
  return AlsaPortAddress{static_cast<int>(client), static_cast<int>(port)};
}

// The first synthesizer of another client, else the first other port that
// takes MIDI events ("Midi Through" only repeats what it is given).
std::optional<AlsaPortAddress> FindAlsaDestination(snd_seq_t* seq) {
  const int self = snd_seq_client_id(seq);
  std::optional<AlsaPortAddress> synth;
  std::optional<AlsaPortAddress> other;
  snd_seq_client_info_t* client = nullptr;
  snd_seq_port_info_t* port = nullptr;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  // The queries return the next id after the one stored, so -1 starts at the first; the port query
  // restarts the same way for each client.
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(seq, client) >= 0) {
    const int id = snd_seq_client_info_get_client(client);
    if (id == self || id == SND_SEQ_CLIENT_SYSTEM) continue;
    const char* name = snd_seq_client_info_get_name(client);
    if (name != nullptr && std::strcmp(name, "Midi Through") == 0) continue;
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq, port) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(port);
      const unsigned needed = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
      // Open connects by subscription, so a port must allow subscribing as well as writing.
      if ((caps & needed) != needed) continue;
      const unsigned type = snd_seq_port_info_get_type(port);
      const AlsaPortAddress address{id, snd_seq_port_info_get_port(port)};
      // Keeps the first match but goes on looking, because a synthesizer found later still beats
      // an earlier generic port.
      if ((type & (SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_SYNTHESIZER)) != 0 && !synth) synth = address;
      if ((type & SND_SEQ_PORT_TYPE_MIDI_GENERIC) != 0 && !other) other = address;
    }
  }
  return synth ? synth : other;
}

class AlsaMidiDevice final : public MidiOutDevice {
 public:
  AlsaMidiDevice(snd_seq_t* seq, int port, snd_midi_event_t* encoder) : seq_(seq), port_(port), encoder_(encoder) {}
  ~AlsaMidiDevice() override { Release(); }

  // The status is in the low byte, the data bytes above it: 0x7F3C90 sends 90 3C 7F, a note on for
  // note 60 at velocity 127. Data bytes and system messages are refused as status.
  MidiResult ShortMessage(std::uint32_t message) override {
    const auto status = static_cast<unsigned char>(message & 0xFF);
    if (status < 0x80 || status >= 0xF0) return kMidiInvalidParameter;
    const unsigned char bytes[3] = {status, static_cast<unsigned char>((message >> 8) & 0x7F),
                                    static_cast<unsigned char>((message >> 16) & 0x7F)};
    const long count = (status & 0xE0) == 0xC0 ? 2 : 3;  // program change and channel pressure carry one byte
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    // Drops whatever an earlier incomplete message left behind, so it cannot mix with this one.
    snd_midi_event_reset_encode(encoder_);
    if (snd_midi_event_encode(encoder_, bytes, count, &event) != count || event.type == SND_SEQ_EVENT_NONE) {
      return kMidiError;
    }
    snd_seq_ev_set_source(&event, port_);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    return snd_seq_event_output_direct(seq_, &event) < 0 ? kMidiError : kMidiOk;
  }

  MidiResult Reset() override {
    MidiResult result = kMidiOk;
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
      // All sound off, then all notes off.
      for (const std::uint8_t control : {120, 123}) {
        // A failed message is remembered but does not stop the loop, so the remaining channels are
        // still silenced.
        if (ShortMessage(MidiShortMessage(0xB0 | channel, control, 0)) != kMidiOk) result = kMidiError;
      }
    }
    return result;
  }

  MidiResult Close() override {
    const int error = Release();
    return error < 0 ? kMidiError : kMidiOk;
  }

 private:
  // Clears both pointers, so the destructor does nothing more after a Close.
  int Release() {
    int error = 0;
    if (encoder_ != nullptr) snd_midi_event_free(encoder_);
    encoder_ = nullptr;
    if (seq_ != nullptr) error = snd_seq_close(seq_);
    seq_ = nullptr;
    return error;
  }

  snd_seq_t* seq_;
  int port_;
  snd_midi_event_t* encoder_;
};

class AlsaMidiProvider final : public MidiOutProvider {
 public:
  MidiResult Open(std::uint32_t, std::unique_ptr<MidiOutDevice>& device) override {
    device.reset();
    SilenceAlsaLibraryErrors();
    snd_seq_t* seq = nullptr;
    int error = snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0);
    if (error < 0) return AlsaMidiResult(error);
    (void)snd_seq_set_client_name(seq, "Dravinsel");
    const int port = snd_seq_create_simple_port(seq, "MIDI out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    // A well-formed NUV_MIDI_PORT wins without a check that the port exists; a wrong one fails at
    // the connection below.
    const auto destination = port < 0 ? std::nullopt : [&] {
      const auto chosen = AlsaPortFromEnvironment();
      return chosen ? chosen : FindAlsaDestination(seq);
    }();
    snd_midi_event_t* encoder = nullptr;
    if (port < 0 || !destination) {
      error = port < 0 ? port : -ENODEV;
    } else if ((error = snd_seq_connect_to(seq, port, destination->client, destination->port)) >= 0) {
      error = snd_midi_event_new(16, &encoder);
    }
    // Every failure after opening ends here, where the client is closed. No encoder exists at this
    // point, as creating it is the last step that can set error.
    if (error < 0) {
      snd_seq_close(seq);
      return AlsaMidiResult(error == -EPERM || error == -EINVAL ? -ENODEV : error);
    }
    snd_midi_event_no_status(encoder, 1);
    device = std::make_unique<AlsaMidiDevice>(seq, port, encoder);
    return kMidiOk;
  }
};

}  // namespace

std::shared_ptr<MidiOutProvider> MakeAlsaMidiProvider() { return std::make_shared<AlsaMidiProvider>(); }
#else
std::shared_ptr<MidiOutProvider> MakeAlsaMidiProvider() { return nullptr; }
#endif

}  // namespace plat
