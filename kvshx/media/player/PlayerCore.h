#pragma once
// The sound and video panel's playback core: the open media in the media
// probe, play, pause, stop, seeking, the 500 ms position timer, the end of
// the stream, and the two-marker range selection. The panel (CVideos) owns
// one and hands it the window messages it handles; what the core shows goes
// to the panel's controls through IPlayerFace.
//
// States (playState): 2 stopped, 1 playing, 0 paused.
//   stopped --play, Run succeeds--> playing (timer on)
//   playing --play--> paused (timer off)
//   paused  --play, Run succeeds--> playing
//   playing or paused --stop, end of stream (graph events 1 to 3), the
//     position past the selection end, a marker released--> stopped,
//     rewound to the selection start (or the start marker while active)
//   any --Run fails--> paused
// The file is opened lazily: the first play opens it keeping a stored
// selection.
//
// Everything runs on the panel window's thread: graph events arrive as
// WM_APP + 1 posted to the panel, the timer's WM_TIMER (id 1000) too.
#include <cstdint>
#include <string>
#include <string_view>

#include "kvshx/shell/EncoderSettings.h"
#include "kvshx/media/player/PlayerSelection.h"
#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowHandle.h"

namespace kvshx {

class CMediaProbe;

inline constexpr std::uintptr_t kPositionTimerId = 1000;
inline constexpr std::uint32_t kPositionTimerMs = 500;
inline constexpr plat::MessageId WM_GRAPH_NOTIFY = 0x8001;  // WM_APP + 1
inline constexpr plat::MessageId WM_NS_POSITION_DRAGGED = 0x4402;
inline constexpr plat::MessageId WM_NS_START_MARKER_SET = 0x440E;
inline constexpr plat::MessageId WM_NS_END_MARKER_SET = 0x440F;
inline constexpr plat::MessageId WM_NS_START_MARKER_MOVING = 0x4410;
inline constexpr plat::MessageId WM_NS_END_MARKER_MOVING = 0x4411;

inline constexpr std::uint32_t IDS_VIDEO_NOT_RENDERED = 9800;
inline constexpr std::uint32_t IDS_AUDIO_NOT_RENDERED = 9801;
inline constexpr std::uint32_t IDS_PARTIAL_RENDER = 9802;
inline constexpr std::uint32_t IDS_COMPONENT_MISSING = 9803;

// The panel's controls as the core drives them.
class IPlayerFace {
 public:
  virtual ~IPlayerFace() = default;
  // The position text; empty clears it.
  virtual void SetPositionText(std::string_view text) = 0;
  [[nodiscard]] virtual std::string PositionText() const = 0;
  virtual void SetLengthText(std::string_view text) = 0;
  [[nodiscard]] virtual std::string LengthText() const = 0;
  // The position bar: enabled faces or disabled, the thumb, the markers.
  virtual void EnableBar(bool enabled) = 0;
  virtual void SetBarRange(int low, int high) = 0;
  virtual void SetThumb(int value) = 0;
  [[nodiscard]] virtual bool MarkersActive() const = 0;
  virtual void SetMarkersActive(bool active) = 0;
  [[nodiscard]] virtual int StartMarker() const = 0;
  virtual void SetMarkers(int start, int end) = 0;
  // Play images (false: the pause images) and the buttons' states.
  virtual void ShowPlayImages(bool play) = 0;
  virtual void EnablePlay(bool enabled) = 0;
  [[nodiscard]] virtual bool PlayEnabled() const = 0;
  virtual void EnableStop(bool enabled) = 0;
  // A message box over the owner (9800 to 9803).
  virtual void ShowMessage(std::uint32_t textId) = 0;
  // The object became modified by a marker (the save and cancel commands).
  virtual void MarkModified() = 0;
  // The markers shown or hidden with the bar's mode, the bar repainted, and
  // the hint control (hidden until the panel shows it) given its text.
  virtual void SetSelectionMode(bool markersShown, int mode) = 0;
  virtual void SetHintText(std::uint32_t textId) = 0;
  // After a successful open: the media has pictures to show (or not).
  virtual void AttachVideo(bool /*hasVideo*/) {}
};

class CPlayerCore {
 public:
  static constexpr int kPaused = 0, kPlaying = 1, kStopped = 2;

  // The probe is the application's (not owned, may be null); the window
  // receives the graph's events and the timer.
  CPlayerCore(CMediaProbe* probe, plat::WindowHandle panel, IPlayerFace& face);
  ~CPlayerCore();
  CPlayerCore(const CPlayerCore&) = delete;
  CPlayerCore& operator=(const CPlayerCore&) = delete;

  void SetFileToPlay(std::u16string path) { m_szFileToPlay = std::move(path); }
  // The object's work file, whose media information each open reads.
  void SetWorkFile(std::u16string path) { m_szWorkFile = std::move(path); }
  // A selection known before the file opens (the cache's stored one).
  void SetStoredSelection(std::int64_t start, std::int64_t end, std::int64_t duration);

  bool OpenMedia(bool keepSelection);
  // Whether the file counts as opened for this object (the panel sets it
  // after its own open, and clears it for the next object).
  void SetOpened(bool opened) { m_bOpened = opened ? 1 : 0; }
  void TogglePlayPause();
  void TogglePlayStop();
  void OnStopButton() { OnPlaybackEnded(); }
  void OnPlaybackEnded();
  void OnPlaybackEvent(std::int32_t code);
  void SeekTo(std::int64_t time);
  void OnSeekBar(int barValue);
  void StartPositionTimer();
  void KillPositionTimer();
  void UpdatePosition(bool reset);
  void UpdateDisplays();

  int OnSelectionStartSet(int marker, bool markModified);
  int OnSelectionEndSet(int marker);
  int OnSelectionStartMoving(int marker);
  int OnSelectionEndMoving(int marker);
  void ApplySelection();
  void UpdateSelectionLength();
  // Whether the markers are offered for the open media, and the hint.
  SelectionHint SetSelectionHint(bool rangeEditing, bool noDecoder, bool extractable, bool ownerIsImportWizard);

  // The panel's messages the core handles; false for the others.
  bool HandleMessage(plat::MessageId message, plat::WParam wParam, plat::LParam lParam, plat::LResult& result);

  [[nodiscard]] int PlayState() const { return m_nPlayState; }
  [[nodiscard]] bool Opened() const { return m_bOpened != 0; }
  [[nodiscard]] std::int64_t Duration() const { return m_nDuration; }
  [[nodiscard]] std::int64_t SelectionStart() const { return m_nSelectionStart; }
  [[nodiscard]] std::int64_t SelectionEnd() const { return m_nSelectionEnd; }
  [[nodiscard]] bool TimerRunning() const { return m_nTimerId != 0; }
  [[nodiscard]] int MediaKind() const { return m_nMediaKind; }
  // The work file's media information as of the last open (the save's
  // target format too).
  [[nodiscard]] const CEncoderSettings& MediaInfo() const { return m_MediaInfo; }

 private:
  void ShowLength(std::int64_t length);
  bool OpenAndPrepare(bool keepSelection);

  CMediaProbe* m_pProbe;
  plat::WindowHandle m_hPanel;
  IPlayerFace& m_Face;
  std::uintptr_t m_nTimerId = 0;
  std::int64_t m_nDuration = 0;
  std::int64_t m_nSelectionStart = kSelectionNotSet;
  std::int64_t m_nSelectionEnd = kSelectionNotSet;
  int m_bOpened = 0;
  int m_nPlayState = kStopped;
  int m_nMediaKind = 0;
  std::u16string m_szFileToPlay;
  std::u16string m_szWorkFile;
  CEncoderSettings m_MediaInfo;
};

}  // namespace kvshx
