// The sound and video pane with its host: showing the selected object
// through a private copy, the cache states it follows, the attributes it
// records, and saving the selected part into the cache.
#include "kvshx/media/player/Videos.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "kvshx/media/engine/MediaEngine.h"
#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/player/ZrqMixer.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/KvcCacheClient.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/NSSurface.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTypes.h"

namespace kvshx {
namespace {

// Compares with the whole flag, so a flag of several bits counts only when all of them are set.
bool HasState(std::uint32_t state, std::uint32_t flag) { return (state & flag) == flag; }

std::string ExtensionOf(const std::filesystem::path& path) { return path.extension().string(); }

// A new empty file beside `target` with its extension (so the writers
// know its type); empty when none could be made.
std::filesystem::path NewFileBeside(const std::filesystem::path& target) {
  // For "/a/b.wav" the pattern is "/a/.saveXXXXXX.wav" and the suffix length 4 tells mkstemps to
  // leave ".wav" alone. It writes the chosen name into the pattern. Being in the target's folder,
  // the file can later be renamed over the target without crossing file systems. The caller must
  // rename or remove it.
  std::string pattern = (target.parent_path() / ".saveXXXXXX").string() + ExtensionOf(target);
  const int fd = ::mkstemps(pattern.data(), int(ExtensionOf(target).size()));
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

// Uses the error_code overload, so a file that is missing or cannot be removed does not throw out
// of a clean-up path.
void RemoveQuietly(const std::filesystem::path& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

std::u16string PlayerPaneText(const MediaConvertContext& context, std::uint32_t id) {
  std::u16string text = context.loadString ? context.loadString(id) : std::u16string();
  if (text.empty()) text = CAppDatas::GetInstance()->LoadStringOrOwn(id);
  return text;
}

// Replaces the first "%s" only, and does not search the inserted value, so a screen name that
// itself contains "%s" stays as it is. A text without the mark comes back unchanged.
std::u16string PlayerPaneFormat(std::u16string text, std::u16string_view value) {
  if (const std::size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, value);
  return text;
}

CVideos::CVideos(CNSViewBase* host, int mode) : CVideos(host, mode, MediaConvertContext::FromApplication()) {}

CVideos::CVideos(CNSViewBase* host, int mode, MediaConvertContext context)
    : CPreviewBase(host), mode_(mode), context_(std::move(context)) {
  m_nPaneMode = mode;
  Construct();
}

// The size and the splitter are settled before CreatePaneWindow, and the core comes last because
// it needs the pane's window handle for the timer and the graph's events.
void CVideos::Construct() {
  if (InFolderView()) {
    if (mode_ == kModeSound) {
      m_nPreviewWidth = m_nPreviewHeight = 180;
      m_Splitter.m_bResizable = false;
    } else {
      // A video pane offers its player only for a phone that takes videos.
      std::u16string phone;
      GetHost()->GetCurrentMobileName(phone, 520);
      // The second argument is the name's size in bytes with its terminator, two bytes per
      // character: a name of 5 characters gives 12.
      const CDeviceCaps caps(phone.c_str(), 2 * (phone.size() + 1));
      std::u16string extensions;
      const bool playsVideo = caps.HasDevice() && caps.GetNextVideoFormat(0, extensions) >= 0;
      if (playsVideo) {
        m_nPreviewWidth = 320;
      } else {
        m_nPreviewWidth = m_nPreviewHeight = 180;
        m_Splitter.m_bResizable = false;
        playerAvailable_ = 0;
      }
    }
  }
  CreatePaneWindow();
  core_ = std::make_unique<CPlayerCore>(context_.probe, m_hPane, *this);
}

// The core holds a reference to this pane as its IPlayerFace, so it must go while the pane's
// members are still whole.
CVideos::~CVideos() {
  core_.reset();  // ends the playback and its timer, and lets go of the video host
  videoHost_.reset();
  mixer_.reset();
  children_.reset();  // the controls and their tooltips go before the pane's window
  DeleteTemporaryCopy();
  DestroyWindowNow();
}

void CVideos::FocusHost() {
  if (CNSViewBase* host = GetHost()) host->SetFocusToList();
}

void CVideos::Show(std::u16string_view text, unsigned flags) {
  if (messageSink_) {
    messageSink_(text, flags);
    return;
  }
  (void)plat::ui::MessageBox(nullptr, plat::WideToUtf8(text), kMessageBoxCaption, plat::ui::MB_OK | flags);
}

void CVideos::ShowMessage(std::uint32_t textId) {
  Show(PlayerPaneText(context_, textId), plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TOPMOST);
}

// Gives null when no object is shown or the lookup fails; callers treat both as an object that is
// not in the cache.
std::shared_ptr<ICacheObjectLink> CVideos::FindCacheObject() const {
  std::shared_ptr<ICacheObjectLink> object;
  if (m_szObjectId.empty() || !GetCacheObjectByOID(m_szPhoneName, 2 * 260, m_szObjectId, object)) return nullptr;
  return object;
}

// ShowObject makes the copy read-only, so the owner's write permission is given back first. The
// path is cleared even when the removal fails, so a second call does nothing.
void CVideos::DeleteTemporaryCopy() {
  if (tempCopy_.empty()) return;
  std::error_code ec;
  std::filesystem::permissions(tempCopy_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               ec);
  RemoveQuietly(tempCopy_);
  tempCopy_.clear();
}

// --- the host's notifications ---

void CVideos::OnNotify(CNSNotifier* sender, CViewNotification notification) {
  // While an object is being shown m_bBusy is 1, and notifications that arrive in the middle are
  // dropped instead of starting a second show inside the first.
  if (m_bBusy != 0 || GetHost() == nullptr || sender != static_cast<CNSNotifier*>(GetHost())) return;
  switch (notification.m_nCode) {
    case kNotifySelect:
    case kNotifySelectAgain:
      // Selecting the object already shown does not reload it, which would end its playback and
      // reset its markers, unless m_nValue3 asks for it.
      if (notification.m_Texts[3] == m_szObjectId && notification.m_nValue3 == 0) break;
      ShowObject(notification, false);
      break;
    case kNotifyOpen: ShowObject(notification, true); break;
    case kNotifyClose: ClearObject(); break;
    case kNotifyPause:
      // TogglePlayPause works both ways, so the state is tested first: without the test a pause
      // request could restart a paused file. This 2 is the probe's own state number, not the
      // core's kStopped.
      if (context_.probe != nullptr && core_->Opened() && context_.probe->GetState() == 2) {
        core_->TogglePlayPause();
        FocusHost();
      }
      break;
    case kNotifyCacheState: RecheckDeleteState(); break;
    case kNotifyRestored: SetDeleteState(notification, false); break;
    case kNotifyDeleted: SetDeleteState(notification, true); break;
    case kNotifyWizardLeave: OnWizardLeave(notification); break;
    default: break;
  }
  ApplyControls();
}

// Leaves the old object, takes the new one's texts, reads its cache record, makes the private
// copy, then either opens the file or prepares it for a later open. The outcome is collected in
// controls_ and reaches the controls through ApplyControls. m_bBusy is set on the way, so each
// exit after that point has to clear it, as ClearObject does for the exit without an object.
void CVideos::ShowObject(const CViewNotification& notification, bool openAtOnce) {
  // Kept before the cache flags overwrite deleted_: ShowReady and ShowUnplayable compare the two
  // to decide whether the delete button changes.
  const bool previousDeleted = deleted_ != 0;
  CNSViewBase* host = GetHost();
  // 1. Leaving the previous object.
  if (InImportWizard()) {
    // This must come before the texts below are replaced, because Save_AudioVideo and the wizard's
    // selection still speak of the old object. The wizard only takes the range; the folder view
    // writes the file.
    if (modified_ != 0 && host != nullptr) host->SetSelection(core_->SelectionStart(), core_->SelectionEnd(), core_->Duration());
  } else if (modified_ != 0) {
    (void)Save_AudioVideo(true, true, true);
  }
  modified_ = 0;
  m_bSaveAllowed = 0;
  controls_.saveEnabled = false;
  // 2. The texts, the previous copy gone.
  fileToPlay_.clear();
  m_szWorkPath = notification.m_Texts[0];
  m_szTransferPath = notification.m_Texts[1];
  m_szPreviewPath = notification.m_Texts[2];
  m_szObjectId = notification.m_Texts[3];
  m_szPhoneName = notification.m_Texts[4];
  m_szScreenName = notification.m_Texts[5];
  DeleteTemporaryCopy();
  // 3. No object.
  if (m_szWorkPath.empty()) {
    ClearObject();
    return;
  }
  m_bBusy = 1;
  // 4. The object in the phone's repository.
  CacheFlags flags;
  CachedMediaAttributes cached;
  bool storedKnown = false;
  std::int64_t storedStart = 0, storedEnd = 0, storedLength = 0;
  if (const std::shared_ptr<ICacheObjectLink> object = FindCacheObject()) {
    flags.found = true;
    std::uint32_t state = 0, sync = 0;
    (void)object->GetCacheState(state);
    (void)object->GetSyncState(sync);
    // The three states exclude each other, in this order of precedence: not downloaded, modified,
    // to be deleted. An object with both the modified and the delete flag counts as modified.
    flags.notDownloaded = HasState(state, kCacheStateNotDownloaded);
    flags.modifiedInCache = !flags.notDownloaded && HasState(state, kCacheStateModified);
    flags.toDelete = !flags.notDownloaded && !flags.modifiedInCache && HasState(state, kCacheStateToDelete);
    flags.archived = HasState(sync, kSyncStateArchived);
    (void)object->GetMediaAttributes(cached);
    if (mode_ == kModeSound) {
      if (const std::shared_ptr<IRangePropertiesLink> range = object->GetRangeProperties(false)) {
        // A range counts as stored only with a positive end and length. The 0, 0, 0 that
        // UpdateSavedRecord writes after a save therefore counts as none, and the new file is
        // opened and measured.
        if (range->GetSelection(storedStart, storedEnd, storedLength)) storedKnown = storedEnd > 0 && storedLength > 0;
      }
    }
  }
  m_ItemState[0] = flags.notDownloaded ? 1 : 0;
  m_ItemState[1] = flags.archived ? 1 : 0;
  // 5. The private copy, read-only, under the work file's extension (the
  // probe knows the type by it); the work file itself when none can be made.
  const std::filesystem::path work = ShellPath(m_szWorkPath);
  std::u16string temp;
  if (GetCacheTempPath(temp, 2 * 260)) {
    while (!temp.empty() && (temp.back() == u'\\' || temp.back() == u'/')) temp.pop_back();
    tempCopy_ = MakePrivateCopy(ShellPath(temp), work, ExtensionOf(work));
    if (!tempCopy_.empty()) ::chmod(tempCopy_.c_str(), S_IRUSR);
  }
  // 6. The previous playback ends and the graph settles.
  if (core_->Opened()) {
    core_->OnPlaybackEnded();
    plat::Sleep(kReopenPauseMs);
  }
  // Without this reset the core would still count the previous file as opened and keep its range
  // for the new one.
  core_->SetOpened(false);
  core_->SetStoredSelection(kSelectionNotSet, kSelectionNotSet, 0);
  controls_.stopEnabled = false;
  // 7. A missing file.
  const std::filesystem::path played = tempCopy_.empty() ? work : tempCopy_;
  std::error_code ec;
  // An error while looking at the file also gives false here, so an unreadable path is shown as
  // empty and does not throw.
  if (!std::filesystem::is_regular_file(played, ec)) {
    ShowEmpty(flags);
  } else {
    // 8.
    fileToPlay_ = plat::Utf8ToWide(played.string());
    core_->SetFileToPlay(fileToPlay_);
    core_->SetWorkFile(plat::Utf8ToWide(work.string()));
    const std::u16string phone = m_szPhoneName;
    const CDeviceCaps caps(phone.c_str(), 2 * (phone.size() + 1));
    // The quick way for sounds: the range and the codec come from the cache record and the media
    // graph is not built yet, so moving through a list stays cheap. A double click needs playback
    // at once and takes the full way below.
    if (InFolderView() && mode_ == kModeSound && storedKnown && !openAtOnce) {
      // Opened at the first play, with the stored selection.
      core_->SetStoredSelection(storedStart, storedEnd, storedLength);
      // cached stands in for the probe's answers, as StoreMediaAttributes recorded them when the
      // file was last opened.
      const bool extractable = IsExtractable(cached.audioSubType, false, caps.HasDevice());
      controls_.playEnabled = cached.mediaType != 0 && cached.audioSubType != 0;
      (void)core_->SetSelectionHint(context_.rangeEditing, !controls_.playEnabled, extractable, false);
      ShowReady(previousDeleted, flags, cached.convertible != 0, extractable);
      controls_.thumb = 0;
      // The range comes before the markers, whose values are thousandths: a stored start of
      // 100000000 in a length of 400000000 lands at 250. The clamp keeps a stored range that
      // exceeds its length on the bar.
      SetBarRange(0, kPositionBarRange);
      // The markers show the stored range the first play starts from.
      SetMarkers(std::clamp(TimeToBarValue(storedStart, storedLength), 0, kPositionBarRange),
                 std::clamp(TimeToBarValue(storedEnd, storedLength), 0, kPositionBarRange));
      controls_.barShown = controls_.barEnabled = true;
      core_->UpdateSelectionLength();
      core_->UpdatePosition(true);
      // This way returns early, so it repeats the closing steps found at the end of the method.
      m_bBusy = 0;
      FocusHost();
      KeepLocked();
      ApplyControls();
      return;
    }
    if (context_.probe == nullptr) {
      ShowUnplayable(previousDeleted, flags);
    } else if (!core_->OpenMedia(false)) {
      ShowUnplayable(previousDeleted, flags);
      // A double click on a file the graph cannot render: the desktop's program.
      if (openAtOnce) (void)CopyAndOpen(played, ShellPath(temp));
    } else {
      // OpenMedia leaves this to the pane; the pause notification, the save and the next show all
      // depend on it.
      core_->SetOpened(true);
      const CEncoderSettings& info = core_->MediaInfo();
      // Pictures count only when this pane can show them: with playerAvailable_ at 0 a film is
      // recorded as having no video.
      const bool hasVideo = !context_.probe->IsAudioOnly() && playerAvailable_ != 0;
      // Without a media-type manager for the open file nothing can cut it.
      const bool noDecoder = core_->MediaKind() == 0;
      const bool convertible = info.type != 0;
      const bool extractable = IsExtractable(info.audioCodec, InImportWizard(), caps.HasDevice());
      controls_.playEnabled = true;
      (void)StoreMediaAttributes(core_->Duration(), core_->SelectionStart(), core_->SelectionEnd(), convertible,
                                 core_->MediaKind(), info.audioCodec, hasVideo);
      (void)core_->SetSelectionHint(context_.rangeEditing, noDecoder, extractable, InImportWizard());
      if (InImportWizard()) {
        controls_.hintShown = true;
        if (controls_.checkBoxShown && host != nullptr) controls_.checkBoxTicked = host->IsItemExcluded() != 0;
        // A missing host counts as 0 to 0, which gives the whole file, but then there is nobody to
        // record it with.
        const WizardSelection chosen = SelectionForWizardItem(
            host != nullptr ? host->GetSelectionStart() : 0, host != nullptr ? host->GetSelectionEnd() : 0,
            core_->Duration());
        // The core must know the range before ApplySelection is called. The wizard is told only
        // when the range was made up here, so a stored one is not written again.
        core_->SetStoredSelection(chosen.start, chosen.end, core_->Duration());
        if (chosen.recordInWizard && host != nullptr) host->SetSelection(chosen.start, chosen.end, core_->Duration());
        SetMarkers(chosen.startMarker, chosen.endMarker);
        core_->ApplySelection();
      } else {
        ShowReady(previousDeleted, flags, convertible, extractable);
      }
      controls_.barEnabled = controls_.barShown = true;
      controls_.thumb = 0;
      // Playback of the previous object has ended, so the toggle here starts the new one.
      if (openAtOnce) {
        core_->TogglePlayPause();
        FocusHost();
      }
    }
  }
  // 9.
  core_->UpdateSelectionLength();
  core_->UpdatePosition(false);
  m_bBusy = 0;
  FocusHost();
  KeepLocked();
  ApplyControls();
}

void CVideos::KeepLocked() {
  if (!allDisabled_) return;
  // Shown while the view works with the phone (a synchronisation that
  // filled the folder): the unlock gives back what this show decided, not
  // what the pane had before it.
  allDisabled_ = false;
  EnableAllControls(false);
}

// An object that was not found leaves deleted_ and the controls untouched. Otherwise deleted_ and
// m_ItemState[2] are set together and must stay equal. A modified object can be cancelled; one
// marked for deletion loses its active markers.
void CVideos::FollowCacheFlags(const CacheFlags& flags) {
  if (!flags.found) return;
  if (flags.modifiedInCache) {
    deleted_ = 0;
    controls_.cancelEnabled = true;
  } else if (flags.toDelete) {
    deleted_ = 1;
    controls_.markersActive = false;
  } else {
    deleted_ = 0;
  }
  m_ItemState[2] = deleted_;
}

// Cancel is switched off first because FollowCacheFlags may switch it on again for a modified
// object; the other order would lose that.
void CVideos::ShowReady(bool previousDeleted, const CacheFlags& flags, bool exportable, bool saveable) {
  controls_.cancelEnabled = false;
  // Read before FollowCacheFlags, which clears markersActive for an object to be deleted; the hint
  // is hidden only if the markers had been in use.
  const bool markersWereActive = controls_.markersActive;
  FollowCacheFlags(flags);
  const bool hideHint = (mode_ == kModeVideo && playerAvailable_ != 0) || (deleted_ != 0 && markersWereActive);
  controls_.hintShown = !hideHint;
  m_bExportAllowed = exportable ? 1 : 0;
  m_bSaveAllowed = saveable ? 1 : 0;
  m_bSaveAsAllowed = 1;
  controls_.saveEnabled = controls_.deleteEnabled = true;
  if ((deleted_ != 0) != previousDeleted) SetDeleteButton(deleted_ != 0);
}

void CVideos::ShowUnplayable(bool previousDeleted, const CacheFlags& flags) {
  ShowVideoHost(false);
  SetBarRange(0, kPositionBarRange);
  controls_.playEnabled = false;
  controls_.barShown = true;
  controls_.markersActive = controls_.markersShown = false;
  controls_.barEnabled = false;
  controls_.hintText = context_.rangeEditing ? IDS_HINT_NO_DECODER : kTextNotSupportedOldDirectX;
  controls_.hintShown = true;
  controls_.cancelEnabled = false;
  FollowCacheFlags(flags);
  // Switched off again because FollowCacheFlags enables it for a modified object, while a file
  // that cannot be played has no selection to take back.
  controls_.cancelEnabled = false;
  m_bSaveAllowed = m_bSaveAsAllowed = 1;
  controls_.saveEnabled = controls_.deleteEnabled = true;
  if ((deleted_ != 0) != previousDeleted) SetDeleteButton(deleted_ != 0);
}

void CVideos::ShowEmpty(const CacheFlags& flags) {
  controls_.playEnabled = false;
  controls_.markersActive = controls_.markersShown = false;
  controls_.barEnabled = false;
  SetBarRange(0, kPositionBarRange);
  controls_.hintShown = false;
  m_bExportAllowed = m_bSaveAllowed = m_bSaveAsAllowed = 0;
  controls_.saveEnabled = controls_.cancelEnabled = false;
  controls_.deleteEnabled = false;
  // Even without its file, an object that is modified or marked for deletion keeps a working
  // delete button, so that the mark can still be changed.
  if (flags.found && (flags.modifiedInCache || flags.toDelete)) {
    deleted_ = flags.toDelete ? 1 : 0;
    m_ItemState[2] = deleted_;
    SetDeleteButton(deleted_ != 0);
    controls_.deleteEnabled = true;
  }
}

// Sets the button's look only; whether it can be pressed is deleteEnabled. In the import wizard
// the look stays as it is.
void CVideos::SetDeleteButton(bool deleted) {
  if (!InFolderView()) return;
  controls_.restoreLook = deleted;
}

// Brings the pane to its state without an object. ShowObject also ends here when the notification
// carries no work path.
void CVideos::ClearObject() {
  // Saved first, while the paths and the object id are still there. In the import wizard nothing
  // is saved here.
  if (InFolderView() && modified_ != 0) (void)Save_AudioVideo(true, true, true);
  modified_ = 0;
  m_bSaveAllowed = 0;
  controls_.cancelEnabled = true;
  // Playback ends before the private copy it may be reading is deleted.
  if (core_->Opened()) core_->OnPlaybackEnded();
  DeleteTemporaryCopy();
  fileToPlay_.clear();
  m_szWorkPath.clear();
  m_szTransferPath.clear();
  m_szPreviewPath.clear();
  m_szObjectId.clear();
  m_szPhoneName.clear();
  m_szScreenName.clear();
  m_bSaveAllowed = m_bSaveAsAllowed = m_bExportAllowed = 0;
  controls_.saveEnabled = controls_.cancelEnabled = controls_.playEnabled = controls_.stopEnabled =
      controls_.deleteEnabled = false;
  controls_.markersActive = controls_.markersShown = controls_.barEnabled = false;
  controls_.hintShown = false;
  core_->SetOpened(false);
  core_->SetStoredSelection(0, 0, 0);
  SetBarRange(0, kPositionBarRange);
  controls_.barShown = true;
  core_->UpdateSelectionLength();
  core_->UpdatePosition(false);
  m_bBusy = 0;
  if (m_hPane) NSInvalidateRect(m_hPane, nullptr, true);
  FocusHost();
  KeepLocked();
  ApplyControls();
}

// Records what the open found out, so that the next show of a sound can take the quick way in
// ShowObject. False means that the object is not in the cache, that it has no range properties or
// that a write failed. The repository is saved only after the range and the extra information were
// both accepted.
bool CVideos::StoreMediaAttributes(std::int64_t duration, std::int64_t start, std::int64_t end, bool convertible,
                                   int mediaKind, std::uint32_t audioCodec, bool hasVideo) {
  const std::shared_ptr<ICacheObjectLink> object = FindCacheObject();
  if (!object) return false;
  CachedMediaAttributes attributes;
  attributes.convertible = convertible ? 1 : 0;
  attributes.mediaType = std::uint32_t(mediaKind);
  attributes.isVideo = hasVideo ? 1 : 0;
  attributes.audioSubType = audioCodec;
  (void)object->SetMediaAttributes(attributes);
  if (const std::shared_ptr<IRangePropertiesLink> range = object->GetRangeProperties(mode_ == kModeVideo)) {
    if (!range->SetSelection(start, end, duration) || !range->EnableExtraInfos()) return false;
    return SavePhoneRepository(m_szPhoneName);
  }
  return false;
}

// Follows a delete mark that changed elsewhere while the object stays shown. If the object or its
// state cannot be read, the pane keeps what it shows.
void CVideos::RecheckDeleteState() {
  if (InImportWizard()) return;
  const std::shared_ptr<ICacheObjectLink> object = FindCacheObject();
  std::uint32_t state = 0;
  if (!object || !object->GetCacheState(state)) return;
  const int was = deleted_;
  if (HasState(state, kCacheStateToDelete)) {
    deleted_ = 1;
    controls_.markersShown = false;
    controls_.hintShown = false;
    controls_.cancelEnabled = false;
  } else {
    deleted_ = 0;
    // Marking hid the markers but left markersActive alone, so they return here exactly when they
    // were in use before.
    if (controls_.markersActive) controls_.markersShown = true;
    controls_.hintShown = true;
  }
  m_ItemState[2] = deleted_;
  if (was != deleted_) {
    // Cancel comes back only on a real change from deleted to kept; a repeated notification for a
    // kept object leaves the button as it was.
    controls_.cancelEnabled = deleted_ == 0;
    SetDeleteButton(deleted_ != 0);
  }
}

// The notification names the button it concerns, and others are ignored. m_nValue3 says whether
// the button can be pressed afterwards.
void CVideos::SetDeleteState(const CViewNotification& notification, bool marked) {
  if (!InFolderView() || notification.m_nValue2 != kDeleteButton) return;
  deleted_ = marked ? 1 : 0;
  m_ItemState[2] = deleted_;
  controls_.deleteEnabled = notification.m_nValue3 != 0;
  SetDeleteButton(marked);
}

// Hands a changed range to the wizard and then posts the answer. The message goes out even when
// there was nothing to hand over or storing is suppressed, so the wizard is not left waiting;
// since it comes last, the range is in place when it arrives.
void CVideos::OnWizardLeave(const CViewNotification& notification) {
  CNSViewBase* host = GetHost();
  if (!InImportWizard() || host == nullptr) return;
  if (host->IsStoreSuppressed() == 0 && modified_ != 0) {
    // Cleared so that a following ShowObject does not hand the same range over again.
    modified_ = 0;
    host->SetSelection(core_->SelectionStart(), core_->SelectionEnd(), core_->Duration());
  }
  (void)plat::PostMessage(host->GetViewWindow(), notification.m_nValue2 == 99 ? kMsgPaneLeft : kMsgPaneAnswered,
                          plat::WParam(notification.m_nValue2), 0);
}

// --- saving ---

void CVideos::SetModifiedState(bool modified, bool notifyWizard, bool saveEnabled) {
  // Cancel is enabled whatever `modified` says. The wizard is told only when the caller asks for
  // it.
  modified_ = modified ? 1 : 0;
  m_bSaveAllowed = saveEnabled ? 1 : 0;
  controls_.saveEnabled = saveEnabled;
  controls_.cancelEnabled = true;
  if (InImportWizard() && notifyWizard && GetHost() != nullptr) GetHost()->OnPictureModified();
  ApplyControls();
}

// Reads fileToPlay_, normally the private copy, and writes the core's current selection to
// `target`. The file must have been opened first, or the duration and the range are not those of
// the media. False also stands for a missing converter.
bool CVideos::OnConvert(const std::u16string& target, bool showProgress, bool useSettings,
                        const CEncoderSettings& settings) {
  if (context_.converter == nullptr) return false;
  CMediaConvert convert(context_);
  // The settings' own audio format is what the target is written in; a
  // save passes the work file's own.
  const CEncoderSettings& used = settings;
  LogVerbose("CVideos::OnConvert( Running... )");
  // The second argument is true only when both flags are: a save passes useSettings as false and
  // gets false, while a converting save-as gets true.
  const int done = convert.Convert(nullptr, useSettings && showProgress, fileToPlay_.c_str(), target.c_str(), used,
                                   core_->SelectionStart(), core_->SelectionEnd(), core_->Duration());
  return done != 0;
}

// Replaces the work file and, if there is one, the transfer file. The slow copy is made first
// under a temporary name, and then both are put in place by renames. A failure up to the first
// rename leaves both old files as they were, and the caller still owns `converted`; after success
// that name no longer exists.
bool CVideos::WriteSavedFiles(const std::filesystem::path& converted) {
  const std::filesystem::path work = ShellPath(m_szWorkPath);
  std::filesystem::path transfer;
  std::filesystem::path transferNew;
  if (!m_szTransferPath.empty()) {
    transfer = ShellPath(m_szTransferPath);
    // A bare file name is taken as lying in the work file's folder, not in the process's current
    // one.
    if (!transfer.has_parent_path()) transfer = work.parent_path() / transfer;
    // NewFileBeside has already created this file empty, which is why the copy below needs
    // overwrite_existing.
    transferNew = NewFileBeside(transfer);
    std::error_code ec;
    if (transferNew.empty() ||
        !std::filesystem::copy_file(converted, transferNew, std::filesystem::copy_options::overwrite_existing, ec)) {
      LogError("Erreur copie %s vers fichier Transfert %s", work.string(), transfer.string());
      RemoveQuietly(transferNew);
      return false;
    }
  }
  std::error_code ec;
  // Both names are in one folder, so the rename swaps the file in one step and a reader sees the
  // old content or the new, not a half-written file.
  std::filesystem::rename(converted, work, ec);
  if (ec) {
    RemoveQuietly(transferNew);
    return false;
  }
  // The work file is already the new one here, so a failure is logged and the temporary file
  // removed, but the save still counts.
  if (!transferNew.empty()) {
    std::filesystem::rename(transferNew, transfer, ec);
    if (ec) {
      LogError("Erreur copie %s vers fichier Transfert %s", work.string(), transfer.string());
      RemoveQuietly(transferNew);
    }
  }
  return true;
}

// Goes on after a failed step so that as much as possible is recorded, and returns whether
// everything worked. That is why `ok` stands last in the later conditions: placed first, an
// earlier failure would skip the call.
bool CVideos::UpdateSavedRecord(ICacheObjectLink& object) {
  bool ok = true;
  std::uint32_t sync = 0;
  // An object already archived is put back to be synchronised, with its cache state new; any other
  // is marked as modified.
  if (object.GetSyncState(sync) && HasState(sync, kSyncStateArchived)) {
    ok = object.SetSyncState(kSyncStateToSync) && object.SetCacheState(kCacheStateNew);
  } else {
    std::uint32_t state = 0;
    ok = object.SetModified(state);
  }
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(ShellPath(m_szWorkPath), ec);
  ok = !ec && object.SetFileSize(std::uint32_t(size)) && ok;
  // A name waiting from elsewhere is applied once, with the save, and then forgotten even when the
  // change fails.
  if (!pendingScreenName_.empty()) {
    ok = object.ChangeScreenName(pendingScreenName_) && ok;
    pendingScreenName_.clear();
  }
  // The saved file is the selection itself: the next show takes it whole.
  const bool soundOnly = context_.probe == nullptr || context_.probe->IsAudioOnly();
  if (soundOnly) {
    if (const std::shared_ptr<IRangePropertiesLink> range = object.GetRangeProperties(false))
      ok = range->SetSelection(0, 0, 0) && ok;
  }
  return ok;
}

// Returns 1 when the files were replaced, and 0 when there was nothing to save, the user declined
// or the conversion failed. The steps are: ask, open if needed, convert into a new file, replace
// the old ones, update the cache record.
int CVideos::Save_AudioVideo(bool redraw, bool askConfirm, bool notifyOwner) {
  if (m_szWorkPath.empty() || context_.probe == nullptr) return 0;
  CAppDatas* app = CAppDatas::GetInstance();
  app->SetBusy(true);
  CNSViewBase* host = GetHost();
  // Once SetBusy(true) has run, each return must go through this, or the application stays busy.
  const auto finish = [&](int result) {
    app->SetBusy(false);
    if (redraw && m_hPane) NSInvalidateRect(m_hPane, nullptr, true);
    return result;
  };
  if (askConfirm && app->m_bNoSaveConfirmation == 0) {
    CConfirmDlg question(0);
    CopyNSText(question.m_szButton1, PlayerPaneText(context_, kTextYes));
    CopyNSText(question.m_szButton2, PlayerPaneText(context_, kTextNo));
    const std::u16string text = PlayerPaneFormat(PlayerPaneText(context_, kTextAskSave), m_szScreenName);
    const std::intptr_t answer =
        question.DoModal(host != nullptr ? host->GetViewWindow() : NSWindowHandle{}, IDD_NS_CONFIRM, text);
    // The "don't ask" tick is kept whatever the answer was; later saves then go ahead without the
    // question.
    app->m_bNoSaveConfirmation = question.m_bDontAsk;
    (void)app->Write_Registry();
    if (answer != 1) return finish(0);
  }
  // A sound shown the quick way has not been opened yet, and the conversion needs its media
  // information and duration. The true keeps the range the user has set; opening with false is
  // what a new object gets.
  if (!core_->Opened()) core_->SetOpened(core_->OpenMedia(true));
  const std::shared_ptr<ICacheObjectLink> object = FindCacheObject();
  if (!object) return finish(0);
  // The played copy is converted into a new file; the work file is replaced
  // only by a whole result (and never converted onto itself).
  if (core_->Opened()) core_->OnPlaybackEnded();
  const std::filesystem::path converted = NewFileBeside(ShellPath(m_szWorkPath));
  const bool convertedOk =
      !converted.empty() && OnConvert(plat::Utf8ToWide(converted.string()), true, false, core_->MediaInfo());
  std::error_code ec;
  // The order matters: file_size sets ec, so ec is tested after it, and an empty result counts as
  // a failure. WriteSavedFiles comes last because it uses up the converted file.
  if (!convertedOk || std::filesystem::file_size(converted, ec) == 0 || ec || !WriteSavedFiles(converted)) {
    // Does nothing when no name could be made, and otherwise removes whatever the failed attempt
    // left behind.
    RemoveQuietly(converted);
    LogError("CVideos::Save_AudioVideo() La sauvegarde a échouée.");
    Show(PlayerPaneFormat(PlayerPaneText(context_, kTextConversionFailed), m_szScreenName),
         plat::ui::MB_ICONHAND | plat::ui::MB_TOPMOST);
    return finish(0);
  }
  // The files are already replaced, so a record that cannot be written brings a warning, not a
  // failure: the method still returns 1.
  const bool recorded = UpdateSavedRecord(*object);
  if (!recorded || !SavePhoneRepository(m_szPhoneName)) {
    LogError("CVideos::Save_AudioVideo() UpdateConfig FAIL");
    if (host != nullptr) host->ShowCacheWriteError();
  }
  if (notifyOwner && host != nullptr) host->RefreshAfterChange();
  return finish(1);
}

bool CVideos::OnSaveAs() {
  const std::filesystem::path work = ShellPath(m_szWorkPath);
  if (m_szWorkPath.empty()) return false;
  std::string ext = ExtensionOf(work);
  // The filter takes the extension without its dot and in capitals: ".wav" becomes "WAV", which
  // gives entries of the form "WAV (*.WAV)|*.WAV|".
  if (!ext.empty()) ext = plat::WideToUtf8(plat::WideUpper(plat::Utf8ToWide(ext.substr(1))));
  std::string filter;
  for (int i = 0; i < 3; ++i) filter += ext + " (*." + ext + ")|*." + ext + "|";
  std::u16string name;
  (void)CleanFileName(m_szScreenName, name, 260);
  plat::ui::FileDialog dialog(false, filter);
  CAppDatas* app = CAppDatas::GetInstance();
  // The dialog starts in the folder of the last successful export, which SaveAsTo updates.
  dialog.SetFolder(ShellPath(app->m_szLastExportFolder));
  dialog.SetFileName(plat::WideToUtf8(name));
  if (dialog.DoModal() != plat::ui::IDOK) return false;
  return SaveAsTo(dialog.GetPathName());
}

// Exports in one of two ways. A sound in the phone's ADPCM can be converted to PCM, which writes
// the selected range; everything else is a plain copy of the whole work file. If the user answers
// no, or no matching encoder is found, the copy is made as well.
bool CVideos::SaveAsTo(std::filesystem::path target) {
  const std::filesystem::path work = ShellPath(m_szWorkPath);
  if (m_szWorkPath.empty() || target.empty()) return false;
  // A name without an extension, or ending in a bare dot, takes the work
  // file's: "name." becomes "name.wav", never "name..wav".
  if (target.extension().string().size() < 2) target.replace_extension(ExtensionOf(work));
  const std::u16string targetName = plat::Utf8ToWide(target.filename().string());
  // The choice below rests on the media information, which a file shown the quick way does not
  // have yet.
  if (!core_->Opened() && context_.probe != nullptr) core_->SetOpened(core_->OpenMedia(true));
  const CEncoderSettings& info = core_->MediaInfo();
  // The probe and the converter are tested for null before IsDecodable is called, so a pane
  // without a media engine goes straight to the copy.
  const bool needsConverting = info.kind == 2 && info.type != 0 && info.audioCodec == kAudioCodecPhoneAdpcm &&
                               context_.converter != nullptr && context_.probe != nullptr &&
                               context_.probe->IsDecodable(fileToPlay_, 1);
  if (needsConverting) {
    const std::u16string extension = plat::WideUpper(plat::Utf8ToWide(ExtensionOf(target)));
    const std::u16string question = PlayerPaneFormat(PlayerPaneText(context_, kTextConvertQuestion), extension);
    bool yes = false;
    if (questionSink_) {
      yes = questionSink_(question);
    } else {
      CConfirmDlg ask(0);
      ask.m_bShowCheck = 0;
      CopyNSText(ask.m_szButton1, PlayerPaneText(context_, kTextYes));
      CopyNSText(ask.m_szButton2, PlayerPaneText(context_, kTextNo));
      yes = ask.DoModal(m_hPane, IDD_NS_CONFIRM, question) == 1;
    }
    if (yes) {
      // The phone's best PCM format, from 11025 Hz, 8 bits, mono.
      std::uint32_t rate = 11025, bits = 8, channels = 1;
      const std::u16string phone = m_szPhoneName;
      const CDeviceCaps caps(phone.c_str(), 2 * (phone.size() + 1));
      (void)caps.Get_Best_FormatSound(8, rate, bits, channels);
      CMediaConvert catalogue(context_);
      catalogue.deviceKey = m_szPhoneName;
      // Looks for an encoder for the chosen extension with the phone's values; only on success
      // does selectedSettings hold something to use.
      if (catalogue.Get_Encoder_Parameters(2, extension, 8, rate, 0, std::uint16_t(bits), std::uint16_t(channels))) {
        const CEncoderSettings settings = catalogue.selectedSettings;
        LogVerbose("OnConvert %s to %s", plat::WideToUtf8(fileToPlay_), target.string());
        // A conversion that was started and failed ends the export with a message; it does not
        // fall back to copying the unconverted file under the chosen name.
        if (!OnConvert(plat::Utf8ToWide(target.string()), true, true, settings)) {
          LogError("La conversion a échouée.");
          Show(PlayerPaneFormat(PlayerPaneText(context_, kTextConversionFailed), targetName),
               plat::ui::MB_ICONHAND | plat::ui::MB_TOPMOST);
          return false;
        }
        // Remembered only once the file is written, so a failed export does not move the next
        // dialog's starting folder.
        CAppDatas::GetInstance()->m_szLastExportFolder = plat::Utf8ToWide(target.parent_path().string());
        return true;
      }
    }
  }
  std::error_code ec;
  // Copies the work file itself, not the private copy, and replaces an existing target. An error
  // is reported through ec and the result, not thrown.
  const bool copied = std::filesystem::copy_file(work, target, std::filesystem::copy_options::overwrite_existing, ec);
  if (!copied) {
    LogError("CVideos::OnSaveAs - %s could not be written", target.string());
    Show(PlayerPaneFormat(PlayerPaneText(context_, kTextConversionFailed), targetName),
         plat::ui::MB_ICONHAND | plat::ui::MB_TOPMOST);
    return false;
  }
  CAppDatas::GetInstance()->m_szLastExportFolder = plat::Utf8ToWide(target.parent_path().string());
  return true;
}

}  // namespace kvshx
