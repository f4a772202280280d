/*
 * Conducts voice calls through a phone's model object: it dials, answers, swaps and ends calls and
 * shows them in a list. OnInitDialog obtains the model through Connect and starts the timers. The
 * one-second timer then reads the phone's calls into calls_, from which Tick derives the call
 * table, the list rows, the ringing and the journal records. User actions enter by OnCommand and
 * use the same calls_ to decide what to send, mostly through Dial and Hold. busy_ holds the
 * timers' work back while a tick, a message reading or the option sheet is under way.
 */
#include "phonemanager/ui/calls/VoiceCallDlg.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/models/GSMGeneric.h"
#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/access/threads/BackRIInfo.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/DocumentPrompts.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/CallListMenu.h"
#include "phonemanager/shell/dialogs/IconMenu.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/ui/calls/CallDlg.h"
#include "phonemanager/ui/calls/CallInfoPanel.h"
#include "phonemanager/ui/calls/CallOptionRules.h"
#include "phonemanager/ui/calls/CallOptionSheet.h"
#include "phonemanager/ui/calls/SkinSlider.h"
#include "phonemanager/ui/calls/VoiceMailDlg.h"
#include "phonemanager/ui/contacts/SelectNumbersDlg.h"
#include "platform/clock/Clock.h"
#include "platform/clock/SystemTime.h"
#include "platform/files/Locations.h"
#include "platform/sound/WaveFile.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/UiTypes.h"
#include "ui_VoiceCallDlg.h"

namespace dravinsel {
namespace {

using namespace voicecall;

constexpr std::uint32_t kVoiceReleasedSkin = 362;
constexpr std::uint32_t kVoicePressedSkin = 363;
constexpr std::uint32_t kVoiceMuteIdle = 367;
constexpr std::uint32_t kVoiceMuteOff = 364;
constexpr std::uint32_t kVoiceMuteOn = 365;
constexpr std::uint32_t kVoiceListIcons = 350;
constexpr std::uint32_t kVoiceSignalIcons = 369;
constexpr std::uint32_t kVoiceCannotCommunicate = 9902;
constexpr std::uint32_t kVoiceInitialisingModem = 9901;
constexpr std::uint32_t kVoiceInitialisingTitle = 194;  // "Initialization of the phone"
constexpr std::uint32_t kVoiceDialError = 9904;
constexpr std::uint32_t kVoiceEnterNumber = 9909;
constexpr std::uint32_t kVoiceEndCallsQuestion = 9910;
constexpr std::uint32_t kVoiceCloseError = 9911;
constexpr std::uint32_t kVoiceFirstStateText = 9930;
constexpr std::uint32_t kVoiceVolumeText = 64003;
constexpr std::uint32_t kVoiceReadingText = 161;
constexpr std::uint32_t kVoiceNextCallerText = 9915;
constexpr std::uint32_t kVoiceHoldAndAcceptText = 9916;
constexpr std::uint32_t kVoiceAnswerText = 9919;
constexpr std::uint32_t kVoicePutOnHoldText = 9921;
constexpr std::uint32_t kVoiceActivateText = 9922;
constexpr int kVoiceTimerSignal = 1;
constexpr int kVoiceTimerMessages = 2;
constexpr int kVoiceTimerCalls = 3;
constexpr int kVoiceTimerRing = 4;
// A Dial asked for while a tick or a chooser runs is tried again every 100 ms.
constexpr int kVoiceTimerDial = 5;
constexpr unsigned kVoiceDialWaitMs = 100;
// Greyed with "Close voice call" without a selected call.
constexpr unsigned kVoiceCallMenuSelectedItem = 32929;
constexpr int kVoiceRecentCount = 5;
constexpr unsigned kVoiceRecentFirst = 32832;
constexpr unsigned kVoiceRecentLast = 32837;
constexpr int kVoiceCloseWaitSeconds = 10;
// The slider's positions (0 to this); the display shows them as a percentage.
constexpr int kVoiceVolumeRange = 100;

// What each key of the grid is (700 + index).
constexpr std::array<char, 16> kVoiceKeyChars = {'1', '2', '3', 0, '4', '5', '6', 0, '7', '8', '9', 0, '*', '0', '#', '+'};
constexpr std::array<const char*, 16> kVoiceKeyLabels = {"1", "2", "3", "Opt", "4", "5", "6", "<", "7", "8", "9", "VM",
                                                    "*", "0", "#", "+"};

QImage VoiceCallBitmap(std::uint32_t id) { return plat::ui::LoadBitmapResource(id); }

// How the call, hang-up, address-book and menu keys are drawn.
struct VoiceKeyFace {
  int id;
  QColor colour;
  const char* label;
};
// A null result tells DrawSkinButton that the id is not one of these four keys, so it goes on to
// the keypad labels.
const VoiceKeyFace* VoiceKeyFaceOf(int id) {
  static const VoiceKeyFace kFaces[] = {
      {kCallKey, QColor(46, 150, 60), "Call"},
      {kHangUpKey, QColor(190, 40, 40), "Hang up"},
      {kBookKey, QColor(70, 100, 170), "..."},
      {kMenuKey, QColor(110, 116, 126), "\u25BE"},
  };
  for (const VoiceKeyFace& face : kFaces) {
    if (face.id == id) return &face;
  }
  return nullptr;
}

// The call list, which hands its context-menu requests to the window.
class VoiceCallList : public plat::ui::ReportList {
 public:
  void OnContextMenu(plat::ui::Point screen) override {
    if (onMenu) onMenu(screen);
  }
  std::function<void(plat::ui::Point)> onMenu;
};

}  // namespace

// Each of the three pointers may be null: without a poll thread nothing is suspended, without a
// ring thread nothing is waited for, and without a device Connect fails. The stopwatch started
// here is the clock by which Tick counts seconds.
CVoiceCallDlg::CVoiceCallDlg(CBackGSMInfo* poll, CBackRIInfo* ring, CPhoneDevice* device, bool incoming,
                             plat::ui::Window* parent)
    : CBackGroundDialog(plat::ui::UiTemplate<Ui::VoiceCallDlg>(kTemplate), parent),
      poll_(poll),
      ring_(ring),
      device_(device),
      incoming_(incoming) {
  ringFile_ = RingFile();
  stopwatch_.Start();
}

// A path in the profile wins and is returned untested; PlayRing checks that the file exists before
// each play. The default path is written back to the profile, so the next window finds it there.
std::filesystem::path CVoiceCallDlg::RingFile() {
  CAppProfile profile;
  std::string file = profile.GetProfileString("Settings", "RingFile", "");
  if (!file.empty()) return file;
  // The suite's own ring sound, installed beside the program; remembered
  // so that the user can replace it by another.
  std::filesystem::path folder;
  try {
    folder = plat::LocationPath(plat::Location::Install);
  } catch (const std::system_error&) {
    return {};  // no install folder: nothing rings, nothing is written
  }
  const std::filesystem::path ring = folder / "ringin.wav";
  (void)profile.WriteProfileString("Settings", "RingFile", ring.string());
  return ring;
}

// Undoes what Connect did, in reverse order: the saved syntax goes back to the model before the
// poll thread runs again. The two flags record how far Connect came, so after a failure for want
// of a model the thread is still released while no syntax is restored.
CVoiceCallDlg::~CVoiceCallDlg() {
  StopRing();
  if (syntaxChanged_ && model_ != nullptr) model_->SetSyntax(savedSyntax_);
  if (wasPolling_ && poll_ != nullptr) poll_->Release();
}

// A missing string resource gives an empty text, not an error.
std::string CVoiceCallDlg::Text(std::uint32_t id) const { return plat::LoadResourceString(id).value_or(""); }

int CVoiceCallDlg::Box(const std::string& text, unsigned type) {
  return StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), text, type);
}

bool CVoiceCallDlg::OnInitDialog() {
  CBackGroundDialog::OnInitDialog();
  // The set-up talks to the phone for a moment (the poll thread's reading
  // is waited for, then a few questions): the user sees what goes on.
  std::optional<CSyncProgressDlg> progress(std::in_place, context_.frame, false);
  progress->m_strTitle = Text(kVoiceInitialisingTitle);
  progress->m_nAnimationId = CSyncProgressDlg::kPhoneAnimation;
  if (progress->Create(false)) {
    progress->EnableCancel(false);
    (void)progress->Step(Text(kVoiceInitialisingModem));
  }
  // Everything below uses model_ without testing it, so a failed connection has to leave here,
  // before any timer is set. The progress window is destroyed first, so that the message box
  // stands alone.
  if (!Connect()) {
    (void)progress->Close();
    progress.reset();
    (void)Box(Text(kVoiceCannotCommunicate), plat::ui::MB_ICONEXCLAMATION);
    EndDialog(plat::ui::IDCANCEL);
    return true;
  }
  (void)SetTimer(kVoiceTimerSignal, 11000);
  (void)SetTimer(kVoiceTimerMessages, 60000);
  (void)SetTimer(kVoiceTimerCalls, 1000);
  released_ = VoiceCallBitmap(kVoiceReleasedSkin);
  pressed_ = VoiceCallBitmap(kVoicePressedSkin);
  // The window is fixed to the size of the pressed picture, which is also its background. The
  // controls cut their faces out of the skin by their own position, so window and picture have to
  // match point for point.
  if (SetBackgroundBitmap(kVoicePressedSkin) && !pressed_.isNull()) widget()->setFixedSize(pressed_.size());
  PlaceControls();
  WaitCallLock();
  // Only an answer of 1 counts as support; any other result hides the mute key and its indicator.
  // The volume test below follows the same rule.
  hasMute_ = model_->TestMute() == 1;
  WaitCallLock();
  hasVolume_ = model_->TestVolume() == 1;
  GetDlgItem(kMute)->ShowWindow(hasMute_ ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  GetDlgItem(kMuteIndicator)->ShowWindow(hasMute_ ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  GetDlgItem(kVolume)->ShowWindow(hasVolume_ ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  GetDlgItem(kVolumeLabel)->ShowWindow(hasVolume_ ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  auto& slider = Item<CSkinSlider>(kVolume);
  slider.SetSkin(pressed_);
  slider.SetRange(0, kVoiceVolumeRange);
  slider.SetPos(volume_);
  WaitCallLock();
  (void)model_->PrepareAudio();
  // Brings the phone to the slider's starting position, as the slider reports only later moves.
  if (hasVolume_) SendVolume(volume_);
  auto& list = Item<VoiceCallList>(kCallList);
  // A right click on the call list opens the call menu where it was made
  // (the menu key's place for the keyboard's menu key).
  list.onMenu = [this](plat::ui::Point screen) {
    if (screen.x < 0 && screen.y < 0) return ShowCallMenu(215, 225);
    const QPoint client = widget()->mapFromGlobal(QPoint(screen.x, screen.y));
    ShowCallMenu(client.x(), client.y());
  };
  (void)list.InsertColumn(0, Text(9940), plat::ui::LVCFMT_LEFT, 71);
  (void)list.InsertColumn(1, Text(9941), plat::ui::LVCFMT_LEFT, 60);
  (void)list.InsertColumn(2, Text(9942), plat::ui::LVCFMT_LEFT, 130);
  (void)listIcons_.Create(kVoiceListIcons, 16, 1, plat::ui::RGB(255, 0, 255));
  list.SetImageList(&listIcons_, plat::ui::LVSIL_SMALL);
  (void)signalIcons_.Create(kVoiceSignalIcons, 21, 1, plat::ui::RGB(0, 0, 0));
  ReadSignal();
  canListCalls_ = ReadCalls();
  // Fills the list and starts a ring for calls that are already there, without waiting for the
  // first second of the timer.
  if (canListCalls_) Tick();
  SetDlgItemText(kNumber, m_number);
  // Bound after the field has been filled above, so that the first number does not pass through
  // this handler and lose the name that came with it. From here on a change of the field drops
  // m_name, since the name belonged to the old number.
  messageMap().OnControl(plat::ui::EN_CHANGE, kNumber, [this] {
    m_number = GetDlgItemText(kNumber);
    m_name.clear();
    GetDlgItem(kDisplay)->Invalidate();
  });
  messageMap().OnMessage(plat::WM_HSCROLL, [this](plat::WParam w, plat::LParam l) -> plat::LResult {
    // The message's second parameter carries the control id here; scrolling from another control
    // is left alone.
    if (static_cast<int>(l) != kVolume) return 0;
    (void)w;
    auto& slider = Item<CSkinSlider>(kVolume);
    const int value = slider.GetPos();
    SendVolume(value);
    // The position becomes a percentage of the range: with the range at 100, position 35 shows as
    // 35. Multiplying before dividing keeps the result right for another range, such as 10 of 40
    // giving 25.
    ShowDisplayText(plat::Format(Text(kVoiceVolumeText), value * 100 / kVoiceVolumeRange));
    return 0;
  });
  (void)progress->Close();
  progress.reset();
  // Dialled once the window shows, so that the user follows the call from
  // its first step and can end it.
  if (m_dialAtOnce && !m_number.empty()) (void)PostMessage(plat::WM_COMMAND, kCallKey, 0);
  return true;
}

// The poll thread is suspended and waited for before the model is touched, so that its reading and
// this window's commands do not mix. wasPolling_ is set first, because the destructor has to
// release the thread even when no model is found.
bool CVoiceCallDlg::Connect() {
  if (poll_ != nullptr && poll_->IsRunning()) {
    wasPolling_ = true;
    poll_->Suspend();
    (void)poll_->WaitIdle(plat::kInfinite);
  }
  model_ = device_ != nullptr ? device_->GetModelObject() : nullptr;
  if (model_ == nullptr) return false;
  // Call control is written once: a second D would place a second call, a
  // second +CHLD=2 undo the swap.
  savedSyntax_ = model_->GetSyntax();
  ATSyntax once = savedSyntax_;
  once.resendCount = 1;
  model_->SetSyntax(once);
  syntaxChanged_ = true;
  handsFree_ = model_->SupportsHandsFree();
  return true;
}

void CVoiceCallDlg::PlaceControls() {
  GetDlgItem(kBandLabel)->ShowWindow(plat::ui::SW_HIDE);
  GetDlgItem(kBand)->ShowWindow(plat::ui::SW_HIDE);
  // The id is captured by value, since each face is drawn long after the loop has ended. The faces
  // also hold this window's pointer and so depend on it staying alive.
  for (int id = kFirstKey; id <= kLastKey; ++id) {
    InstallCallButtonFace(*this, id, [this, id](plat::ui::DeviceContext& dc, const plat::ui::Rect& r) {
      DrawSkinButton(id, dc, r);
    });
  }
  for (int id : {kCallKey, kHangUpKey, kBookKey, kMenuKey, kDisplay, kSignal, kPacketData, kMuteIndicator}) {
    InstallCallButtonFace(*this, id, [this, id](plat::ui::DeviceContext& dc, const plat::ui::Rect& r) {
      DrawSkinButton(id, dc, r);
    });
  }
}

// Draws one control according to its id. The display, the two status pictures and the mute
// indicator return early; what remains are keys, which get a piece of the skin first and their
// colour or label on top.
void CVoiceCallDlg::DrawSkinButton(int id, plat::ui::DeviceContext& dc, const plat::ui::Rect& rect) {
  QWidget& control = Control(id);
  // The control's place in its parent serves as the source rectangle in the skin: a key at 20,150
  // of 40 by 30 copies just that rectangle of the picture to its own corner.
  const QRect at = control.geometry();
  QPainter& painter = dc.painter();
  if (id == kDisplay) {
    painter.fillRect(QRect(0, 0, rect.Width(), rect.Height()), Qt::black);
    painter.setPen(QColor(0, 255, 0));
    QFont font("Arial");
    font.setPixelSize(13);
    painter.setFont(font);
    // A message reading in progress takes precedence over a status text, and that over the number.
    // With no status text, the name "Office" and the number 123 show as "Office 123".
    std::string text = reading_          ? Text(kVoiceReadingText)
                       : displayChanged_ ? display_
                                         : (m_name.empty() ? m_number : m_name + " " + m_number);
    painter.drawText(QRect(57, 3, rect.Width() - 60, rect.Height() - 6), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(text));
    return;
  }
  if (id == kSignal || id == kPacketData) {
    const QImage& under = pressed_;
    if (!under.isNull()) painter.drawImage(QPoint(0, 0), under, at);
    // Pictures 0 to 5 are signal levels, with higher levels held at 5, so a level of 9 draws
    // picture 5. A negative level, which means that none is known, draws picture 8. The packet
    // data control uses 6 when attached and 7 when not.
    const int image = id == kSignal ? (signal_ < 0 ? 8 : std::min(signal_, 5)) : (attached_ ? 6 : 7);
    (void)signalIcons_.Draw(dc, image, {0, 0}, plat::ui::ILD_TRANSPARENT);
    return;
  }
  if (id == kMuteIndicator) {
    // Without an active call the idle picture is shown whatever muted_ says.
    const QImage picture = VoiceCallBitmap(!inCall_ ? kVoiceMuteIdle : muted_ ? kVoiceMuteOn : kVoiceMuteOff);
    if (!picture.isNull()) painter.drawImage(QRect(0, 0, rect.Width(), rect.Height()), picture);
    return;
  }
  // Pressing a key changes no more than the source picture, the colour shade and the label colour;
  // pressedKey_ is -1 while no key is down.
  const QImage& skin = id == pressedKey_ ? pressed_ : released_;
  if (!skin.isNull()) painter.drawImage(QPoint(0, 0), skin, at);
  if (const VoiceKeyFace* face = VoiceKeyFaceOf(id)) {
    // The call keys below the keypad, each with its colour and its name:
    // the skin holds no picture of them at these places.
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = id == pressedKey_ ? face->colour.darker(140) : face->colour;
    painter.setBrush(colour);
    painter.setPen(colour.darker(160));
    painter.drawRoundedRect(QRectF(0.5, 0.5, rect.Width() - 1.0, rect.Height() - 1.0), 6, 6);
    painter.setPen(Qt::white);
    QFont font = control.font();
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, rect.Width(), rect.Height()), Qt::AlignCenter | Qt::TextWordWrap,
                     QString::fromUtf8(face->label));
    return;
  }
  if (id >= kFirstKey && id <= kLastKey) {
    painter.setPen(id == pressedKey_ ? QColor(240, 240, 240) : QColor(20, 24, 30));
    QFont font = control.font();
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    // The label table runs in id order from kFirstKey, like kVoiceKeyChars, so the two have to be
    // changed together.
    painter.drawText(QRect(0, 0, rect.Width(), rect.Height()), Qt::AlignCenter,
                     QString::fromLatin1(kVoiceKeyLabels[static_cast<std::size_t>(id - kFirstKey)]));
  }
}

bool CVoiceCallDlg::OnEraseBackground(plat::ui::DeviceContext& dc) { return CBackGroundDialog::OnEraseBackground(dc); }

// True at once without a ring thread. Otherwise the wait has no time limit, and the window stands
// still until the thread answers. The callers here go on whatever the result.
bool CVoiceCallDlg::WaitCallLock() {
  // The ring thread answers its event whenever it is not handling a ring;
  // a model operation never runs beside that handling.
  return ring_ == nullptr || ring_->WaitEvent(plat::kInfinite) != 0;
}

// Buttons are matched first, then menu items. A click with an unknown button id falls through to
// the menu switch on purpose: in Win32 a menu command carries the same code 0 as a button click.
// Ids found in neither go to the base class.
bool CVoiceCallDlg::OnCommand(unsigned id, unsigned code) {
  if (code == plat::ui::BN_CLICKED) {
    if (id >= static_cast<unsigned>(kFirstKey) && id <= static_cast<unsigned>(kLastKey)) {
      OnKey(static_cast<int>(id));
      return true;
    }
    switch (id) {
      case kCallKey: OnCall(); return true;
      case kHangUpKey: OnHangUp(); return true;
      case kMenuKey: ShowCallMenu(215, 225); return true;
      case kBookKey: PickFromBook(); return true;
      case kMute:
      case kMuteIndicator: ToggleMute(); return true;
      default: break;
    }
  }
  switch (id) {
    case CCallListMenu::kDial: Dial(); return true;
    case CCallListMenu::kNextCaller: NextCaller(); return true;
    case CCallListMenu::kConference:
      if (CountVoiceCalls(calls_).voice > 0) (void)Hold("3");
      return true;
    case CCallListMenu::kHangUpAndAccept:
      if (CountVoiceCalls(calls_).voice > 0) (void)Hold("1");
      return true;
    case CCallListMenu::kCloseCall: {
      // Without exactly one selected row this is -1, which matches none of the calls, and the
      // command does nothing.
      const int selected = SelectedCallId();
      for (const CallEntry& c : calls_) {
        if (c.index != selected) continue;
        (void)Hold(c.state == 4 || c.state == 5 ? std::string("0") : "1" + std::to_string(c.index));
      }
      return true;
    }
    default: break;
  }
  if (id >= kVoiceRecentFirst && id <= kVoiceRecentLast) {
    const auto recent = RecentNumbers(kVoiceRecentLast - kVoiceRecentFirst + 1);
    // The menu id's distance from the first one is the place in the recent numbers, which are read
    // again here: 32834 means the third. The size test ignores an id beyond the end of the list.
    const std::size_t n = id - kVoiceRecentFirst;
    if (n < recent.size()) {
      m_number = recent[n]->number;
      m_name.clear();
      ShowNumber();
      Dial();
    }
    return true;
  }
  return CBackGroundDialog::OnCommand(id, code);
}

// The edit field is the source of the number: m_number is overwritten by it, so code that sets
// m_number has to call ShowNumber before anything reads the field again.
std::string CVoiceCallDlg::TakeTypedNumber() {
  m_number = GetDlgItemText(kNumber);
  return m_number;
}

// Clearing displayChanged_ takes a status text, such as the volume, off the display and lets the
// number show again.
void CVoiceCallDlg::ShowNumber() {
  SetDlgItemText(kNumber, m_number);
  displayChanged_ = false;
  GetDlgItem(kDisplay)->Invalidate();
}

void CVoiceCallDlg::ShowDisplayText(const std::string& text) {
  display_ = text;
  displayChanged_ = true;
  GetDlgItem(kDisplay)->Invalidate();
}

// Shows the key as pressed, then treats it by its kind. During an active call the digits, star and
// hash go out as tones; otherwise they are added to the number. The typed number is taken from the
// field first, so edits by keyboard are kept.
void CVoiceCallDlg::OnKey(int id) {
  pressedKey_ = id;
  // Painted at once by repaint, because the sleep that follows blocks the event loop and a queued
  // update would not show until the key was up again.
  Control(id).repaint();
  plat::Sleep(200);
  pressedKey_ = -1;
  Control(id).repaint();
  // Zero stands for the three keys without a character of their own. Key 705, for example, is
  // index 5 and gives '5'.
  const char c = kVoiceKeyChars[static_cast<std::size_t>(id - kFirstKey)];
  (void)TakeTypedNumber();
  const bool active = CountVoiceCalls(calls_).active > 0;
  if (id == kOptionsKey) {
    // The sheet works on the same model, so the timers' readings are held off until it closes.
    busy_ = true;
    CCallOptionSheet sheet(callsheet::kCaption, model_, CallOptionContext{context_.frame, context_.document, nullptr}, this);
    (void)sheet.DoModal();
    busy_ = false;
  } else if (id == kVoiceMailKey) {
    VoiceMailKey();
    // VoiceMailKey has set the number and gone through the call key already; the clearing and
    // redrawing below would only disturb that.
    return;
  } else if (id == kBackspaceKey) {
    if (!active && !m_number.empty()) m_number.pop_back();
  } else if (c == '+') {
    // Numbers grow to 31 characters at most: one of 30 takes another, one of 31 stays as it is.
    // During an active call the plus is dropped, not sent as a tone.
    if (!active && m_number.size() < 31) m_number += c;
  } else if (c != 0) {
    if (active) {
      SendTone(c);
    } else if (m_number.size() < 31) {
      m_number += c;
    }
  }
  m_name.clear();
  ShowNumber();
}

void CVoiceCallDlg::PickFromBook() {
  if (context_.document == nullptr) return;
  // Unlike with the option sheet, busy_ stays unset here, so calls are still read behind the
  // chooser. CheckMessages passes choosing_ on to the frame.
  choosing_ = true;
  CSelectNumbersDlg dlg(context_.document, nullptr, this);
  const int result = dlg.DoModal();
  choosing_ = false;
  if (result != plat::ui::IDOK) return;
  // The last number chosen, in contact and number order.
  const CContactNumber* last = nullptr;
  // The chooser leaves its marks on the document's own numbers, so the result is collected there.
  // Each match replaces the one before; entries without a number are passed over.
  for (const auto& contact : context_.document->contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      const CContactNumber& entry = contact->GetNumber(i);
      if (entry.IsSelected() && !entry.GetNumber().empty()) last = &entry;
    }
  }
  if (last == nullptr) return;
  // Cut to the limit that the keypad keeps: of 35 characters the last 4 are lost.
  m_number = last->GetNumber().substr(0, 31);
  ShowNumber();
  // Set after ShowNumber, because a change of the number field runs the handler that clears
  // m_name.
  m_name = last->GetName();
}

void CVoiceCallDlg::SendTone(char key) {
  if (model_ == nullptr) return;
  WaitCallLock();
  // The two-second limit holds for this one command; the former value is put back right after it.
  // The phone's answer is not evaluated, so a refused tone passes silently.
  const std::uint32_t previous = model_->SetTimeout(2000);
  char answer[64] = {};
  (void)model_->QueryValue(plat::Format("+VTS=\"%c\"", key), answer, sizeof answer);
  (void)model_->SetTimeout(previous);
}

// Takes the stored voice mail number, or lets the user enter one when there is none; cancelling or
// an empty number ends it. The number then goes through OnCall and not straight to Dial, so calls
// already present are treated as with the call key.
void CVoiceCallDlg::VoiceMailKey() {
  std::string number = CVoiceMailDlg::GetVoiceMailNumber(context_.profile, CVoiceMailDlg::DefaultLogoFile());
  if (number.empty()) {
    CVoiceMailDlg dlg(context_.profile, this);
    if (dlg.DoModal() != plat::ui::IDOK) return;
    number = dlg.m_number;
  }
  if (number.empty()) return;
  m_number = number;
  m_name.clear();
  ShowNumber();
  OnCall();
}

// volume_ records what the user set, sentVolume_ what the phone accepted. As the second changes
// only on success, an unchanged position is not sent twice, while one that was refused can be sent
// again.
void CVoiceCallDlg::SendVolume(int volume) {
  volume_ = volume;
  if (model_ == nullptr || volume == sentVolume_) return;
  WaitCallLock();
  if (model_->SetVolume(volume) == 1) sentVolume_ = volume;
}

void CVoiceCallDlg::ToggleMute() {
  if (model_ == nullptr || CountVoiceCalls(calls_).active == 0) return;
  WaitCallLock();
  // The flag and the indicator change only after the phone has agreed, so a refusal leaves both as
  // they were.
  if (model_->SetMute(!muted_) != 1) return;
  muted_ = !muted_;
  GetDlgItem(kMuteIndicator)->Invalidate();
}

std::string CVoiceCallDlg::NameOf(const std::string& number) const {
  if (context_.document == nullptr || number.empty()) return {};
  const CContactNumber* entry = context_.document->FindNumber(number);
  return entry != nullptr ? entry->GetName() : std::string();
}

// The call key's meaning depends on the calls present and on whether a number is typed;
// DecideCallKey makes that choice. The ring is stopped first in every case, and the local mute and
// hold flags start afresh without a command to the phone.
void CVoiceCallDlg::OnCall() {
  StopRing();
  (void)TakeTypedNumber();
  muted_ = false;
  held_ = false;
  switch (DecideCallKey(CountVoiceCalls(calls_), !m_number.empty())) {
    case CallKeyAction::Answer:
      WaitCallLock();
      (void)model_->AnswerCall();
      break;
    case CallKeyAction::NextCaller: NextCaller(); break;
    case CallKeyAction::Dial: Dial(); break;
    case CallKeyAction::FillLastNumber: {
      const auto recent = RecentNumbers(1);
      if (recent.empty()) {
        (void)Box(Text(kVoiceEnterNumber), plat::ui::MB_ICONINFORMATION);
        break;
      }
      // Shown, not dialled: the call key again dials it.
      m_number = recent[0]->number;
      m_name.clear();
      ShowNumber();
      break;
    }
    case CallKeyAction::Nothing: break;
  }
}

// Puts off dialling while busy_, then looks up the contact, clears the field, holds an active call
// if there is one and sends the number. The lookup runs only without a name, since a number picked
// from the address book brings its own.
void CVoiceCallDlg::Dial() {
  if (model_ == nullptr) return;
  // The reading of the calls (or a chooser) is running below this: the
  // number is dialled once it ended, not in the middle of it.
  if (busy_) {
    (void)SetTimer(kVoiceTimerDial, kVoiceDialWaitMs);
    return;
  }
  std::string number = TakeTypedNumber();
  if (number.empty()) return;
  if (m_name.empty()) {
    if (context_.document != nullptr) {
      if (const CContactNumber* entry = FindCallEntry(*context_.document, number)) {
        m_name = entry->GetName();
        // The number as stored with the contact replaces the typed form, so a match can change
        // what is sent to the phone.
        number = entry->GetNumber();
      }
    }
  }
  // The field is emptied before the phone is asked; the local copy carries the number from here
  // on.
  m_number.clear();
  SetDlgItemText(kNumber, "");
  // Whatever the number came from, only dial characters go to the phone.
  if (!CleanDialString(number)) return;
  const VoiceCallCounts counts = CountVoiceCalls(calls_);
  if (counts.voice > 0) {
    // A second call needs the first on hold. If the phone refuses that, Hold has already told the
    // user and nothing is dialled. When the calls present are all inactive, the hold is skipped.
    if (counts.active > 0 && !Hold("2")) return;
    WaitCallLock();
    if (model_->DialVoice(number, true) != 1) (void)Box(Text(kVoiceDialError), plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  WaitCallLock();
  // Marks that a call was really placed. OnTimer needs this before it may close a window that was
  // opened to dial at once, as until then an empty call list means nothing.
  if (model_->DialVoice(number, true) == 1) placedCallDialled_ = true;
}

void CVoiceCallDlg::NextCaller() {
  const VoiceCallCounts counts = CountVoiceCalls(calls_);
  if (counts.voice == 0 || model_ == nullptr) return;
  if (counts.voice == 1 && counts.incoming == 1) {
    // The one ringing call: the same as the call key (the ring stops now,
    // not at the next reading).
    OnCall();
    return;
  }
  // "2" puts the active call on hold and takes up the other one. For a single call it therefore
  // switches between hold and active.
  if (!Hold("2")) return;
  // Follows the swaps: the first makes held_ true, the second false again. On that return a mute
  // that was on is sent once more, so that the phone agrees with muted_.
  held_ = !held_;
  if (!held_ && muted_) {
    WaitCallLock();
    (void)model_->SetMute(true);
  }
}

// Sends one call-hold command and reports whether the phone took it. A result other than 1 selects
// the refusal text; callers that gather several failures pass false for showError and tell the
// user themselves.
bool CVoiceCallDlg::Hold(const std::string& argument, bool showError) {
  if (model_ == nullptr) return false;
  WaitCallLock();
  int value = -1;
  const int result = model_->CallHold(argument, &value);
  if (result == 1) return true;
  if (showError) (void)Box(VoiceCallRefusalText(result), plat::ui::MB_ICONEXCLAMATION);
  return false;
}

// Gives the phone's index of the selected call, which RebuildCallList stored as the row's data, or
// -1 unless exactly one row is selected. The cast is there because Item is reached through a
// non-const window.
int CVoiceCallDlg::SelectedCallId() const {
  auto* self = const_cast<CVoiceCallDlg*>(this);
  auto& list = self->Item<plat::ui::ReportList>(kCallList);
  if (list.GetSelectedCount() != 1) return -1;
  const int row = list.GetNextItem(-1, plat::ui::LVNI_SELECTED);
  return row >= 0 ? static_cast<int>(list.GetItemData(row)) : -1;
}

// Clears the typed number, then lets DecideHangUp choose the command from the calls and the
// selection. An empty argument means that there is nothing to end.
void CVoiceCallDlg::OnHangUp() {
  StopRing();
  (void)TakeTypedNumber();
  m_number.clear();
  SetDlgItemText(kNumber, "");
  const HangUpAction action = DecideHangUp(calls_, SelectedCallId());
  if (action.argument.empty()) return;
  if (!action.ask) {
    if (Hold(action.argument)) return;
    // The selected one of several calls would not end: the user is asked
    // about ending them all.
    const VoiceCallCounts counts = CountVoiceCalls(calls_);
    // The question about all calls follows a failure only when two or more are active and the
    // incoming count is not one; otherwise the refusal already shown is the end of it.
    if (counts.incoming == 1 || counts.active <= 1) return;
  }
  const int voice = CountVoiceCalls(calls_).voice;
  if (Box(plat::Format(Text(kVoiceEndCallsQuestion), voice), plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) ==
      plat::ui::IDYES) {
    (void)Hold("1");
  }
}

// Ends the voice calls one by one, waits for the phone to report them gone, and closes the window
// only then. If calls remain after the wait, the window stays open and its timers go on.
void CVoiceCallDlg::Close() {
  StopRing();
  // Keeps the one-second timer away from the calls while they are read here; a message box below
  // would otherwise let it run in between.
  closing_ = true;
  // The calls as they are now: one that ended since the last second's
  // reading is not hung up again (the phone would refuse, and the user be
  // told of an error that is none); one that ended goes to the journal.
  if (ReadCalls()) {
    // Tick does its main work once per second of the stopwatch. Without this reset, a tick already
    // made in second 12 would make this one skip the list and the journal.
    lastSecond_ = -1;
    Tick();
  }
  bool failed = false;
  for (const CallEntry& call : calls_) {
    if (call.mode != 0) continue;
    // Each call is addressed by its index, so call 2 is ended with "12". Refusals are gathered
    // into one message after the loop instead of one box per call.
    if (!Hold("1" + std::to_string(call.index), false)) failed = true;
  }
  if (failed) (void)Box(Text(kVoiceCloseError), plat::ui::MB_ICONEXCLAMATION);
  // At most ten rounds of one second each. Every round reads the calls again and ticks, so those
  // that end during the wait still reach the journal.
  for (int second = 0; second < kVoiceCloseWaitSeconds && CountVoiceCalls(calls_).voice > 0; ++second) {
    plat::Sleep(1000);
    (void)ReadCalls();
    lastSecond_ = -1;
    Tick();
  }
  closing_ = false;
  if (CountVoiceCalls(calls_).voice > 0) return;
  KillTimer(kVoiceTimerDial);
  KillTimer(kVoiceTimerSignal);
  KillTimer(kVoiceTimerMessages);
  KillTimer(kVoiceTimerCalls);
  EndDialog(plat::ui::IDCANCEL);
}

// The calls are read into a local list and moved over only on success, so a failed reading leaves
// the last known calls in place.
bool CVoiceCallDlg::ReadCalls() {
  if (model_ == nullptr) return false;
  WaitCallLock();
  std::vector<CallEntry> calls;
  int count = 0;
  if (model_->ListCalls(&calls, &count) != 1) return false;
  calls_ = std::move(calls);
  return true;
}

void CVoiceCallDlg::OnTimer(std::uintptr_t id) {
  // A tick that falls into other work is dropped, not queued; the timers repeat and come again.
  // This also covers a postponed Dial, whose timer stays set until a tick finds busy_ cleared.
  if (busy_) return;
  switch (id) {
    case kVoiceTimerDial:
      // Makes the repeating timer a single shot: Dial sets it again itself if it has to wait once
      // more.
      KillTimer(kVoiceTimerDial);
      Dial();
      return;
    case kVoiceTimerCalls: {
      if (closing_) return;
      busy_ = true;
      if (canListCalls_) {
        bool read = false;
        // One or two failed readings are forgiven; the third in a row counts as a lost phone.
        for (int attempt = 0; attempt < 3 && !read; ++attempt) read = ReadCalls();
        if (!read) {
          // Stopped before the message box opens, whose own loop would otherwise let the next
          // second's tick in to fail and open another box.
          KillTimer(kVoiceTimerCalls);
          busy_ = false;
          // The program's own word for a phone that stopped answering: what
          // the user sees from now on is the computer's data.
          (void)Box(plat::LoadResourceString(prompt::kUseComputerData)
                        .value_or(std::string(prompt::kUseComputerDataText)),
                    plat::ui::MB_ICONEXCLAMATION);
          EndDialog(plat::ui::IDCANCEL);
          return;
        }
      }
      // Runs even when the phone cannot list its calls, on a calls_ that is then empty.
      Tick();
      busy_ = false;
      // A window that placed its call itself ends with that call (the
      // emergency mode ends with its window).
      // A call the phone never listed (it ended before the first reading)
      // counts as ended after three readings without it.
      if (m_dialAtOnce && canListCalls_ && placedCallDialled_) {
        const int voice = CountVoiceCalls(calls_).voice;
        if (voice > 0) placedCallSeen_ = true;
        // A listed call sets the count back to 0. Readings of 0, 0 and 0 calls after dialling end
        // the window at the third; readings of 1 and then 0 end it at once, because the call had
        // been seen.
        emptyReadings_ = voice > 0 ? 0 : emptyReadings_ + 1;
        if (voice == 0 && (placedCallSeen_ || emptyReadings_ >= 3)) {
          KillTimer(kVoiceTimerSignal);
          KillTimer(kVoiceTimerMessages);
          KillTimer(kVoiceTimerCalls);
          EndDialog(plat::ui::IDOK);
        }
      }
      return;
    }
    case kVoiceTimerSignal:
      // The signal is left alone during an active call. With incoming_ set, the reading made in
      // OnInitDialog is the only one.
      if (CountVoiceCalls(calls_).active == 0 && !incoming_) ReadSignal();
      return;
    case kVoiceTimerMessages:
      if (CountVoiceCalls(calls_).voice == 0 && model_ != nullptr) CheckMessages();
      return;
    case kVoiceTimerRing:
      if (ringing_) PlayRing();
      return;
    default: return;
  }
}

// Reads the phone's messages into the document and offers the new ones to the frame. The display
// is repainted at once before the reading, since the exchange blocks the event loop and the notice
// would otherwise appear too late.
void CVoiceCallDlg::CheckMessages() {
  if (context_.document == nullptr) return;
  busy_ = true;
  reading_ = true;
  Control(kDisplay).repaint();
  WaitCallLock();
  std::vector<RawMessageRecord> entries;
  int sim = -1;
  int phone = -1;
  std::vector<CMessageRecord*> fresh;
  // If the listing fails, fresh stays empty and the function ends below without calling the frame.
  if (model_->ListAllMessages(entries, 4, &sim, &phone) == 1) fresh = context_.document->AddPolledMessages(entries);
  // What arrived during the call is new to the user, whatever the phone
  // says of it.
  for (CMessageRecord* message : fresh) {
    if (message->IsReceived()) message->status = 0;
  }
  reading_ = false;
  Control(kDisplay).repaint();
  // Released before the frame is called: while the user considers its question, the timers go on
  // reading the calls.
  busy_ = false;
  if (fresh.empty() || !context_.newMessages) return;
  // The frame shows them and asks whether to look at them now (it only
  // tells while the address-book chooser is open over the window).
  if (context_.newMessages(fresh, choosing_) == plat::ui::IDYES) Close();
}

// Brings the window up to date with calls_. The table, list and journal are handled once per whole
// second, as the timer may fire twice within one; the mute indicator is looked at on each call.
void CVoiceCallDlg::Tick() {
  // Milliseconds are cut to whole seconds, so 2999 is still second 2.
  const std::int64_t second = stopwatch_.GetElapsed() / 1000;
  const VoiceCallCounts before = CountVoiceCalls(calls_);
  if (second != lastSecond_) {
    lastSecond_ = second;
    // The copy is needed after the update: a call that is in the old table but missing from calls_
    // has ended, and AddToJournal finds it by that comparison.
    const CallTable previous = table_;
    table_ = UpdateCallTable(previous, calls_, second);
    RebuildCallList();
    AddToJournal(previous);
  }
  const VoiceCallCounts counts = CountVoiceCalls(calls_);
  const bool wasInCall = inCall_;
  inCall_ = counts.active > 0;
  if (wasInCall != inCall_ || before.active != counts.active) GetDlgItem(kMuteIndicator)->Invalidate();
}

void CVoiceCallDlg::AddToJournal(const CallTable& previous) {
  const std::time_t now = static_cast<std::time_t>(plat::FileTimeToUnix(plat::FileTimeNow()));
  for (CCallJournalRecord& record : EndedCallRecords(previous, calls_, now)) {
    if (context_.document == nullptr) continue;
    // Saved before the record is moved into the document, because the callback below still needs
    // it.
    const int direction = record.direction;
    // A null result means that the document did not take the record, and the callback is then not
    // told of a change.
    if (context_.document->AddCallRecord(std::make_unique<CCallJournalRecord>(std::move(record))) == nullptr) continue;
    if (context_.journalChanged) context_.journalChanged(direction);
  }
}

// Fills the list anew from calls_ and switches the ring on or off. Calls whose mode is not 0 get
// no row, so row numbers and positions in calls_ can differ; the call's index is kept as row data
// for that reason.
void CVoiceCallDlg::RebuildCallList() {
  auto& list = Item<plat::ui::ReportList>(kCallList);
  // Remembered by the call's index, not by its row, so the selection stays with the same call when
  // an earlier one disappears.
  const int selected = SelectedCallId();
  list.SetRedraw(false);
  (void)list.DeleteAllItems();
  bool ringingNow = false;
  int row = 0;
  for (const CallEntry& call : calls_) {
    if (call.mode != 0) continue;
    // The state texts follow one another from 9930, so state 4 takes text 9934. An active call,
    // state 0, gets picture 5 and the others picture 6.
    const int at = list.InsertItem(row++, Text(kVoiceFirstStateText + static_cast<std::uint32_t>(call.state)),
                                   call.state == 0 ? 5 : 6);
    const auto tracked = std::find_if(table_.begin(), table_.end(), [&](const TrackedCall& t) { return t.id == call.index; });
    if (tracked != table_.end()) (void)list.SetItemText(at, 1, tracked->duration);
    const std::string name = NameOf(call.number);
    (void)list.SetItemText(at, 2, name.empty() ? call.number : name);
    (void)list.SetItemData(at, static_cast<std::uint64_t>(call.index));
    if (call.index == selected) (void)list.SetItemState(at, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
    if (call.state == 4 || call.state == 5) ringingNow = true;
  }
  list.SetRedraw(true);
  // Acts on changes only: as this runs every second, starting without the test would begin the
  // sound anew each time.
  if (ringingNow && !ringing_) StartRing();
  if (!ringingNow && ringing_) StopRing();
}

void CVoiceCallDlg::PlayRing() {
  std::error_code error;
  // The error code overload turns a path that cannot be examined into silence instead of an
  // exception.
  if (ringFile_.empty() || !std::filesystem::exists(ringFile_, error)) return;
  // In the background and never a default sound in place of a bad file.
  (void)plat::PlayWaveFile(ringFile_, plat::kSoundAsync);
}

// Plays at once and then every three seconds through OnTimer, until StopRing clears the flag and
// the timer.
void CVoiceCallDlg::StartRing() {
  ringing_ = true;
  PlayRing();
  (void)SetTimer(kVoiceTimerRing, 3000);
}

void CVoiceCallDlg::StopRing() {
  // Harmless when nothing rings, so handlers and the destructor can call it without asking. It
  // also leaves a sound alone that was not started as a ring.
  if (!ringing_) return;
  ringing_ = false;
  KillTimer(kVoiceTimerRing);
  plat::StopWaveSound();
}

void CVoiceCallDlg::ReadSignal() {
  if (model_ == nullptr) return;
  WaitCallLock();
  // Stays at -1 if the phone gives no level, which DrawSkinButton shows as unknown.
  int level = -1;
  int service = 0;
  (void)model_->GetSignal(&level, &service);
  signal_ = level;
  WaitCallLock();
  // A negative or zero answer counts as not attached, so an error looks the same as no packet
  // data.
  attached_ = model_->IsGprsAttached() > 0;
  GetDlgItem(kSignal)->Invalidate();
  GetDlgItem(kPacketData)->Invalidate();
}

// The pointers lead to records owned by the document and are good only while it keeps them.
// Without a document the result comes from an empty journal.
std::vector<const CCallJournalRecord*> CVoiceCallDlg::RecentNumbers(std::size_t count) const {
  std::vector<const CCallJournalRecord*> journal;
  if (context_.document != nullptr) {
    for (const auto& r : context_.document->calls()) journal.push_back(r.get());
  }
  return RecentCallRecords(journal, count);
}

// Builds the menu anew from the present calls, selection and recent numbers, and shows it at a
// point given in window coordinates. The chosen item comes back to this window through OnCommand.
void CVoiceCallDlg::ShowCallMenu(int x, int y) {
  CCallListMenu menu(nuvedition::GetEditionTexts(), this);
  const VoiceCallCounts counts = CountVoiceCalls(calls_);
  const bool selected = SelectedCallId() >= 0;
  const auto enable = [&menu](unsigned id, bool on) {
    (void)menu.EnableMenuItem(id, plat::ui::MF_BYCOMMAND | (on ? plat::ui::MF_ENABLED : plat::ui::MF_GRAYED));
  };
  const std::vector<const CCallJournalRecord*> recent = RecentNumbers(kVoiceRecentCount);
  if (!recent.empty()) {
    // "Dial" becomes the recent numbers, each with its direction's picture.
    auto numbers = std::make_unique<CIconMenu>(0, 0, nuvedition::GetEditionTexts(), this);
    (void)numbers->LoadImageList(kVoiceListIcons, 16, 1, plat::ui::RGB(255, 0, 255));
    for (std::size_t i = 0; i < recent.size(); ++i) {
      const CCallJournalRecord& record = *recent[i];
      const std::string name = NameOf(record.number);
      // OnCommand turns this id back into an index, so the order here has to be that of
      // RecentNumbers.
      const unsigned id = kVoiceRecentFirst + static_cast<unsigned>(i);
      (void)numbers->AppendMenu(plat::ui::MF_STRING, id, name.empty() ? record.number : record.number + " [" + name + "]");
      (void)numbers->SetItemIcon(id, plat::ui::MF_BYCOMMAND, RecentNumberImage(record));
    }
    for (int at = 0; at < menu.GetMenuItemCount(); ++at) {
      if (menu.GetMenuItemID(at) != CCallListMenu::kDial) continue;
      // The text is fetched before the item is removed, and the popup goes in at the same
      // position, so the menu keeps its order and wording. The loop stops there because the
      // positions have just changed.
      const std::string text = menu.GetMenuString(static_cast<unsigned>(at), plat::ui::MF_BYPOSITION);
      (void)menu.RemoveMenu(static_cast<unsigned>(at), plat::ui::MF_BYPOSITION);
      (void)menu.InsertPopup(static_cast<unsigned>(at), plat::ui::MF_BYPOSITION, std::move(numbers), text);
      break;
    }
  } else {
    // Without a journal to choose from, the plain item stays and needs a typed number; it is
    // greyed while a call comes in.
    enable(CCallListMenu::kDial, counts.incoming == 0 && !GetDlgItemText(kNumber).empty());
  }
  enable(CCallListMenu::kNextCaller, counts.voice > 0 && counts.alerting == 0);
  // "Next caller" says what it will do with the calls there are.
  std::uint32_t nextText = kVoiceNextCallerText;
  // A lone incoming call gives "answer", an incoming one beside others "hold and accept". A single
  // other call gives "put on hold" if it is active and selected, else "activate". Two or more
  // without an incoming one keep the general text.
  if (counts.voice == 1 && counts.incoming == 1) {
    nextText = kVoiceAnswerText;
  } else if (counts.incoming > 0) {
    nextText = kVoiceHoldAndAcceptText;
  } else if (counts.voice <= 1) {
    bool selectedActive = false;
    for (const CallEntry& c : calls_) selectedActive = selectedActive || (c.index == SelectedCallId() && c.state == 0);
    nextText = selectedActive ? kVoicePutOnHoldText : kVoiceActivateText;
  }
  // ModifyMenu sets the item's flags anew, so the greyed state chosen above is read first and
  // passed along; otherwise the item would become available again.
  const unsigned nextState = menu.GetMenuState(CCallListMenu::kNextCaller, plat::ui::MF_BYCOMMAND) &
                             (plat::ui::MF_GRAYED | plat::ui::MF_DISABLED);
  (void)menu.ModifyMenu(CCallListMenu::kNextCaller, plat::ui::MF_BYCOMMAND | plat::ui::MF_STRING | nextState,
                        CCallListMenu::kNextCaller, Text(nextText));
  (void)menu.SetItemIcon(CCallListMenu::kNextCaller, plat::ui::MF_BYCOMMAND, 1);
  enable(CCallListMenu::kConference, counts.voice >= 2);
  enable(CCallListMenu::kCloseCall, counts.voice > 0 && selected);
  enable(kVoiceCallMenuSelectedItem, counts.voice > 0 && selected);
  // "Hang up and accept the incoming call" only with an incoming call among others.
  if (!(counts.incoming > 0 && counts.voice > 1)) (void)menu.RemoveMenu(CCallListMenu::kHangUpAndAccept, plat::ui::MF_BYCOMMAND);
  unsigned defaultItem = plat::ui::kNoMenuItem;
  // The default is the likeliest step: the next caller when one comes in or several calls exist,
  // closing for a single call, but taking it up again if it is held. Without calls it is "Dial",
  // unless the recent numbers have taken that item's place; then there is no default.
  if (counts.incoming > 0 || counts.voice > 1) {
    defaultItem = CCallListMenu::kNextCaller;
  } else if (counts.voice == 1) {
    defaultItem = counts.held == 1 ? CCallListMenu::kNextCaller : CCallListMenu::kCloseCall;
  } else if (recent.empty()) {
    defaultItem = CCallListMenu::kDial;
  }
  menu.SetDefaultItemId(defaultItem);
  const QPoint at = widget()->mapToGlobal(QPoint(x, y));
  (void)menu.TrackPopupMenu(plat::ui::TPM_LEFTALIGN | plat::ui::TPM_RIGHTBUTTON, at.x(), at.y(), this);
}

}  // namespace dravinsel
