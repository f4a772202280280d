#include "phonemanager/ui/messages/EMSPageMain.h"

#include <QWidget>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/access/text/GsmAlphabet.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/ui/ems/EMSAnimation.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSMelody.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/ems/EMSPicture.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "phonemanager/ui/messages/EMSSendProp.h"
#include "phonemanager/ui/messages/EMSViewer.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"
#include "platform/ui/ComboBox.h"
#include "ui_EMSPageMain.h"

namespace dravinsel {
namespace {

constexpr int kEmsText = 1012;
constexpr int kEmsParts = 1134;
constexpr int kEmsPreview = 1008;
constexpr int kEmsIllustrations = 1004;
constexpr int kEmsSounds = 999;
constexpr int kEmsAddIllustration = 1011;
constexpr int kEmsAddSound = 1013;
constexpr int kEmsMute = 1010;
constexpr int kEmsPicture = 1007;
constexpr int kEmsItemType = 1034;
constexpr int kEmsItemSize = 1035;
constexpr int kEmsHidden = 1027;
constexpr int kEmsClass = 1160;

// The tag of a medium (kind of the media lists' items).
std::string EmsMediaTag(int kind, const std::string& name) {
  const char letter = kind == CEMSMediaList::kPicture ? 'I' : kind == CEMSMediaList::kAnimation ? 'A' : 'S';
  return plat::Format("<%c>%s<!%c>", letter, name, letter);
}

// The characters of a text that the GSM alphabet (with its extension)
// lacks.
std::size_t OutsideGsmAlphabet(std::string_view ansi) {
  std::size_t outside = 0;
  for (const char16_t c : plat::AnsiToWide(ansi)) outside += gsm::FitsGsmAlphabet(std::u16string_view(&c, 1)) ? 0 : 1;
  return outside;
}

}  // namespace

CEMSPageMain::CEMSPageMain(CEMSSendProp& sheet)
    : CMessagePageMain(sheet, plat::ui::UiTemplate<Ui::EMSPageMain>(259), false), emsSheet_(sheet) {
  messageMap().OnCommand(kEmsAddIllustration, [this] { AddTag(Illustrations(), kEmsIllustrations); });
  messageMap().OnCommand(kEmsAddSound, [this] { AddTag(Sounds(), kEmsSounds); });
  messageMap().OnControl(plat::ui::LBN_DBLCLK, kEmsIllustrations, [this] { AddTag(Illustrations(), kEmsIllustrations); });
  messageMap().OnControl(plat::ui::LBN_DBLCLK, kEmsSounds, [this] { AddTag(Sounds(), kEmsSounds); });
  messageMap().OnControl(plat::ui::LBN_SELCHANGE, kEmsIllustrations, [this] {
    OnIllustrationSelected(Illustrations().GetCurSel());
  });
  messageMap().OnControl(plat::ui::LBN_SELCHANGE, kEmsSounds, [this] { OnSoundSelected(Sounds().GetCurSel()); });
  messageMap().OnCommand(kEmsMute, [this] { OnMute(); });
  messageMap().OnCommand(kEmsPreview, [this] { OnPreview(); });
}

CEMSPageMain::~CEMSPageMain() {
  StopMedia();
  if (dropTargetTaken_) editor().RevokeDropTarget();
}

CEMSMediaList& CEMSPageMain::Illustrations() { return Item<CEMSMediaList>(kEmsIllustrations); }
CEMSMediaList& CEMSPageMain::Sounds() { return Item<CEMSMediaList>(kEmsSounds); }

bool CEMSPageMain::OnInitDialog() {
  // The text the composer was given (a reply's, a forwarded or resent
  // message's) is the one accepted first, whatever it holds: showing it is
  // the editor's first change.
  lastAccepted_ = m_text;
  CMessagePageMain::OnInitDialog();
  editor().SetEmsMode(true);
  GetDlgItem(kEmsHidden)->ShowWindow(plat::ui::SW_HIDE);
  const EmsMediaLibraries& media = emsSheet_.media();
  if (media.midiOut == nullptr) {
    CheckDlgButton(kEmsMute, 1);
    GetDlgItem(kEmsMute)->EnableWindow(false);
  }
  CEMSMediaList& illustrations = Illustrations();
  illustrations.SetLibraries(media.animations, media.pictures);
  illustrations.SetOwner(this);
  CEMSMediaList& sounds = Sounds();
  sounds.SetOwner(this);
  if (media.pictures != nullptr) {
    for (int i = 0; i < media.pictures->GetCount(); ++i) {
      (void)illustrations.AddItem(media.pictures->GetAt(i)->GetName(), CEMSMediaList::kPicture);
    }
  }
  if (media.animations != nullptr) {
    for (int i = 0; i < media.animations->GetCount(); ++i) {
      (void)illustrations.AddItem(media.animations->GetAt(i)->GetName(), CEMSMediaList::kAnimation);
    }
  }
  if (media.melodies != nullptr) {
    for (int i = 0; i < media.melodies->GetCount(); ++i) {
      (void)sounds.AddItem(media.melodies->GetAt(i)->GetName(), CEMSMediaList::kSound);
    }
  }
  if (QWidget* area = widget()->findChild<QWidget*>("pictureArea")) {
    const QRect r = area->geometry();
    (void)picture_.Create(widget(), plat::ui::Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, kEmsPicture);
  }
  lastAccepted_ = m_text;
  Recount();
  return true;
}

bool CEMSPageMain::OnSetActive() {
  const bool first = !dropTargetTaken_;
  if (!CMessagePageMain::OnSetActive()) return false;
  if (first) {
    dropTargetTaken_ = true;
    if (!editor().RegisterDropTarget(emsSheet_.services().dropTargetHolder)) {
      (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), kEmsDropTargetFailed,
                                  plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    }
  }
  return true;
}

void CEMSPageMain::Recount() {
  if (widget() == nullptr) return;
  const std::string typed = editor().GetWindowText();
  const std::string text = plat::Utf8ToAnsi(typed);
  // A character the ANSI page lacks would reach the phone as '?'.
  if (OutsideGsmAlphabet(text) > OutsideGsmAlphabet(lastAccepted_) || plat::AnsiToUtf8(text) != typed) {
    // Only the GSM alphabet: a change that brings another character is
    // undone (those of the given text stay).
    editor().SetWindowText(plat::AnsiToUtf8(lastAccepted_));
    return;
  }
  m_text = text;
  CMessageRecord& message = sheet().message();
  message.SetTextAndEncoding(&m_text);
  message.kind = 1;
  const EmsMediaLibraries& media = emsSheet_.media();
  std::vector<EmsUserData> blocks;
  bool header = false;
  EmsReferenceCounters counters;  // counting only: the message's own references are given when it is sent
  const bool encoded = !text.empty() &&
                       EmsEncodeText(text, EmsCodingFor(text),
                                     media.animations != nullptr ? &media.animations->Codec() : nullptr,
                                     media.pictures != nullptr ? &media.pictures->Codec() : nullptr,
                                     media.melodies != nullptr ? &media.melodies->Codec() : nullptr, blocks, header,
                                     counters);
  parts_ = encoded ? static_cast<int>(blocks.size()) : 0;
  lastAccepted_ = text;
  SetDlgItemText(kEmsParts, std::to_string(parts_));
  GetDlgItem(kEmsPreview)->EnableWindow(!text.empty());
  UpdateAddButtons();
  UpdateSendButton();
}

void CEMSPageMain::UpdateAddButtons() {
  GetDlgItem(kEmsAddIllustration)->EnableWindow(Illustrations().GetCurSel() >= 0);
  GetDlgItem(kEmsAddSound)->EnableWindow(Sounds().GetCurSel() >= 0);
}

bool CEMSPageMain::RefusesOk() const {
  const auto& ems = emsSheet_.services().emsAbility;
  const int ability = ems ? ems() : 0;
  return ability == 1 || ability == 2;
}

void CEMSPageMain::AddTag(CEMSMediaList& list, int id) {
  const int index = list.GetCurSel();
  if (index < 0) return;
  const int kind = static_cast<int>(list.GetItemData(index));
  const std::string tag = EmsMediaTag(kind, plat::Utf8ToAnsi(list.GetText(index)));
  editor().ReplaceSel(plat::AnsiToUtf8(tag), true);
  editor().SetFocus();
  (void)id;
}

void CEMSPageMain::StopMedia() {
  if (animation_ != nullptr) animation_->Stop();
  if (melody_ != nullptr) melody_->Stop();
}

void CEMSPageMain::OnIllustrationSelected(int index) {
  UpdateAddButtons();
  if (animation_ != nullptr) animation_->Stop();
  animation_ = nullptr;
  CEMSMediaList& list = Illustrations();
  if (index < 0 || index >= list.GetCount()) return;
  const std::string name = plat::Utf8ToAnsi(list.GetText(index));
  const EmsMediaLibraries& media = emsSheet_.media();
  SetDlgItemText(kEmsItemType, list.GetText(index));
  if (list.GetItemData(index) == CEMSMediaList::kAnimation) {
    animation_ = media.animations != nullptr ? media.animations->FindByName(name) : nullptr;
    if (animation_ == nullptr) return;
    std::string size;
    if (animation_->GetKind() == CEMSAnimation::kPredefined) {
      size = plat::Format("Predefined (%d)", animation_->GetPredefinedNumber());
    } else {
      size = animation_->GetKind() == CEMSAnimation::kSmall ? " 8 x 8 " : "16 x 16";
    }
    SetDlgItemText(kEmsItemSize, size);
    animation_->Play(picture_.GetSafeHwnd(), kEmsAnimationPeriodMs);
    return;
  }
  const CEMSPicture* picture = media.pictures != nullptr ? media.pictures->FindByName(name) : nullptr;
  if (picture == nullptr) return;
  SetDlgItemText(kEmsItemSize, plat::Format("%d x %d", picture->GetWidth(), picture->GetHeight()));
  (void)picture_.SendMessage(kStmSetImage, kImageBitmap, reinterpret_cast<plat::LParam>(picture));
}

void CEMSPageMain::OnSoundSelected(int index) {
  UpdateAddButtons();
  if (melody_ != nullptr) melody_->Stop();
  melody_ = nullptr;
  CEMSMediaList& list = Sounds();
  const EmsMediaLibraries& media = emsSheet_.media();
  if (index < 0 || index >= list.GetCount() || media.melodies == nullptr) return;
  melody_ = media.melodies->FindByName(plat::Utf8ToAnsi(list.GetText(index)));
  if (melody_ != nullptr && media.midiOut != nullptr && IsDlgButtonChecked(kEmsMute) == 0) melody_->Play(media.midiOut);
}

void CEMSPageMain::OnMute() {
  if (melody_ == nullptr) return;
  const EmsMediaLibraries& media = emsSheet_.media();
  if (IsDlgButtonChecked(kEmsMute) != 0) {
    melody_->Stop();
  } else if (media.midiOut != nullptr) {
    melody_->Play(media.midiOut);
  }
}

void CEMSPageMain::OnPreview() {
  m_text = plat::Utf8ToAnsi(editor().GetWindowText());
  StopMedia();
  CEMSViewer viewer(false, this);
  (void)viewer.ShowModal(emsSheet_.media(), EmsViewerFont(), m_text);
  if (animation_ != nullptr) animation_->Play(picture_.GetSafeHwnd(), kEmsAnimationPeriodMs);
}

bool CEMSPageMain::OnApply() {
  m_text = plat::Utf8ToAnsi(editor().GetWindowText());
  if (!ApplyRecipients()) return false;
  CMessageRecord& message = sheet().message();
  message.SetTextAndEncoding(&m_text);
  message.kind = 1;
  message.ems = true;
  message.pendingAction = ComposerPendingAction(disposition(), sheet().GetRecipientCount() > 0, false, true);
  message.messageClass = m_class;
  return true;
}

}  // namespace dravinsel
