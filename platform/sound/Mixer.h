#pragma once
// The PC's audio mixers in the shape of the multimedia mixer interface:
// devices, their destination lines (speakers, the recording input), the
// source lines connected to each destination, and the controls of a line
// (volume, mute, signed meter, multiplexer) with their values.
//
// Where the mixers come from:
//   - a model a test or the demonstration sets (SetMixerModel): devices,
//     lines and controls built in memory, whose values another "program"
//     may change (MixerModel::ChangeFromOutside);
//   - otherwise, where the build has ALSA, every sound card's simple mixer:
//     one "Speakers" destination (target wave-out) with the card's Master
//     (else PCM) playback volume and mute, and, when the card records, one
//     "Recording" destination (target wave-in) whose sources are the
//     capture elements, with a multiplexer whose items are their names and
//     whose values are their capture switches;
//   - without either, no device.
//
// Change notices: a handle opened with a window gets MM_MIXM_CONTROL_CHANGE
// (wParam the handle, lParam the control id) posted to that window whenever
// a control's value changes, by this process or by another program (ALSA
// cards are watched by a thread of the platform while a handle is open).
//
// Values are whole numbers: the control's bounds for a volume, 0 or 1 for a
// mute or a multiplexer item, the level for a meter. A detail request names
// the channels (1 for a uniform request) and the items (0 for a control
// without multiple items); values are item-major: item i, channel c at
// i × channels + c.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowHandle.h"

namespace plat {

using MMRESULT = std::uint32_t;
using HMIXER = std::uint32_t;  // 0: none

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MIXERR_INVALLINE = 1024;
inline constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
inline constexpr MMRESULT MIXERR_INVALVALUE = 1026;

inline constexpr MessageId MM_MIXM_LINE_CHANGE = 0x3D0;
inline constexpr MessageId MM_MIXM_CONTROL_CHANGE = 0x3D1;

inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A;
inline constexpr std::uint32_t MIXERLINE_TARGETTYPE_UNDEFINED = 0;
inline constexpr std::uint32_t MIXERLINE_TARGETTYPE_WAVEOUT = 1;
inline constexpr std::uint32_t MIXERLINE_TARGETTYPE_WAVEIN = 2;
inline constexpr std::uint32_t MIXERLINE_LINEF_ACTIVE = 1;
inline constexpr std::uint32_t MIXERLINE_LINEF_SOURCE = 0x80000000u;

inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_SIGNEDMETER = 0x10020001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
inline constexpr std::uint32_t MIXERCONTROL_CT_CLASS_MASK = 0xF0000000u;
inline constexpr std::uint32_t MIXERCONTROL_CT_CLASS_LIST = 0x70000000u;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 1;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 2;

// WAVE_FORMAT_xxx bits of a wave-in device's formats.
inline constexpr std::uint32_t WAVE_FORMAT_1M08 = 0x1, WAVE_FORMAT_1S08 = 0x2, WAVE_FORMAT_1M16 = 0x4,
                               WAVE_FORMAT_1S16 = 0x8, WAVE_FORMAT_2M08 = 0x10, WAVE_FORMAT_2S08 = 0x20,
                               WAVE_FORMAT_2M16 = 0x40, WAVE_FORMAT_2S16 = 0x80, WAVE_FORMAT_4M08 = 0x100,
                               WAVE_FORMAT_4S08 = 0x200, WAVE_FORMAT_4M16 = 0x400, WAVE_FORMAT_4S16 = 0x800;

struct MixerCaps {
  std::uint16_t wMid = 0;
  std::uint16_t wPid = 0;
  std::uint32_t vDriverVersion = 0;
  std::u16string szPname;  // at most 31 characters
  std::uint32_t fdwSupport = 0;
  std::uint32_t cDestinations = 0;
};
// The narrow form, names in the system's code page (UTF-8 here).
struct MixerCapsA {
  std::uint16_t wMid = 0;
  std::uint16_t wPid = 0;
  std::uint32_t vDriverVersion = 0;
  std::string szPname;
  std::uint32_t fdwSupport = 0;
  std::uint32_t cDestinations = 0;
};

struct MixerLineTarget {
  std::uint32_t dwType = MIXERLINE_TARGETTYPE_UNDEFINED;
  std::uint32_t dwDeviceID = 0;
  std::uint16_t wMid = 0;
  std::uint16_t wPid = 0;
  std::uint32_t vDriverVersion = 0;
  std::u16string szPname;
};

struct MixerLine {
  std::uint32_t dwDestination = 0;
  std::uint32_t dwSource = 0;
  std::uint32_t dwLineID = 0;
  std::uint32_t fdwLine = 0;
  std::uint32_t dwComponentType = 0;
  std::uint32_t cChannels = 1;
  std::uint32_t cConnections = 0;
  std::uint32_t cControls = 0;
  std::u16string szShortName;  // at most 15 characters
  std::u16string szName;       // at most 63 characters
  MixerLineTarget Target;
};

struct MixerControl {
  std::uint32_t dwControlID = 0;
  std::uint32_t dwControlType = 0;
  std::uint32_t fdwControl = 0;
  std::uint32_t cMultipleItems = 0;
  std::u16string szShortName;
  std::u16string szName;
  std::int32_t lMinimum = 0;
  std::int32_t lMaximum = 0;
  std::uint32_t cSteps = 0;
};

struct MixerListText {
  std::uint32_t dwParam1 = 0;  // the line id of the item's source
  std::uint32_t dwParam2 = 0;
  std::u16string szName;
};

struct WaveInCaps {
  std::uint16_t wMid = 0;
  std::uint16_t wPid = 0;
  std::u16string szPname;
  std::uint32_t dwFormats = 0;
  std::uint16_t wChannels = 0;
};

// How mixerGetLineInfo finds a line from the record it is given.
enum class MixerLineQuery {
  Destination,    // dwDestination
  Source,         // dwDestination and dwSource
  LineId,         // dwLineID
  ComponentType,  // dwComponentType, among the destinations
  TargetType,     // Target.dwType, among the destinations
};

[[nodiscard]] std::uint32_t mixerGetNumDevs();
// `callbackWindow` null: no change notices.
MMRESULT mixerOpen(HMIXER* mixer, std::uint32_t deviceId, WindowHandle callbackWindow);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetDevCaps(HMIXER mixer, MixerCaps& caps);
MMRESULT mixerGetDevCapsA(HMIXER mixer, MixerCapsA& caps);
MMRESULT mixerGetLineInfo(HMIXER mixer, MixerLine& line, MixerLineQuery query);
// All the line's controls, or with `controlType` the first of that type
// (MIXERR_INVALCONTROL when it has none).
MMRESULT mixerGetLineControls(HMIXER mixer, std::uint32_t lineId, std::optional<std::uint32_t> controlType,
                              std::vector<MixerControl>& controls);
MMRESULT mixerGetControlDetails(HMIXER mixer, std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                std::vector<std::int32_t>& values);
MMRESULT mixerGetControlListTexts(HMIXER mixer, std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                  std::vector<MixerListText>& texts);
MMRESULT mixerSetControlDetails(HMIXER mixer, std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                const std::vector<std::int32_t>& values);
[[nodiscard]] std::uint32_t waveInGetNumDevs();
MMRESULT waveInGetDevCaps(std::uint32_t deviceId, WaveInCaps& caps);

// Mixers built in memory. Ids are given out as lines and controls are added
// (line ids from 0xFFFF0000 for destinations and 0x00010000 upward for
// sources, so a mistaken id never names another line).
class MixerModel {
 public:
  struct Control {
    MixerControl control;
    std::vector<std::int32_t> values;  // channels × max(items, 1), item-major
    std::vector<MixerListText> items;
  };
  struct Line {
    MixerLine line;
    std::vector<Control> controls;
    std::vector<Line> sources;  // destinations only
  };
  struct Device {
    MixerCaps caps;
    std::vector<Line> destinations;
    MMRESULT openError = MMSYSERR_NOERROR;  // what mixerOpen answers for it
    MMRESULT capsError = MMSYSERR_NOERROR;
    WaveInCaps waveIn;                       // the wave-in device of its recording target
  };

  // The new device's index.
  std::uint32_t AddDevice(std::u16string name);
  // The new line's id.
  std::uint32_t AddDestination(std::uint32_t device, std::uint32_t componentType, std::u16string name,
                               std::uint32_t channels, std::uint32_t targetType, std::uint32_t targetDevice = 0);
  std::uint32_t AddSource(std::uint32_t device, std::uint32_t destinationLineId, std::uint32_t componentType,
                          std::u16string name, std::uint32_t channels);
  // The new control's id; values start at `initial` on every channel and item.
  std::uint32_t AddControl(std::uint32_t device, std::uint32_t lineId, std::uint32_t controlType, std::u16string name,
                           std::int32_t minimum, std::int32_t maximum, std::int32_t initial,
                           std::vector<MixerListText> items = {}, bool uniform = false);
  // Another program sets a control: every channel and item to `value`.
  void ChangeFromOutside(std::uint32_t device, std::uint32_t controlId, std::int32_t value);
  [[nodiscard]] std::vector<std::int32_t> Values(std::uint32_t device, std::uint32_t controlId) const;

  std::vector<Device> devices;

 private:
  std::uint32_t nextDestinationId_ = 0xFFFF0000u;
  std::uint32_t nextSourceId_ = 0x00010000u;
  std::uint32_t nextControlId_ = 1;
};

// The model the mixer calls answer from (null: the system's mixers again).
// Handles open on the previous source become invalid.
void SetMixerModel(std::shared_ptr<MixerModel> model);

}  // namespace plat
