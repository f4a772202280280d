/*
 * Opens the system's mixer devices, remembers the identifiers of their speaker mute and volume
 * controls, and reads or writes control values through them. Init fills a packed table of records,
 * and the operations that take a mixer index turn it into a record through Record, so that one
 * check guards them. The master setters and getters use the identifiers stored during Init, while
 * the range and line queries ask the mixer afresh. The recording operations first find the wave-in
 * destination, then work on its sources or its list control. Failed platform calls are traced and
 * reported as 0, false or -1.
 */
#include "kvshx/media/player/ZrqMixer.h"

#include <algorithm>
#include <string>

#include "platform/core/SystemVersion.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

constexpr std::uint32_t kMixerErrorText = 11008;  // "Error Method %s / Function %s (%d)"
constexpr std::uint32_t kMixerFoundText = 11009;  // "Mixer "%s" found, %d connected destination line(s)"

// Folds only the letters A to Z, so "MIC" equals "mic" but accented letters must match exactly.
// The length test first lets the loop index both views with one counter.
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Decided by equality with two exact version records, not by an ordering, so other versions take
// the wide path.
bool IsNarrowPlatform() {
  const plat::SystemVersion version = plat::SystemVersion::Current();
  return version == plat::SystemVersion::Windows98() || version == plat::SystemVersion::WindowsMe();
}

}  // namespace

// The window, mode flag and trace channel must be set before Init runs, because Init reads all
// three. Init is virtual, but a call from a constructor reaches this class's version, not an
// override in a derived class.
CZrqMixer::CZrqMixer(plat::WindowHandle notificationWindow, nuvgprs::CLogClient* trace)
    : m_hNotifyWindow(notificationWindow), m_bNarrow(IsNarrowPlatform()), m_pTrace(trace) {
  Init();
}

CZrqMixer::~CZrqMixer() { DeleteMixers(); }

// Takes the function before the method, while the text prints the method first, so the two are
// swapped when passed on.
void CZrqMixer::TraceFailure(const char* function, const char* method, plat::MMRESULT result) const {
  nuvgprs::LogTraceRes(m_pTrace, 'E', 2, kMixerErrorText, method, function, std::int32_t(result));
}

// The -1 is resolved before the range test, so a current index that was set out of range is caught
// here too. The opened count matters as well as the device count: with 3 devices of which 2
// opened, index 2 gives null. The pointer refers into the table and dies with the next
// DeleteMixers or Init.
CZrqMixer::MixerRecord* CZrqMixer::Record(int mixer) {
  const int index = mixer == -1 ? m_nCurrentMixer : mixer;
  if (index < 0 || index >= m_nDeviceCount || index >= m_nOpened || !m_pMixers) return nullptr;
  return &m_pMixers[index];
}

// Can be repeated: a second call finds an opened count of 0 and does nothing. The device count is
// left alone, yet Record gives null afterwards because no index is below an opened count of 0.
void CZrqMixer::DeleteMixers() {
  for (int i = 0; i < m_nOpened; ++i) {
    if (m_pMixers[i].hMixer == 0) continue;
    // A failed close is only traced; the record is still cleared and the remaining mixers are
    // still closed.
    if (const plat::MMRESULT r = plat::mixerClose(m_pMixers[i].hMixer); r != plat::MMSYSERR_NOERROR)
      TraceFailure("mixerClose", "CZrqMixer::DeleteMixers", r);
    m_pMixers[i] = MixerRecord{};
  }
  m_nOpened = 0;
  m_pMixers.reset();
}

// Starts by closing what is open, so it can be called again to rebuild the table, which
// invalidates earlier indexes and control identifiers.
bool CZrqMixer::Init() {
  DeleteMixers();
  m_nDeviceCount = int(plat::mixerGetNumDevs());
  // Sized for the case where every device opens; devices that fail leave unused records at the
  // end, beyond the opened count.
  m_pMixers = std::make_unique<MixerRecord[]>(std::size_t(std::max(m_nDeviceCount, 0)));
  for (int device = 0; device < m_nDeviceCount; ++device) {
    MixerRecord record{};
    // Value initialization leaves zeros, and 0 would pass as a control identifier. The rest of the
    // class tests for -1 as "no such control".
    std::fill(std::begin(record.controls), std::end(record.controls), -1);
    plat::MMRESULT r = plat::mixerOpen(&record.hMixer, std::uint32_t(device), m_hNotifyWindow);
    // A device that fails is skipped without using up a slot, so record indexes can differ from
    // device numbers: if device 0 fails and device 1 opens, device 1 becomes record 0.
    if (r != plat::MMSYSERR_NOERROR) {
      TraceFailure("mixerOpen", "CZrqMixer::Init", r);
      continue;
    }
    if (m_bNarrow) {
      // The narrow capabilities are converted into the same wide structure, so later code such as
      // FindMixerByName needs no second path.
      plat::MixerCapsA narrow;
      r = plat::mixerGetDevCapsA(record.hMixer, narrow);
      if (r == plat::MMSYSERR_NOERROR)
        record.caps = plat::MixerCaps{narrow.wMid, narrow.wPid, narrow.vDriverVersion, plat::Utf8ToWide(narrow.szPname),
                                      narrow.fdwSupport, narrow.cDestinations};
    } else {
      r = plat::mixerGetDevCaps(record.hMixer, record.caps);
    }
    // The handle is not in the table yet, so DeleteMixers would not find it; it has to be closed
    // here before going on.
    if (r != plat::MMSYSERR_NOERROR) {
      TraceFailure("mixerGetDevCaps", "CZrqMixer::Init", r);
      (void)plat::mixerClose(record.hMixer);
      continue;
    }
    nuvgprs::LogTraceRes(m_pTrace, 'T', 1, kMixerFoundText, plat::WideToUtf8(record.caps.szPname),
                         std::int32_t(record.caps.cDestinations));
    // From here the table owns the handle, and DeleteMixers closes it.
    m_pMixers[m_nOpened] = record;
    // The count must grow before the two searches, since they go through Record, which rejects an
    // index not below the opened count. A mixer lacking either control stays in the table with -1
    // in that slot.
    const int index = m_nOpened++;
    FindMasterMuteControl(index);
    FindMasterVolumeControl(index);
  }
  // Depends on the number of devices reported, not opened. If devices exist but none opens, the
  // result is true and Record still gives null for index 0.
  if (m_nDeviceCount != 0) m_nCurrentMixer = 0;
  return m_nDeviceCount != 0;
}

// Accepts -1 as an identifier and gives 0 for it, which lets the master getters pass on the result
// of GetControlId unchecked. The output is written only on success.
int CZrqMixer::GetValue(std::int32_t controlId, std::int32_t* value, int mixer) {
  MixerRecord* record = Record(mixer);
  if (record == nullptr || record->hMixer == 0 || controlId == -1 || value == nullptr) return 0;
  std::vector<std::int32_t> values;
  // One channel and no items asks for a single value for the control.
  const plat::MMRESULT r = plat::mixerGetControlDetails(record->hMixer, std::uint32_t(controlId), 1, 0, values);
  if (r != plat::MMSYSERR_NOERROR || values.empty()) {
    TraceFailure("mixerGetControlDetails", "CZrqMixer::GetValue", r);
    return 0;
  }
  *value = values[0];
  return 1;
}

int CZrqMixer::SetValue(std::int32_t controlId, std::int32_t value, int mixer) {
  MixerRecord* record = Record(mixer);
  if (record == nullptr || record->hMixer == 0 || controlId == -1) return 0;
  const plat::MMRESULT r = plat::mixerSetControlDetails(record->hMixer, std::uint32_t(controlId), 1, 0, {value});
  if (r != plat::MMSYSERR_NOERROR) {
    TraceFailure("mixerSetControlDetails", "CZrqMixer::SetValue", r);
    return 0;
  }
  return 1;
}

// Reads the stored slot without calling the mixer. A bad index, a number outside 0 to 63 and a
// control that was not found all give -1.
std::int32_t CZrqMixer::GetControlId(int number, int mixer) {
  MixerRecord* record = Record(mixer);
  if (record == nullptr || number < 0 || number >= kControlSlots) return -1;
  return record->controls[number];
}

int CZrqMixer::SetMasterMute(std::int32_t value, int mixer) {
  const std::int32_t id = GetControlId(kMasterMute, mixer);
  return id == -1 ? 0 : SetValue(id, value, mixer);
}
int CZrqMixer::SetMasterVolume(std::int32_t value, int mixer) {
  const std::int32_t id = GetControlId(kMasterVolume, mixer);
  return id == -1 ? 0 : SetValue(id, value, mixer);
}
int CZrqMixer::GetMasterMute(std::int32_t* value, int mixer) {
  return GetValue(GetControlId(kMasterMute, mixer), value, mixer);
}
int CZrqMixer::GetMasterVolume(std::int32_t* value, int mixer) {
  return GetValue(GetControlId(kMasterVolume, mixer), value, mixer);
}
std::int32_t CZrqMixer::GetMasterMuteControlId(int mixer) { return GetControlId(kMasterMute, mixer); }
std::int32_t CZrqMixer::GetMasterVolumeControlId(int mixer) { return GetControlId(kMasterVolume, mixer); }

// Queries the mixer on each call, because the record stores the identifier but not the bounds. A
// failure also gives 0, so it can't be told apart from a real minimum of 0.
std::int32_t CZrqMixer::GetMasterVolumeMin(int mixer) {
  plat::MixerControl control;
  if (!GetMasterOutControl(mixer, plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, plat::MIXERCONTROL_CONTROLTYPE_VOLUME,
                           &control))
    return 0;
  return control.lMinimum;
}

std::int32_t CZrqMixer::GetMasterVolumeMax(int mixer) {
  plat::MixerControl control;
  if (!GetMasterOutControl(mixer, plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, plat::MIXERCONTROL_CONTROLTYPE_VOLUME,
                           &control))
    return 0;
  return control.lMaximum;
}

// Stores the identifier that SetMasterMute and GetMasterMute use later. On failure the slot keeps
// its previous content, which is -1 during Init.
int CZrqMixer::FindMasterMuteControl(int mixer) {
  MixerRecord* record = Record(mixer);
  plat::MixerControl control;
  if (record == nullptr || !GetMasterOutControl(mixer, plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
                                                plat::MIXERCONTROL_CONTROLTYPE_MUTE, &control))
    return 0;
  record->controls[kMasterMute] = std::int32_t(control.dwControlID);
  return 1;
}

int CZrqMixer::FindMasterVolumeControl(int mixer) {
  MixerRecord* record = Record(mixer);
  plat::MixerControl control;
  if (record == nullptr || !GetMasterOutControl(mixer, plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
                                                plat::MIXERCONTROL_CONTROLTYPE_VOLUME, &control))
    return 0;
  record->controls[kMasterVolume] = std::int32_t(control.dwControlID);
  return 1;
}

// Two steps: the component type selects a line, then that line's identifier selects its controls
// of the wanted type. The first control is taken if there are several.
int CZrqMixer::GetMasterOutControl(int mixer, std::uint32_t componentType, std::uint32_t controlType,
                                   plat::MixerControl* control) {
  MixerRecord* record = Record(mixer);
  if (record == nullptr || record->hMixer == 0 || control == nullptr) return 0;
  plat::MixerLine line;
  line.dwComponentType = componentType;
  plat::MMRESULT r = plat::mixerGetLineInfo(record->hMixer, line, plat::MixerLineQuery::ComponentType);
  if (r != plat::MMSYSERR_NOERROR) {
    TraceFailure("mixerGetLineInfo", "CZrqMixer::GetMasterOutControl", r);
    return 0;
  }
  std::vector<plat::MixerControl> controls;
  r = plat::mixerGetLineControls(record->hMixer, line.dwLineID, controlType, controls);
  if (r != plat::MMSYSERR_NOERROR || controls.empty()) {
    TraceFailure("mixerGetLineControls", "CZrqMixer::GetMasterOutControl", r);
    return 0;
  }
  *control = controls.front();
  return 1;
}

// Walks destinations, then the sources of the first destination of the wanted type, and hands the
// first matching source to the overload that takes a line. Later destinations or sources of the
// same types are not tried, even if that source lacks the control. No match gives 0 without a
// trace.
int CZrqMixer::GetControl(int mixer, std::uint32_t destinationType, std::uint32_t sourceType, std::uint32_t controlType,
                          plat::MixerControl* control) {
  MixerRecord* record = Record(mixer);
  if (record == nullptr || record->hMixer == 0 || control == nullptr) return 0;
  for (std::uint32_t d = 0; d < record->caps.cDestinations; ++d) {
    plat::MixerLine destination;
    destination.dwDestination = d;
    plat::MMRESULT r = plat::mixerGetLineInfo(record->hMixer, destination, plat::MixerLineQuery::Destination);
    if (r != plat::MMSYSERR_NOERROR) {
      TraceFailure("mixerGetLineInfo", "CZrqMixer::GetControl", r);
      return 0;
    }
    if (destination.dwComponentType != destinationType) continue;
    for (std::uint32_t s = 0; s < destination.cConnections; ++s) {
      plat::MixerLine source;
      source.dwDestination = d;
      source.dwSource = s;
      r = plat::mixerGetLineInfo(record->hMixer, source, plat::MixerLineQuery::Source);
      if (r != plat::MMSYSERR_NOERROR) {
        TraceFailure("mixerGetLineInfo", "CZrqMixer::GetControl", r);
        return 0;
      }
      if (source.dwComponentType == sourceType) return GetControl(mixer, source, controlType, control);
    }
    return 0;
  }
  return 0;
}

// Uses only the identifier of the line, so callers such as GetLineMeter may pass a line with
// nothing else filled in.
int CZrqMixer::GetControl(int mixer, const plat::MixerLine& line, std::uint32_t controlType,
                          plat::MixerControl* control) {
  MixerRecord* record = Record(mixer);
  if (record == nullptr || record->hMixer == 0 || control == nullptr) return 0;
  std::vector<plat::MixerControl> controls;
  const plat::MMRESULT r = plat::mixerGetLineControls(record->hMixer, line.dwLineID, controlType, controls);
  if (r != plat::MMSYSERR_NOERROR || controls.empty()) {
    TraceFailure("mixerGetLineControls", "CZrqMixer::GetControl", r);
    return 0;
  }
  *control = controls.front();
  return 1;
}

// The bounds are optional and are written only when the control is found; on -1 they keep the
// caller's values.
std::int32_t CZrqMixer::GetLineMeter(std::uint32_t lineId, std::int32_t* minimum, std::int32_t* maximum, int mixer) {
  plat::MixerLine line;
  line.dwLineID = lineId;
  plat::MixerControl control;
  if (!GetControl(mixer, line, plat::MIXERCONTROL_CONTROLTYPE_SIGNEDMETER, &control)) return -1;
  if (minimum) *minimum = control.lMinimum;
  if (maximum) *maximum = control.lMaximum;
  return std::int32_t(control.dwControlID);
}

std::int32_t CZrqMixer::GetLineVolume(std::uint32_t lineId, std::int32_t* minimum, std::int32_t* maximum, int mixer) {
  plat::MixerLine line;
  line.dwLineID = lineId;
  plat::MixerControl control;
  if (!GetControl(mixer, line, plat::MIXERCONTROL_CONTROLTYPE_VOLUME, &control)) return -1;
  if (minimum) *minimum = control.lMinimum;
  if (maximum) *maximum = control.lMaximum;
  return std::int32_t(control.dwControlID);
}

std::int32_t CZrqMixer::GetLineMux(std::uint32_t lineId, int mixer) {
  plat::MixerLine line;
  line.dwLineID = lineId;
  plat::MixerControl control;
  if (!GetControl(mixer, line, plat::MIXERCONTROL_CONTROLTYPE_MUX, &control)) return -1;
  return std::int32_t(control.dwControlID);
}

int CZrqMixer::FindMixerByName(std::u16string_view name) {
  for (int i = 0; i < m_nOpened; ++i)
    if (SameNameIgnoringCase(m_pMixers[i].caps.szPname, name)) return i;
  return -1;
}

// Recognizes the destination by its target type rather than its component type. A failed query
// ends the search and is traced under the caller's method name; finding none gives false silently.
bool CZrqMixer::FindWaveInDestination(MixerRecord& record, plat::MixerLine& line, const char* method) {
  for (std::uint32_t d = 0; d < record.caps.cDestinations; ++d) {
    plat::MixerLine destination;
    destination.dwDestination = d;
    const plat::MMRESULT r = plat::mixerGetLineInfo(record.hMixer, destination, plat::MixerLineQuery::Destination);
    if (r != plat::MMSYSERR_NOERROR) {
      TraceFailure("mixerGetLineInfo", method, r);
      return false;
    }
    if (destination.Target.dwType == plat::MIXERLINE_TARGETTYPE_WAVEIN) {
      line = destination;
      return true;
    }
  }
  return false;
}

int CZrqMixer::GetWaveInDeviceFormats(std::uint32_t* formats, int mixer) {
  MixerRecord* record = Record(mixer);
  if (m_bNarrow || record == nullptr || record->hMixer == 0 || formats == nullptr) return 0;
  plat::MixerLine destination;
  if (!FindWaveInDestination(*record, destination, "CZrqMixer::GetWaveInDeviceFormats")) return 0;
  plat::WaveInCaps caps;
  // The destination's target holds the wave-in device number, which links the mixer to the device
  // whose formats are wanted.
  const plat::MMRESULT r = plat::waveInGetDevCaps(destination.Target.dwDeviceID, caps);
  if (r != plat::MMSYSERR_NOERROR) {
    TraceFailure("waveInGetDevCaps", "CZrqMixer::GetWaveInDeviceFormats", r);
    return 0;
  }
  *formats = caps.dwFormats;
  return 1;
}

int CZrqMixer::EnumerateWaveInLines(std::unique_ptr<CZrqRecordingLine[]>& lines, std::uint32_t* count,
                                    std::uint32_t* destinationLineId, int mixer) {
  MixerRecord* record = Record(mixer);
  if (m_bNarrow || record == nullptr || record->hMixer == 0 || count == nullptr) return 0;
  plat::MixerLine destination;
  if (!FindWaveInDestination(*record, destination, "CZrqMixer::EnumerateWaveInLines")) return 0;
  // Written before the sources are read, so it may be set even when the call then fails. The array
  // and count are handed over only after every source was read, leaving the caller's old ones
  // intact on failure.
  if (destinationLineId) *destinationLineId = destination.dwLineID;
  auto array = std::make_unique<CZrqRecordingLine[]>(destination.cConnections);
  for (std::uint32_t s = 0; s < destination.cConnections; ++s) {
    plat::MixerLine source;
    source.dwDestination = destination.dwDestination;
    source.dwSource = s;
    const plat::MMRESULT r = plat::mixerGetLineInfo(record->hMixer, source, plat::MixerLineQuery::Source);
    if (r != plat::MMSYSERR_NOERROR) {
      TraceFailure("mixerGetLineInfo", "CZrqMixer::EnumerateWaveInLines", r);
      return 0;
    }
    array[s].line = source;
  }
  *count = destination.cConnections;
  lines = std::move(array);
  return 1;
}

bool CZrqMixer::ReadWaveInList(MixerRecord& record, WaveInList& list, const char* method) {
  plat::MixerLine destination;
  if (!FindWaveInDestination(record, destination, method)) return false;
  std::vector<plat::MixerControl> controls;
  // No control type is given, so all controls of the line come back and the list is picked by
  // class below.
  plat::MMRESULT r = plat::mixerGetLineControls(record.hMixer, destination.dwLineID, std::nullopt, controls);
  if (r != plat::MMSYSERR_NOERROR) {
    TraceFailure("mixerGetLineControls", method, r);
    return false;
  }
  const auto found = std::find_if(controls.begin(), controls.end(), [](const plat::MixerControl& c) {
    // The mask keeps only the class bits, so any kind of list control matches, a mux as well as a
    // mixer list.
    return (c.dwControlType & plat::MIXERCONTROL_CT_CLASS_MASK) == plat::MIXERCONTROL_CT_CLASS_LIST;
  });
  if (found == controls.end()) return false;
  list.control = *found;
  // A uniform control has one value per item for all channels; otherwise each item has one value
  // per channel of the destination. These counts also fix the layout of the values: with 2
  // channels, item 3 occupies elements 6 and 7.
  list.channels = (found->fdwControl & plat::MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : destination.cChannels;
  list.items = (found->fdwControl & plat::MIXERCONTROL_CONTROLF_MULTIPLE) ? found->cMultipleItems : 0;
  r = plat::mixerGetControlListTexts(record.hMixer, found->dwControlID, list.channels, list.items, list.texts);
  if (r == plat::MMSYSERR_NOERROR)
    r = plat::mixerGetControlDetails(record.hMixer, found->dwControlID, list.channels, list.items, list.values);
  if (r != plat::MMSYSERR_NOERROR) {
    TraceFailure("mixerGetControlDetails", method, r);
    return false;
  }
  return true;
}

// Matches entries to list items by name, since the two need not share an order. Entries without a
// matching item keep their flag. With no entries it still gives 1 once the list could be read.
int CZrqMixer::UpdateWaveInLinesSelection(CZrqRecordingLine* lines, std::uint32_t count, int mixer) {
  MixerRecord* record = Record(mixer);
  if (m_bNarrow || record == nullptr || record->hMixer == 0) return 0;
  WaveInList list;
  if (!ReadWaveInList(*record, list, "CZrqMixer::UpdateWaveInLinesSelection")) return 0;
  if (count == 0 || lines == nullptr) return 1;
  // The flag comes from the item's first channel: with 2 channels, item 1 is read from element 2.
  for (std::uint32_t e = 0; e < count; ++e)
    for (std::uint32_t i = 0; i < list.items && i < list.texts.size(); ++i)
      if (SameNameIgnoringCase(list.texts[i].szName, lines[e].line.szName))
        lines[e].m_bSelected = list.values[std::size_t(i) * list.channels];
  return 1;
}

// Reads the current list, changes the matching items and writes everything back, so items not
// named by an entry keep their state. If two entries share a name, the later one wins.
int CZrqMixer::SetWaveInLinesSelection(const CZrqRecordingLine* lines, std::uint32_t count, int mixer) {
  MixerRecord* record = Record(mixer);
  if (m_bNarrow || record == nullptr || record->hMixer == 0) return 0;
  WaveInList list;
  if (!ReadWaveInList(*record, list, "CZrqMixer::SetWaveInLinesSelection")) return 0;
  for (std::uint32_t e = 0; lines != nullptr && e < count; ++e)
    for (std::uint32_t i = 0; i < list.items && i < list.texts.size(); ++i)
      if (SameNameIgnoringCase(list.texts[i].szName, lines[e].line.szName)) {
        list.values[std::size_t(i) * list.channels] = lines[e].m_bSelected;
        // The item's last channel. With 2 channels, item 1 sets elements 2 and 3; with 1 channel
        // both writes hit the same element.
        list.values[std::size_t(i) * list.channels + list.channels - 1] = lines[e].m_bSelected;
      }
  // The channel and item counts must be those used for reading, because they define how the values
  // are laid out.
  const plat::MMRESULT r =
      plat::mixerSetControlDetails(record->hMixer, list.control.dwControlID, list.channels, list.items, list.values);
  if (r != plat::MMSYSERR_NOERROR) {
    TraceFailure("mixerSetControlDetails", "CZrqMixer::SetWaveInLinesSelection", r);
    return 0;
  }
  return 1;
}

}  // namespace kvshx
