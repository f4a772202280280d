#pragma once
// CVoiceCallDlg (dialog 7706 "Make a voice call"): the phone manager's
// telephone, a skinned handset (bitmaps 362 released, 363 pressed and
// background) over the connected phone's calls. The user dials, answers,
// rejects, holds, swaps, joins and ends calls, sends tones during a call,
// sets the speaker volume and the microphone mute, and picks numbers from
// the address book, the recent calls and the voice mail; the call list
// shows each call's state, duration and correspondent.
//
//   CVoiceCallDlg dlg(poll, ring, &device, false, mainWindow);
//   dlg.SetContext({frame, document, profile, journalChanged});
//   dlg.m_number = "+4930111222";
//   dlg.DoModal();
//
// While it is open the poll thread rests (it polls again at the end when it
// was polling), every call operation first waits for the ring thread to be
// idle (as long as it takes: its handling of a ring is short and never
// waits for this window), and once a second the window reads the
// phone's call list: the durations run, the ring follows the incoming
// call, and every call that ended becomes a journal record (received when
// it rang here, completed when it was ever active), after which the
// journal is saved. While a call rings the ring sound ("RingFile", by
// default the installed ringin.wav) plays every three seconds. Once a
// minute without calls it reads the phone's new messages into the document
// and lets the frame offer them (VoiceCallContext::newMessages). The call
// menu offers the five recent numbers of the journal; the "..." key picks
// a number from the address book.
//
// Numbers reach the phone as dial characters only (CleanDialString; an
// empty result dials nothing). Call-control commands (D, A, +CHLD, +VTS)
// are written once: the window's channel resends nothing.
//
// Enter is the call key (its default button).
//
// Failure modes: no model object: "Cannot communicate with the modem." and
// the window ends; three failed call-list reads in one second: the window
// tells that the phone is not connected (the program's message 160) and
// closes; a refused +CHLD shows the phone's +CME text; Close ends every
// call and waits up to 10 s for the phone to report them gone, else stays
// open.
#include <QImage>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/channel/ATChannel.h"
#include "phonemanager/access/info/CallAnswers.h"
#include "phonemanager/access/threads/TickTimer.h"
#include "phonemanager/shell/dialogs/BackGroundDialog.h"
#include "phonemanager/ui/calls/VoiceCallRules.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CBackGSMInfo;
class CBackRIInfo;
class CGSMSyncDoc;
class CMessageRecord;
class CPhoneDevice;
class GSM_Generic;
class MainFrameServices;
class SyncManagerServices;

namespace voicecall {
inline constexpr std::uint32_t kTemplate = 7706;
inline constexpr int kFirstKey = 700;
inline constexpr int kOptionsKey = 703;
inline constexpr int kBackspaceKey = 707;
inline constexpr int kVoiceMailKey = 711;
inline constexpr int kLastKey = 715;
inline constexpr int kCallKey = 716;
inline constexpr int kHangUpKey = 717;
inline constexpr int kBookKey = 718;
inline constexpr int kMenuKey = 720;
inline constexpr int kNumber = 1183;
inline constexpr int kCallList = 1013;
inline constexpr int kVolume = 1186;
inline constexpr int kVolumeLabel = 1017;
inline constexpr int kMute = 1188;
inline constexpr int kMuteIndicator = 1194;
inline constexpr int kSignal = 1192;
inline constexpr int kPacketData = 1193;
inline constexpr int kDisplay = 1189;
inline constexpr int kBandLabel = 1019;
inline constexpr int kBand = 1185;
}  // namespace voicecall

// What the window needs of the program; every part may be absent.
struct VoiceCallContext {
  MainFrameServices* frame = nullptr;       // message boxes, the call options sheet
  CGSMSyncDoc* document = nullptr;          // the journal and the names
  SyncManagerServices* profile = nullptr;   // the voice mail number
  // A call record was added to the journal of that direction (0 received,
  // 1 dialled): the list refreshes and the profile file is saved.
  std::function<void(int direction)> journalChanged;
  // New messages were read from the phone into the document (`fresh`, in
  // order, the parts of a long message joined): the frame shows them, each
  // in turn in the received list's preview, and asks whether the user views
  // them now (IDYES closes the window), or, with `chooserOpen`, only tells.
  std::function<int(const std::vector<CMessageRecord*>& fresh, bool chooserOpen)> newMessages;
};

class CVoiceCallDlg : public CBackGroundDialog {
 public:
  CVoiceCallDlg(CBackGSMInfo* poll, CBackRIInfo* ring, CPhoneDevice* device, bool incoming,
                plat::ui::Window* parent = nullptr);
  ~CVoiceCallDlg() override;

  void SetContext(VoiceCallContext context) { context_ = std::move(context); }

  std::string m_number;
  std::string m_name;
  // Dial m_number as soon as the window is open (a call the program
  // places); the window then closes by itself once that call has ended.
  bool m_dialAtOnce = false;

  // What the window follows, for its callers and tests.
  [[nodiscard]] const std::vector<CallEntry>& Calls() const { return calls_; }
  [[nodiscard]] const CallTable& Table() const { return table_; }
  [[nodiscard]] bool IsRinging() const { return ringing_; }
  [[nodiscard]] int Volume() const { return volume_; }
  [[nodiscard]] bool IsMuted() const { return muted_; }
  [[nodiscard]] const std::filesystem::path& GetRingFile() const { return ringFile_; }

  // The ring sound of the settings ("RingFile"): the installed ringin.wav,
  // written there, when the setting is empty.
  [[nodiscard]] static std::filesystem::path RingFile();

 protected:
  bool OnInitDialog() override;
  bool OnCommand(unsigned id, unsigned code) override;
  void OnOK() override { OnCall(); }
  void OnCancel() override { Close(); }
  void OnTimer(std::uintptr_t id) override;
  bool OnEraseBackground(plat::ui::DeviceContext& dc) override;

 private:
  bool Connect();
  void PlaceControls();
  bool WaitCallLock();
  void OnKey(int id);
  void OnCall();
  void Dial();
  void NextCaller();
  void OnHangUp();
  void Close();
  bool Hold(const std::string& argument, bool showError = true);
  void SendTone(char key);
  void VoiceMailKey();
  void SendVolume(int volume);
  void ToggleMute();
  bool ReadCalls();
  void Tick();
  void CheckMessages();
  void RebuildCallList();
  void AddToJournal(const CallTable& previous);
  void ReadSignal();
  void ShowNumber();
  void ShowDisplayText(const std::string& text);
  void PlayRing();
  void StartRing();
  void StopRing();
  void ShowCallMenu(int x, int y);
  void PickFromBook();
  [[nodiscard]] std::vector<const CCallJournalRecord*> RecentNumbers(std::size_t count) const;
  [[nodiscard]] std::string TakeTypedNumber();
  [[nodiscard]] int SelectedCallId() const;
  [[nodiscard]] std::string NameOf(const std::string& number) const;
  [[nodiscard]] std::string Text(std::uint32_t id) const;
  int Box(const std::string& text, unsigned type);
  void DrawSkinButton(int id, plat::ui::DeviceContext& dc, const plat::ui::Rect& rect);

  CBackGSMInfo* poll_;
  CBackRIInfo* ring_;
  CPhoneDevice* device_;
  GSM_Generic* model_ = nullptr;
  VoiceCallContext context_;
  bool incoming_;
  bool wasPolling_ = false;
  bool syntaxChanged_ = false;
  ATSyntax savedSyntax_;
  int handsFree_ = 0;
  int volume_ = 50;
  int sentVolume_ = -1;
  bool muted_ = false;
  bool held_ = false;
  bool inCall_ = false;
  bool busy_ = false;
  bool choosing_ = false;  // the address-book chooser is open
  bool reading_ = false;   // the messages are being read
  bool canListCalls_ = false;
  bool ringing_ = false;
  std::filesystem::path ringFile_;
  bool hasMute_ = false;
  bool hasVolume_ = false;
  bool closing_ = false;
  bool placedCallDialled_ = false;  // the call of m_dialAtOnce went to the phone
  bool placedCallSeen_ = false;    // and was listed once
  int emptyReadings_ = 0;          // readings since without any voice call
  int pressedKey_ = -1;
  int signal_ = -1;
  bool attached_ = false;
  std::vector<CallEntry> calls_;
  CallTable table_;
  std::int64_t lastSecond_ = -1;
  CTickTimer stopwatch_;
  std::string display_;
  bool displayChanged_ = false;
  QImage released_;
  QImage pressed_;
  plat::ui::ImageList signalIcons_;
  plat::ui::ImageList listIcons_;
};

}  // namespace dravinsel
