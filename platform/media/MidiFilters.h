#pragma once
// MIDI files in the media graph: the MIDI file source reads a Standard MIDI
// File (format 0 or 1) into its channel messages, timed by the file's tempo
// map, and pushes them one by one on its "MIDI" pin; the MIDI renderer sends
// each to the sound area's MIDI output (platform/sound/MidiOut.h) when its
// time has come on the graph clock, silences every channel when the graph
// stops or seeks, and sends EC_COMPLETE at the end of the file. On a machine
// without a MIDI device the renderer plays in silence, as the audio renderer
// does without a wave device.
//
// Format 2 files (independent sequences), system exclusive messages and
// meta events other than tempo and end of track are not played.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"
#include "platform/media/MediaInterfaces.h"

namespace plat {

inline constexpr CLSID CLSID_MidiFileSource = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-0000000002A1}");
inline constexpr CLSID CLSID_MidiRenderer = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-0000000002A2}");
inline constexpr GUID kMediaTypeMidi = ParseGuid("{7364696D-0000-0010-8000-00AA00389B71}");

// One channel message of a file at its time from the file's start.
struct MidiFileEvent {
  ReferenceTime at = 0;
  std::uint32_t message = 0;  // status in the lowest byte, as MidiShortMessage packs it
};

struct MidiFileContents {
  std::vector<MidiFileEvent> events;  // in time order (a tie keeps the tracks' order)
  ReferenceTime length = 0;           // up to the last event or end of track
};

// Reads a Standard MIDI File; false for anything else or a file whose
// header is damaged. A track cut short or with a damaged event ends there;
// what came before it is kept.
bool ReadStandardMidiFile(std::span<const std::uint8_t> bytes, MidiFileContents& contents);

HRESULT CreateMidiFileSource(const IID& iid, void** out);
HRESULT CreateMidiRenderer(const IID& iid, void** out);

}  // namespace plat
