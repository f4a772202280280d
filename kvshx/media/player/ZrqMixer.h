#pragma once
// CZrqMixer: the player panel's access to the PC's sound mixers — the
// master output's volume and mute, any control's value, and the recording
// side (the sources connected to the wave-in destination, which of them
// record, and the wave-in device's formats).
//
// It opens every mixer device at construction (with the panel's window for
// the change notices, MM_MIXM_CONTROL_CHANGE) and keeps one record per
// opened mixer, packed from 0; it closes them all when destroyed. A mixer
// argument of -1 means the current mixer (0 once one exists); an index at
// or above the device count or the opened count fails (0, or -1 for an
// identifier). Every failing mixer call is traced as text 11008 on the
// channel given (none: silent).
//
// Narrow mode follows the platform's version record (Windows 98 and ME, so
// never on this system): the narrow capability call is used and the four
// recording operations give 0.
//
// Used from the panel's window thread only.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "platform/messages/WindowHandle.h"
#include "platform/sound/Mixer.h"

namespace kvshx {

// One source of the recording destination, and whether it records.
struct CZrqRecordingLine {
  plat::MixerLine line;
  std::int32_t m_bSelected = 0;
};

class CZrqMixer {
 public:
  static constexpr int kMasterVolume = 0;
  static constexpr int kMasterMute = 1;
  static constexpr int kControlSlots = 64;

  struct MixerRecord {
    plat::HMIXER hMixer = 0;
    plat::MixerCaps caps;
    std::int32_t controls[kControlSlots];
  };

  CZrqMixer(plat::WindowHandle notificationWindow, nuvgprs::CLogClient* trace);
  virtual ~CZrqMixer();
  CZrqMixer(const CZrqMixer&) = delete;
  CZrqMixer& operator=(const CZrqMixer&) = delete;

  virtual int SetMasterMute(std::int32_t value, int mixer = -1);
  virtual int SetMasterVolume(std::int32_t value, int mixer = -1);
  virtual int GetMasterMute(std::int32_t* value, int mixer = -1);
  virtual int GetMasterVolume(std::int32_t* value, int mixer = -1);
  virtual std::int32_t GetMasterMuteControlId(int mixer = -1);
  virtual std::int32_t GetMasterVolumeControlId(int mixer = -1);
  virtual std::int32_t GetMasterVolumeMin(int mixer = -1);
  virtual std::int32_t GetMasterVolumeMax(int mixer = -1);
  // Identifier and bounds of the line's control of that kind; -1 when none.
  virtual std::int32_t GetLineMeter(std::uint32_t lineId, std::int32_t* minimum, std::int32_t* maximum, int mixer = -1);
  virtual std::int32_t GetLineVolume(std::uint32_t lineId, std::int32_t* minimum, std::int32_t* maximum, int mixer = -1);
  virtual std::int32_t GetLineMux(std::uint32_t lineId, int mixer = -1);
  // The first opened mixer of that name, ignoring case; -1 when none.
  virtual int FindMixerByName(std::u16string_view name);
  virtual int GetMixerCount() { return m_nDeviceCount; }
  virtual void SetCurrentMixer(int index) { m_nCurrentMixer = index; }
  virtual int GetValue(std::int32_t controlId, std::int32_t* value, int mixer = -1);
  virtual int SetValue(std::int32_t controlId, std::int32_t value, int mixer = -1);
  virtual int GetWaveInDeviceFormats(std::uint32_t* formats, int mixer = -1);
  // A new array of the wave-in destination's sources (selection flags not
  // set), its count and the destination's line id.
  virtual int EnumerateWaveInLines(std::unique_ptr<CZrqRecordingLine[]>& lines, std::uint32_t* count,
                                   std::uint32_t* destinationLineId, int mixer = -1);
  virtual int UpdateWaveInLinesSelection(CZrqRecordingLine* lines, std::uint32_t count, int mixer = -1);
  virtual int SetWaveInLinesSelection(const CZrqRecordingLine* lines, std::uint32_t count, int mixer = -1);
  virtual void DeleteMixers();
  virtual bool Init();
  virtual int FindMasterMuteControl(int mixer = -1);
  virtual int FindMasterVolumeControl(int mixer = -1);
  virtual std::int32_t GetControlId(int number, int mixer = -1);
  virtual int GetMasterOutControl(int mixer, std::uint32_t componentType, std::uint32_t controlType,
                                  plat::MixerControl* control);
  virtual int GetControl(int mixer, std::uint32_t destinationType, std::uint32_t sourceType, std::uint32_t controlType,
                         plat::MixerControl* control);
  virtual int GetControl(int mixer, const plat::MixerLine& line, std::uint32_t controlType, plat::MixerControl* control);

  [[nodiscard]] int CurrentMixer() const { return m_nCurrentMixer; }
  [[nodiscard]] int OpenedCount() const { return m_nOpened; }
  [[nodiscard]] bool NarrowMode() const { return m_bNarrow; }

 private:
  // The record of an index (-1: the current one); null for a bad index.
  MixerRecord* Record(int mixer);
  void TraceFailure(const char* function, const char* method, plat::MMRESULT result) const;
  // The wave-in destination line of a record; false when there is none.
  bool FindWaveInDestination(MixerRecord& record, plat::MixerLine& line, const char* method);
  // The wave-in destination's list control, its channel and item counts,
  // item texts and values.
  struct WaveInList {
    plat::MixerControl control;
    std::uint32_t channels = 1;
    std::uint32_t items = 0;
    std::vector<plat::MixerListText> texts;
    std::vector<std::int32_t> values;
  };
  bool ReadWaveInList(MixerRecord& record, WaveInList& list, const char* method);

  int m_nDeviceCount = 0;
  int m_nCurrentMixer = -1;
  std::unique_ptr<MixerRecord[]> m_pMixers;
  int m_nOpened = 0;
  plat::WindowHandle m_hNotifyWindow;
  bool m_bNarrow = false;
  nuvgprs::CLogClient* m_pTrace;
};

}  // namespace kvshx
