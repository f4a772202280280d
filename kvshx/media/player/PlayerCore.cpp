/*
 * Runs one media file through a probe and keeps the player's buttons, position bar and texts in
 * step with it. User commands, the position timer and graph events all change the same state: the
 * play state, the selection, the duration and the timer id. Stops from a button, a graph event or
 * the selection's end meet in OnPlaybackEnded, which rewinds and resets the face. While a seekable
 * file plays, the timer calls UpdatePosition, which also notices when the selection's end has
 * passed. Opening has to come first, since it reads the duration that converts bar values to
 * times.
 */
#include "kvshx/media/player/PlayerCore.h"

#include <sys/stat.h>

#include "kvshx/media/engine/MediaEngine.h"
#include "kvshx/media/engine/MediaObject.h"
#include "platform/media/MediaInterfaces.h"
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

constexpr plat::HRESULT kDuplicateName = 0x0004022D;  // VFW_S_DUPLICATE_NAME
// Compared only with the result of opening a file, where it earns its own message.
constexpr plat::HRESULT kComponentMissing = plat::HResultOf(0x80049401);

// The probe's own probe-wide graph callback: the user value is the core.
void PlayerGraphEvent(std::int32_t code, std::intptr_t user, std::intptr_t, std::intptr_t) {
  // The user value is the this pointer that HandleMessage passes to ProcessEvents.
  reinterpret_cast<CPlayerCore*>(user)->OnPlaybackEvent(code);
}

}  // namespace

// The probe may be null, and the methods check for that. The face is held by reference and has to
// outlive the core, because the destructor still calls it.
CPlayerCore::CPlayerCore(CMediaProbe* probe, plat::WindowHandle panel, IPlayerFace& face)
    : m_pProbe(probe), m_hPanel(panel), m_Face(face) {}

CPlayerCore::~CPlayerCore() {
  // A panel destroyed while it plays stops the sound and its timer.
  OnPlaybackEnded();
  // Needed in spite of the call above, which returns before its own KillPositionTimer when there
  // is no probe or Stop does not give S_OK.
  KillPositionTimer();
  if (m_pProbe) (void)m_pProbe->SetEventWindow({});
}

// Only stores the values. They take effect when OpenMedia(true) seeks to the start, and the
// duration is then replaced by the one the probe reports.
void CPlayerCore::SetStoredSelection(std::int64_t start, std::int64_t end, std::int64_t duration) {
  m_nSelectionStart = start;
  m_nSelectionEnd = end;
  m_nDuration = duration;
}

bool CPlayerCore::OpenMedia(bool keepSelection) {
  // Cleared first, so that a failed open or a missing probe leaves no information from the
  // previous file.
  m_MediaInfo = CEncoderSettings{};
  if (m_pProbe == nullptr) return false;
  const bool success = OpenAndPrepare(keepSelection);
  // Read whatever the open gave: an unplayable file still has its information.
  m_pProbe->GetMediaInfo(m_MediaInfo, m_szWorkFile.empty() ? std::u16string_view(m_szFileToPlay) : m_szWorkFile);
  return success;
}

bool CPlayerCore::OpenAndPrepare(bool keepSelection) {
  const plat::HRESULT hr = m_pProbe->OpenFile(m_szFileToPlay.c_str());
  m_nMediaKind = 0;
  bool success = false;
  // Several success codes mean that only part of the file can be played. The user is told and the
  // open still counts. Every code not listed is a failure, and only the missing component is
  // reported.
  switch (hr) {
    case plat::S_OK:
    case kDuplicateName: success = true; break;
    case plat::VFW_S_PARTIAL_RENDER:
      m_Face.ShowMessage(IDS_PARTIAL_RENDER);
      success = true;
      break;
    case plat::VFW_S_VIDEO_NOT_RENDERED:
      m_Face.ShowMessage(IDS_VIDEO_NOT_RENDERED);
      success = true;
      break;
    case plat::VFW_S_AUDIO_NOT_RENDERED:
      m_Face.ShowMessage(IDS_AUDIO_NOT_RENDERED);
      success = true;
      break;
    default:
      if (hr == kComponentMissing) m_Face.ShowMessage(IDS_COMPONENT_MISSING);
      break;
  }
  if (!success) return false;
  (void)m_pProbe->SetEventWindow(m_hPanel);
  if (!keepSelection) m_Face.SetBarRange(0, kPositionBarRange);
  // A duration of 0 makes UpdatePosition switch the bar off. It has to be read before the
  // selection below, which may use it as its end.
  if (m_pProbe->GetDuration(&m_nDuration) != plat::S_OK) m_nDuration = 0;
  // A selection to keep that was never set would seek to -1 and stop
  // nowhere: the whole file serves then too.
  if (!keepSelection || m_nSelectionEnd == kSelectionNotSet) {
    m_nSelectionStart = 0;
    m_nSelectionEnd = m_nDuration;
  }
  (void)m_pProbe->Stop(false);
  (void)m_pProbe->SetCurrentPosition(m_nSelectionStart);
  // UpdateDisplays comes last because it shows the new position and selection, and also sets the
  // media kind that was reset to 0 above.
  m_Face.AttachVideo(!m_pProbe->IsAudioOnly());
  UpdateDisplays();
  return true;
}

void CPlayerCore::TogglePlayPause() {
  if (m_pProbe == nullptr) {
    UpdateDisplays();
    return;
  }
  // The file is opened on the first press, keeping the selection stored earlier. A failed open
  // leaves the flag at 0, so the next press tries again.
  if (!m_bOpened) m_bOpened = OpenMedia(true) ? 1 : 0;
  const int state = m_pProbe->GetState();
  if (state == 2) {
    m_nPlayState = kPaused;
    KillPositionTimer();
    (void)m_pProbe->Pause();
    m_Face.ShowPlayImages(true);
    UpdateDisplays();
    return;
  }
  // Only a stopped graph gets its start set again; a paused one goes on from where it is. With
  // active markers the start is read from the marker, without marking anything as modified.
  if (state == 0) {
    if (m_Face.MarkersActive()) (void)OnSelectionStartSet(m_Face.StartMarker(), false);
    else ApplySelection();
  }
  if (m_pProbe->Run() == plat::S_OK && m_bOpened) {
    m_nPlayState = kPlaying;
    m_Face.EnableStop(true);
    // Without seeking there is no position to show, so the timer would have nothing to do.
    if (m_pProbe->IsSeekable()) StartPositionTimer();
    m_Face.ShowPlayImages(false);
    UpdateDisplays();
  } else {
    m_nPlayState = kPaused;
    KillPositionTimer();
    (void)m_pProbe->Pause();
    m_Face.ShowPlayImages(true);
  }
}

// Plays the selection or stops it. Unlike TogglePlayPause it does not open the file.
void CPlayerCore::TogglePlayStop() {
  if (!m_Face.PlayEnabled() || m_pProbe == nullptr) return;
  if (m_pProbe->GetState() == 2) {
    OnPlaybackEnded();
    return;
  }
  ApplySelection();
  (void)m_pProbe->Run();
  if (m_pProbe->IsSeekable()) StartPositionTimer();
  UpdateDisplays();
  m_nPlayState = kPlaying;
  m_Face.EnablePlay(true);
  m_Face.EnableStop(true);
}

void CPlayerCore::OnPlaybackEnded() {
  // Stop has to succeed before the seek below, because SeekTo leads to UpdatePosition, which calls
  // this method again while the state is 2.
  if (m_pProbe == nullptr || m_pProbe->Stop(false) != plat::S_OK) return;
  KillPositionTimer();
  // Active markers win over the stored start, so the rewind goes to where the user sees the
  // marker.
  const std::int64_t rewind =
      m_Face.MarkersActive() ? BarValueToTime(m_nDuration, m_Face.StartMarker()) : m_nSelectionStart;
  SeekTo(rewind);
  UpdateDisplays();
  m_nPlayState = kStopped;
  m_Face.EnablePlay(true);
  m_Face.ShowPlayImages(true);
  m_Face.EnableStop(false);
}

void CPlayerCore::OnPlaybackEvent(std::int32_t code) {
  // The range covers the end of the stream, an abort by the user and an abort after an error.
  // Other events are ignored.
  if (code >= plat::EC_COMPLETE && code <= 3) OnPlaybackEnded();
}

void CPlayerCore::SeekTo(std::int64_t time) {
  if (m_pProbe != nullptr && m_pProbe->IsSeekable() && m_pProbe->SetCurrentPosition(time) == plat::S_OK)
    UpdatePosition(false);
}

void CPlayerCore::OnSeekBar(int barValue) {
  SeekTo(BarValueToTime(m_nDuration, barValue));
  // UpdatePosition moves the thumb only when the text changes, and then to a computed value. This
  // puts it exactly where it was dropped.
  m_Face.SetThumb(barValue);
}

void CPlayerCore::StartPositionTimer() {
  // Ends a running timer first, so the stored id belongs to the only one.
  KillPositionTimer();
  m_nTimerId = plat::SetTimer(m_hPanel, kPositionTimerId, kPositionTimerMs);
}

void CPlayerCore::KillPositionTimer() {
  if (m_nTimerId != 0) (void)plat::KillTimer(m_hPanel, m_nTimerId);
  // Zero means no timer, which makes a second call harmless.
  m_nTimerId = 0;
}

void CPlayerCore::UpdatePosition(bool reset) {
  if (reset) {
    m_Face.SetPositionText(FormatMediaTime(0));
    return;
  }
  if (m_pProbe != nullptr && m_nDuration != 0 && m_pProbe->IsSeekable()) {
    std::int64_t position = 0;
    if (m_pProbe->GetCurrentPosition(&position) != plat::S_OK) return;
    const int bar = TimeToBarValue(position, m_nDuration);
    m_Face.EnableBar(true);
    const std::string text = FormatMediaTime(position);
    // The timer ticks more often than the text may change; comparing first spares the face
    // needless updates. The thumb moves only together with the text.
    if (text != m_Face.PositionText()) {
      m_Face.SetPositionText(text);
      m_Face.SetThumb(bar);
    }
    // Stops at the selection's end while playing. The rewind comes back here once, by then with
    // the graph stopped.
    if (m_pProbe->GetState() == 2 && PassedSelectionEnd(position, m_nSelectionEnd)) OnPlaybackEnded();
    return;
  }
  m_Face.SetPositionText("");
  m_Face.SetMarkersActive(false);
  m_Face.EnableBar(false);
}

void CPlayerCore::UpdateDisplays() {
  if (m_szFileToPlay.empty()) return;
  struct stat st {};
  // If the file is not on disk, everything shown stays as it was, the media kind included.
  if (::stat(plat::WideToUtf8(m_szFileToPlay).c_str(), &st) != 0) return;
  UpdatePosition(false);
  UpdateSelectionLength();
  CMediaObject* open = m_pProbe != nullptr ? m_pProbe->openObject() : nullptr;
  m_nMediaKind = open != nullptr ? int(open->GetKind()) : 0;
}

void CPlayerCore::ShowLength(std::int64_t length) {
  const std::string text = FormatMediaTime(length);
  if (text != m_Face.LengthText()) m_Face.SetLengthText(text);
}

// Playback stops first and the position is set before ApplySelection, which reads the current
// position to choose where to start. The stored start changes only for a seekable file. The 1
// becomes the message's result.
int CPlayerCore::OnSelectionStartSet(int marker, bool markModified) {
  if (m_pProbe != nullptr && m_pProbe->GetState() == 2) OnPlaybackEnded();
  if (m_pProbe != nullptr && m_pProbe->IsSeekable()) {
    m_nSelectionStart = BarValueToTime(m_nDuration, marker);
    if (m_pProbe->SetCurrentPosition(m_nSelectionStart) == plat::S_OK) UpdatePosition(false);
  }
  ApplySelection();
  UpdateSelectionLength();
  if (markModified) m_Face.MarkModified();
  return 1;
}

int CPlayerCore::OnSelectionEndSet(int marker) {
  if (m_pProbe != nullptr && m_pProbe->GetState() == 2) OnPlaybackEnded();
  // The end is stored even when the file can't seek, and the current position is not moved.
  m_nSelectionEnd = BarValueToTime(m_nDuration, marker);
  ApplySelection();
  UpdateSelectionLength();
  m_Face.MarkModified();
  return 1;
}

// While the marker is dragged only the length text follows. The stored selection waits for the
// drop, so playback is not disturbed.
int CPlayerCore::OnSelectionStartMoving(int marker) {
  std::string text;
  if (MovingLength(BarValueToTime(m_nDuration, marker), m_nSelectionEnd, text) && text != m_Face.LengthText())
    m_Face.SetLengthText(text);
  return 1;
}

int CPlayerCore::OnSelectionEndMoving(int marker) {
  std::string text;
  if (MovingLength(m_nSelectionStart, BarValueToTime(m_nDuration, marker), text) && text != m_Face.LengthText())
    m_Face.SetLengthText(text);
  return 1;
}

void CPlayerCore::ApplySelection() {
  if (m_pProbe == nullptr || !m_pProbe->IsSeekable()) return;
  std::int64_t position = 0;
  // A position that can't be read counts as 0.
  if (m_pProbe->GetCurrentPosition(&position) != plat::S_OK) position = 0;
  (void)m_pProbe->SetStartStopPosition(PlaybackStart(m_nSelectionStart, position), m_nSelectionEnd);
}

void CPlayerCore::UpdateSelectionLength() {
  // An end at or before the start shows a length of zero, never a negative one.
  ShowLength(m_nSelectionEnd > m_nSelectionStart ? m_nSelectionEnd - m_nSelectionStart : 0);
}

SelectionHint CPlayerCore::SetSelectionHint(bool rangeEditing, bool noDecoder, bool extractable,
                                           bool ownerIsImportWizard) {
  const SelectionHint hint = ChooseSelectionHint(rangeEditing, noDecoder, extractable, ownerIsImportWizard);
  m_Face.SetSelectionMode(hint.markers, hint.mode);
  m_Face.SetMarkersActive(hint.markers);
  m_Face.SetHintText(hint.textId);
  return hint;
}

// True means the message was handled, and result then holds the answer: 1 for the marker messages,
// otherwise 0.
bool CPlayerCore::HandleMessage(plat::MessageId message, plat::WParam wParam, plat::LParam, plat::LResult& result) {
  result = 0;
  switch (message) {
    case plat::WM_TIMER:
      // Another timer's message is swallowed as well, but changes nothing.
      if (wParam == kPositionTimerId) UpdatePosition(false);
      return true;
    case WM_GRAPH_NOTIFY:
      if (m_pProbe != nullptr) (void)m_pProbe->ProcessEvents(&PlayerGraphEvent, reinterpret_cast<std::intptr_t>(this));
      return true;
    case WM_NS_POSITION_DRAGGED: OnSeekBar(int(wParam)); return true;
    case WM_NS_START_MARKER_SET: result = OnSelectionStartSet(int(wParam), true); return true;
    case WM_NS_END_MARKER_SET: result = OnSelectionEndSet(int(wParam)); return true;
    case WM_NS_START_MARKER_MOVING: result = OnSelectionStartMoving(int(wParam)); return true;
    case WM_NS_END_MARKER_MOVING: result = OnSelectionEndMoving(int(wParam)); return true;
    default: return false;
  }
}

}  // namespace kvshx
