// The picture pane's life with its host: opening the selected picture
// through a private copy, the cache states it follows, closing, and the
// three ways a picture is saved (into the cache, into files of the
// caller's choosing, into the import item).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/messages/Messages.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"
#include "platform/ui/MessageBox.h"

namespace kvshx {
namespace {

// The phone's answers for a picture it does not let be edited.
constexpr std::uint32_t kTextNotSupported = 9041, kTextNotEditable = 9042, kTextOnlyConverted = 9807;

// A text of the language in use, or the editor's own when it has none.
std::u16string PaneText(std::uint32_t id) { return CAppDatas::GetInstance()->LoadStringOrOwn(id); }

// The text with its one "%s" (or "%ld") replaced.
std::u16string PaneFormat(std::u16string text, std::u16string_view value) {
  // "%s" is tried before "%ld" and the loop stops at the first mark found, so one mark at most is
  // replaced and the inserted value is not searched again: a picture named "a%s" goes in as it
  // stands. A text with neither mark comes back unchanged.
  for (std::u16string_view mark : {std::u16string_view(u"%s"), std::u16string_view(u"%ld")}) {
    if (const std::size_t at = text.find(mark); at != std::u16string::npos) {
      text.replace(at, mark.size(), value);
      break;
    }
  }
  return text;
}

// The box gets no owner window, so MB_TOPMOST is what keeps it in front. The answer is dropped
// because OK is its only button.
void PaneWarning(std::u16string_view text) {
  (void)plat::ui::MessageBox(nullptr, plat::WideToUtf8(text), kMessageBoxCaption,
                             plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TOPMOST);
}

// The dot stays in the result: "pics\sea.jpg" gives ".JPG". A dot that stands before the last
// separator belongs to a folder, so "my.dir/sea" gives an empty text.
std::u16string UpperExtension(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  const std::size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
  return plat::WideUpper(path.substr(dot));
}

// Every bit of the flag has to be set, so a flag made of several bits does not match on one of
// them alone.
bool HasState(std::uint32_t state, std::uint32_t flag) { return (state & flag) == flag; }

}  // namespace

// Notifications from any sender but the pane's own host are ignored. Both pointers are compared as
// CNSNotifier, since the host's address may differ from that of its notifier part. The handlers
// mainly change the model (enabled_, deleted_); the call after them carries it to the buttons.
void CPictures::OnNotify(CNSNotifier* sender, CViewNotification notification) {
  if (sender == nullptr || sender != static_cast<CNSNotifier*>(GetHost())) return;
  HandleNotification(notification);
  ApplyControlStates();
}

void CPictures::HandleNotification(const CViewNotification& notification) {
  switch (notification.m_nCode) {
    case kNotifySelect:
    case kNotifySelectAgain:
      // m_Texts[3] is the object id. Selecting the picture already open does nothing unless
      // m_nValue3 is set, so its view and unsaved edits stay. kNotifyOpen has no such test and
      // opens the picture anew.
      if (notification.m_Texts[3] == m_szObjectId && notification.m_nValue3 == 0) return;
      OpenPicture(notification.m_Texts);
      return;
    case kNotifyOpen: OpenPicture(notification.m_Texts); return;
    case kNotifyClose: ClosePicture(); return;
    case kNotifyCacheState: RefreshCacheState(); return;
    // For these two codes m_nValue2 names the control and m_nValue3 says whether the delete button
    // stays usable.
    case kNotifyRestored: SetDeleteState(notification.m_nValue2, notification.m_nValue3 != 0, false); return;
    case kNotifyDeleted: SetDeleteState(notification.m_nValue2, notification.m_nValue3 != 0, true); return;
    case kNotifyStoreBeforeMove: StoreBeforeMove(notification.m_nValue2); return;
    default: return;
  }
}

// Only the model changes here; the windows follow at the next ApplyControlStates. A field added to
// EnableStates needs a default that means off, as Lock relies on the same empty value.
void CPictures::DisableEverything() { enabled_ = EnableStates{}; }

// Save, cancel and remove are left out because their callers set them by other rules: a picture
// marked for deletion loses these five controls but keeps the button that restores it.
void CPictures::EnableEditingControls(bool enable) {
  enabled_.rotateLeft = enabled_.rotateRight = enabled_.zoomSlider = enabled_.colourSettings = enabled_.autoFit =
      enable;
}

// tempCopy_ is empty when the work file itself was read, and that file must stay. The error code
// form keeps a copy that is already gone or still held from throwing; the path is forgotten either
// way.
void CPictures::DeleteTemporaryCopy() {
  if (tempCopy_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(tempCopy_, ec);
  tempCopy_.clear();
}

// Null stands both for a picture without an object id and for a failed lookup, so callers need a
// single test for "no cache record".
std::shared_ptr<ICacheObjectLink> CPictures::FindCacheObject() const {
  std::shared_ptr<ICacheObjectLink> object;
  if (m_szObjectId.empty() || !GetCacheObjectByOID(m_szPhoneName, 2 * 260, m_szObjectId, object)) return nullptr;
  return object;
}

// The order matters: the picture being left is stored first, then the fields are reset, the new
// file is copied and loaded, its cache record is read, and only then are the controls decided from
// what was found. texts holds the work, transfer and preview paths, the object id, the phone and
// the screen name.
void CPictures::OpenPicture(const std::array<std::u16string, 6>& texts) {
  const bool wasDeleted = deleted_;
  // This has to run before the paths and the canvas change, since both ways of storing work from
  // the members of the old picture. The wizard stores into the import item without a question;
  // elsewhere the user is asked.
  if (InImportWizard()) {
    if (modified_ && !readPath_.empty()) (void)StoreInImportItem();
  } else if (modified_) {
    // Cleared before the save because the question is modal: whatever tests modified_ while it is
    // open finds nothing left to save. Save_Picture sets it again when the files cannot be
    // written.
    modified_ = false;
    enabled_.cancelAll = true;
    (void)Save_Picture(true, true, true);
  }
  // Needed after both branches: StoreInImportItem leaves the mark alone and a failed save sets it
  // again, but the new picture has to start unmodified.
  modified_ = false;
  // readPath_ is the file the canvas was loaded from, often the private copy. savedPath_ is set
  // only by a successful Save_Picture, and SaveAs prefers it.
  readPath_.clear();
  savedPath_.clear();
  m_szWorkPath = texts[0];
  m_szTransferPath = texts[1];
  m_szPreviewPath = texts[2];
  m_szObjectId = texts[3];
  m_szPhoneName = texts[4];
  m_szScreenName = texts[5];
  canvas_.GetPicture().Unload();
  enabled_.cancelAll = false;
  readOnly_ = notDownloaded_ = archived_ = false;

  DeleteTemporaryCopy();
  SetCursor(Cursor::Arrow);
  dragMode_ = kModeNone;
  lastX_ = lastY_ = 0;
  dragObject_ = kNothing;
  zoom_ = 1.0f;
  pictureShown_ = false;
  editable_ = true;
  notEditableText_ = 0;

  std::filesystem::path path;
  // With no work path, path stays empty and the code goes on to the branch without a picture,
  // where the cache record can still say that it was not downloaded.
  if (!m_szWorkPath.empty()) {
    std::u16string temp;
    if (!GetCacheTempPath(temp, 2 * 260)) return;
    while (!temp.empty() && (temp.back() == u'\\' || temp.back() == u'/')) temp.pop_back();
    const std::filesystem::path work = ShellPath(m_szWorkPath);
    // A file another program holds is read where it is, so that the hold
    // is seen; any other is read from a private copy.
    bool held = false;
    if (FileExists(m_szWorkPath, &held) && !held) tempCopy_ = MakePrivateCopy(ShellPath(temp), work, ".Tmp");
    // An empty tempCopy_ means that the file is held or that no copy could be made; the work file
    // is then read in place.
    path = tempCopy_.empty() ? work : tempCopy_;
  }
  openElsewhere_ = false;
  colours_ = DefaultColourSettings();
  autoFit_ = false;
  canvas_.GetFrame().SetFitMode(false);

  bool held = false;
  // Asked again because path may now name the private copy. The hold on the file that is really
  // read decides openElsewhere_.
  const bool found = !path.empty() && FileExists(plat::Utf8ToWide(path.string()), &held);
  openElsewhere_ = held;
  // A picture that cannot be read keeps none of the last one's status either.
  pictureSizeText_.clear();
  mouseText_.clear();
  frameSizeText_.clear();
  zoomText_.clear();
  if (found) {
    // Set only when a file was found, so a filled readPath_ means there is a picture to store; the
    // wizard's test at the top of this method relies on that.
    readPath_ = path;
    canvas_.LoadPicture(path);
    pictureShown_ = true;
    ResetView();
    if (!InImportWizard()) {
      editable_ = true;
      if (const std::shared_ptr<ICacheObjectLink> object = FindCacheObject()) {
        std::uint32_t sync = 0, state = 0;
        if (object->GetSyncState(sync) && HasState(sync, kSyncStateArchived)) archived_ = true;
        (void)object->GetCacheState(state);
        if (HasState(state, kCacheStateModified)) {
          deleted_ = false;
          const std::shared_ptr<IImagePropertiesLink> view = object->GetImageProperties();
          bool extra = false;
          double zoom = 1.0;
          std::int32_t x = 0, y = 0;
          std::uint32_t w = 0, h = 0;
          // The chain stops at the first value that cannot be read. Only a complete view (zoom,
          // offset and frame size, as Save_Picture stored them) is restored; otherwise the zoom of
          // the loaded picture is taken.
          if (view && view->IsExtraInfos(extra) && extra && view->GetZoomFactor(zoom) && view->GetImageOffset(x, y) &&
              view->GetSelectionSize(w, h)) {
            RestoreView(float(zoom), float(x), float(y), float(w), float(h));
          } else {
            zoom_ = canvas_.GetPicture().GetZoom();
            SyncZoomControls(zoom_);
          }
          // The record already holds saved edits, so cancelling has something to take back even
          // though nothing was changed since the picture was opened.
          enabled_.cancelAll = true;
        } else {
          // readOnly_ goes with the deletion mark: a picture marked for deletion is shown but not
          // edited.
          deleted_ = readOnly_ = HasState(state, kCacheStateToDelete);
          zoom_ = canvas_.GetPicture().GetZoom();
          ResetView();
        }
      } else {
        zoom_ = canvas_.GetPicture().GetZoom();
      }
    } else {
      zoom_ = canvas_.GetPicture().GetZoom();
      // An item that is pending and not yet stored counts as modified even if the user touches
      // nothing, so that leaving it stores it.
      if (GetHost() != nullptr && GetHost()->IsItemStored() == 0 && GetHost()->IsItemPending() != 0) modified_ = true;
    }
    SyncZoomControls(zoom_);
    // Only the cache's pictures are checked against the phone here; in the wizard editable_ stays
    // true.
    if (!InImportWizard() && editable_) {
      const std::u16string phone = m_szPhoneName;
      // The length is given in bytes and includes the closing zero: a name of 5 characters gives 2
      // * (5 + 1) = 12.
      CDeviceCaps caps(phone.c_str(), 2 * (phone.size() + 1));
      CFormatAnswer answer;
      // The snapshot reads the file itself: it gets the path of this system.
      const std::u16string file = plat::Utf8ToWide(ShellPath(m_szWorkPath).string());
      // A failed call and a status other than kFormatAccepted both end editing; the status then
      // only picks the text that ShowPaneState displays.
      if (!caps.IsFormatSupported(file, answer) || answer.status != kFormatAccepted) {
        editable_ = false;
        // The pane says why (in the import's words where they say it).
        notEditableText_ = answer.status == kFormatAcceptedAsIs ? kTextNotEditable
                           : answer.status == kFormatConvert   ? kTextOnlyConverted
                                                               : kTextNotSupported;
      }
    }
    // Editing needs both a file no other program holds and a format the phone accepts. A picture
    // marked for deletion passes here too, with its editing controls and cancel off but remove on,
    // so that it can be restored.
    if (!openElsewhere_ && editable_) {
      EnableEditingControls(!deleted_);
      if (deleted_) enabled_.cancelAll = false;
      if (!InImportWizard()) {
        m_bSaveAllowed = m_bSaveAsAllowed = m_bExportAllowed = 1;
        enabled_.remove = true;
        enabled_.save = true;
      } else {
        ShowWizardCheck();
        // In the wizard the picture leaves the pane through StoreInImportItem, so the pane's own
        // save, save as and export are not allowed.
        m_bSaveAllowed = m_bSaveAsAllowed = m_bExportAllowed = 0;
        enabled_.remove = false;
      }
    } else {
      DisableEverything();
      // A picture the phone refuses can still be deleted; one held by another program cannot.
      if (!openElsewhere_) enabled_.remove = true;
    }
    Repaint();
    UpdateStatusTexts(-1, -1);
  } else {
    if (const std::shared_ptr<ICacheObjectLink> object = FindCacheObject()) {
      std::uint32_t state = 0;
      if (object->GetCacheState(state)) {
        // Tested before the deletion mark, so a record with both flags is shown as not downloaded.
        if (HasState(state, kCacheStateNotDownloaded)) {
          deleted_ = false;
          notDownloaded_ = true;
        } else if (HasState(state, kCacheStateToDelete)) {
          deleted_ = readOnly_ = true;
        }
      }
    }
    DisableEverything();
    // A picture that was not downloaded has nothing to edit or save, but it can still be removed.
    if (notDownloaded_) enabled_.remove = true;
    PaintPreview();
    ShowPaneState();  // the status texts cleared above
  }
  if (deleted_ != wasDeleted) ++deleteLookChanges_;
  FocusHost();
}

void CPictures::ClosePicture() {
  // Only the folder view asks and saves on closing. The fields are emptied below, so the save has
  // to come first.
  if (InFolderView() && modified_) {
    modified_ = false;
    enabled_.cancelAll = true;
    (void)Save_Picture(true, true, true);
  }
  modified_ = false;
  enabled_.cancelAll = true;
  DeleteTemporaryCopy();
  m_szScreenName.clear();
  m_szWorkPath.clear();
  m_szTransferPath.clear();
  m_szPreviewPath.clear();
  m_szPhoneName.clear();
  m_szObjectId.clear();
  readPath_.clear();
  savedPath_.clear();
  canvas_.GetPicture().Unload();
  pictureShown_ = false;
  DisableEverything();
  Repaint();
  FocusHost();
}

// Only the deletion mark is read again here. When there is no record, or its state cannot be read,
// the pane keeps what it shows.
void CPictures::RefreshCacheState() {
  if (InImportWizard()) return;
  const std::shared_ptr<ICacheObjectLink> object = FindCacheObject();
  if (!object) return;
  std::uint32_t state = 0;
  if (!object->GetCacheState(state)) return;
  const bool wasDeleted = deleted_;
  if (HasState(state, kCacheStateToDelete)) {
    deleted_ = readOnly_ = true;
    EnableEditingControls(false);
    enabled_.cancelAll = false;
  } else {
    deleted_ = readOnly_ = false;
    // A restored picture gets its editing controls back only under the conditions OpenPicture
    // used: not held elsewhere and accepted by the phone.
    if (!openElsewhere_ && editable_) EnableEditingControls(true);
  }
  if (deleted_ != wasDeleted) {
    // Done only when the mark really changed, so a repeated notification neither turns cancel on
    // again nor counts as a new look.
    if (!deleted_) enabled_.cancelAll = true;
    ++deleteLookChanges_;
  }
}

// The notification is taken at its word and the cache record is not read. Other control ids are
// ignored.
void CPictures::SetDeleteState(std::uint32_t controlId, bool enable, bool deleted) {
  if (InImportWizard() || controlId != kDeleteButton) return;
  deleted_ = readOnly_ = deleted;
  enabled_.remove = enable;
  ++deleteLookChanges_;
}

// The host gets its message whether or not anything was stored, so it can go on with the move. A
// value of 99 posts kMsgPaneLeft; another, say 3, posts kMsgPaneAnswered with 3 as its parameter.
void CPictures::StoreBeforeMove(std::uint32_t value) {
  CNSViewBase* host = GetHost();
  if (host == nullptr) return;
  if (host->IsStoreSuppressed() == 0 && modified_) {
    modified_ = false;
    enabled_.cancelAll = true;
    (void)StoreInImportItem();
  }
  (void)plat::PostMessage(host->GetViewWindow(), value == 99 ? kMsgPaneLeft : kMsgPaneAnswered, plat::WParam(value), 0);
}

// At most 259 characters are kept. The name waits here until a Save_Picture that updates the cache
// record succeeds.
void CPictures::SetPendingScreenName(std::u16string_view name) {
  pendingScreenName_.assign(name.substr(0, std::min<std::size_t>(name.size(), 259)));
}

// The save runs without a question, and false is returned when it fails, with the modified mark
// left as it is.
bool CPictures::SaveBeforeDrag() {
  if (Save_Picture(true, false, true) == 0) return false;
  SetModified(false, true);
  m_bUnsavedChanges = 0;
  return true;
}

// The result is 1 once the files are written and updateCache asked for the record, even if
// updating that record then failed and was reported. A refusal by the user, a missing record or a
// failed write gives 0.
int CPictures::Save_Picture(bool redraw, bool ask, bool updateCache) {
  if (m_szWorkPath.empty()) return 0;
  CAppDatas* context = CAppDatas::GetInstance();
  // Every return below this line has to clear the busy state again, as the refusal branch does.
  context->SetBusy(true);
  CNSViewBase* host = GetHost();
  // The "don't ask" choice wins over ask: with it set, the picture is saved straight away.
  if (ask && context->m_bNoSaveConfirmation == 0) {
    CConfirmDlg question(0);
    CopyNSText(question.m_szButton1, PaneText(kTextYes));
    CopyNSText(question.m_szButton2, PaneText(kTextNo));
    const std::u16string text = PaneFormat(PaneText(kTextAskSave), m_szScreenName);
    const std::intptr_t answer =
        question.DoModal(host != nullptr ? host->GetViewWindow() : NSWindowHandle{}, IDD_NS_CONFIRM, text);
    // The tick is kept whichever button was pressed, and is written out at once.
    context->m_bNoSaveConfirmation = question.m_bDontAsk;
    (void)context->Write_Registry();
    if (answer != 1) {
      context->SetBusy(false);
      if (redraw) Repaint();
      return 0;
    }
  }
  const std::u16string phone = m_szPhoneName;
  CDeviceCaps caps(phone.c_str(), 2 * (phone.size() + 1));
  const std::u16string extension = UpperExtension(m_szWorkPath);
  CFormatAnswer format;
  std::uint32_t maxBytes = 0;
  bool formatEnabled = false;
  if (caps.GetFormatByExtension(extension, format)) {
    // A negative limit becomes 0 before the cast; -1 taken as unsigned would be 4294967295.
    maxBytes = std::uint32_t(std::max(0, format.format.maxFileSize));
    formatEnabled = caps.IsFormatEnabled(format.format.formatCode, extension);
  } else {
    // For an extension the phone does not list, the format is asked for by extension alone, with
    // code 0, and maxBytes stays 0.
    formatEnabled = caps.IsFormatEnabled(0, extension);
  }

  int result = 0;
  if (const std::shared_ptr<ICacheObjectLink> object = FindCacheObject()) {
    // The crop buffer as the canvas shows it now.
    PaintCanvas();
    const std::filesystem::path work = ShellPath(m_szWorkPath);
    EditedPictureFiles files;
    files.work = work;
    // Only the file name of the transfer path is used, placed beside the work file: work
    // "c/W1.JPG" with transfer "x/T1.JPG" gives "c/T1.JPG".
    if (!m_szTransferPath.empty()) files.transferred = work.parent_path() / ShellPath(m_szTransferPath).filename();
    files.preview = m_szPreviewPath.empty() ? std::filesystem::path() : ShellPath(m_szPreviewPath);
    files.writePreview = formatEnabled;
    files.maxBytes = maxBytes;
    std::uint32_t size = 0;
    const bool written = WriteEditedPicture(canvas_, files, m_FileWriter, size);
    // From now on the work file holds the edits, so an unmodified SaveAs copies it rather than the
    // older file in readPath_.
    if (written) savedPath_ = work;
    if (!written) {
      // Nothing was replaced and the record stays as it was.
      LogError("CPictures::Save_Picture - the files of %s could not be written", plat::WideToUtf8(m_szWorkPath));
      if (host != nullptr) host->ShowCacheWriteError();
      // Callers may have cleared the mark before calling; the edits are still unsaved.
      modified_ = true;
    } else if (updateCache) {
      std::uint32_t sync = 0;
      PictureCacheUpdate update;
      update.archivedBecomesNew = object->GetSyncState(sync) && HasState(sync, kSyncStateArchived);
      update.fileSizeKnown = !files.transferred.empty();
      update.fileSize = size;
      update.newScreenName = pendingScreenName_;
      // The view is stored with the picture so that OpenPicture can bring back the same zoom,
      // offset and frame. The casts of the offsets cut toward zero: 12.7 becomes 12 and -3.9
      // becomes -3.
      update.viewKnown = true;
      update.zoom = zoom_;
      update.offsetX = std::int32_t(canvas_.GetPicture().GetOffsetX());
      update.offsetY = std::int32_t(canvas_.GetPicture().GetOffsetY());
      // Held at 0 or more because converting a negative float to an unsigned integer is undefined
      // in C++.
      update.frameWidth = std::uint32_t(std::max(0.0f, canvas_.GetFrame().GetWidth()));
      update.frameHeight = std::uint32_t(std::max(0.0f, canvas_.GetFrame().GetHeight()));
      const bool changed = ApplyPictureCacheUpdate(*object, update);
      // The pending name is dropped only after the record took it; after a failure the next save
      // offers it again.
      if (changed) {
        pendingScreenName_.clear();
        if (update.archivedBecomesNew) archived_ = false;
      }
      // The repository is saved only when the record was changed; a failure of either step gives
      // the same message.
      if (!changed || !SavePhoneRepository(m_szPhoneName)) {
        LogError("CPictures::Save_Picture - UpdateConfig FAIL");
        if (host != nullptr) host->ShowCacheWriteError();
      }
      if (redraw && host != nullptr) host->RefreshAfterChange();
      result = 1;
    }
  }
  context->SetBusy(false);
  if (redraw) Repaint();
  enabled_.save = true;
  return result;
}

// Writes the canvas to files in the given folder and leaves the cache record alone. Just the file
// name part of each name is used, and a preview is written only along with a transferred file.
// False means the writing failed; lastWriteOverLimit_ tells whether the size limit was the cause.
bool CPictures::SavePictureFiles(const std::filesystem::path& folder, std::u16string_view workName,
                                 std::u16string_view transferredName, std::u16string_view previewName, bool showWait,
                                 int selectionAsWork) {
  std::unique_ptr<CWaitDlg> wait;
  CNSViewBase* host = GetHost();
  if (showWait) {
    wait = std::make_unique<CWaitDlg>(host != nullptr ? host->GetViewWindow() : NSWindowHandle{});
    (void)wait->SetProgress(10);
    (void)wait->SetProgress(40);
  }
  PaintCanvas();
  EditedPictureFiles files;
  files.work = folder / ShellPath(std::u16string(workName)).filename();
  // Both -1 and 1 write the frame's content as the work file, and 0 the whole picture. SaveAs and
  // the import pass -1; the export passes its radio choice.
  files.workIsCrop = selectionAsWork == -1 || selectionAsWork == 1;
  if (!transferredName.empty()) {
    files.transferred = folder / ShellPath(std::u16string(transferredName)).filename();
    if (!previewName.empty()) files.preview = folder / ShellPath(std::u16string(previewName)).filename();
  }
  files.maxBytes = host != nullptr ? std::uint32_t(std::max(0, host->GetMaxFileSize())) : 0;
  std::uint32_t size = 0;
  bool overLimit = false;
  const bool written = WriteEditedPicture(canvas_, files, m_FileWriter, size, &overLimit);
  lastWriteOverLimit_ = overLimit;
  if (wait) {
    for (int position : {60, 70, 80, 90, 500}) (void)wait->SetProgress(position);
    WaitPumping(100, true);
  }
  return written;
}

// Whole kilobytes, rounded down: 307200 bytes reads 300 and 1500 bytes reads 1. A negative limit
// reads 0.
void CPictures::ShowTooLarge(int maxFileSize) {
  const std::u16string kilobytes = plat::Utf8ToWide(std::to_string(std::max(0, maxFileSize) / 1024));
  PaneWarning(PaneFormat(PaneText(kTextTooLarge), kilobytes));
}

// An item already stored counts as success and is not written again. On failure the user gets one
// warning and the host is told through OnItemNotStored.
int CPictures::StoreInImportItem() {
  CNSViewBase* host = GetHost();
  if (host == nullptr) return 0;
  if (host->IsItemStored() != 0) return 1;
  std::u16string base, source;
  host->GetNewFileNames(-1, base, 2 * 260, source, 2 * 260);
  std::u16string phone;
  host->GetCurrentMobileName(phone, 2 * 260);
  CDeviceCaps caps(phone.c_str(), 2 * (phone.size() + 1));
  CFormatAnswer format;
  if (base.empty() || source.empty() || !caps.GetFormatByCode(1, format)) {
    PaneWarning(PaneText(kTextCacheWriteError));
    host->OnItemNotStored();
    return 0;
  }
  std::u16string extension(format.format.extensions.data());
  // Only the first of the extensions separated by ";" is taken: ".jpg;.jpeg" gives ".jpg". Without
  // a ";" the whole text stays.
  extension = extension.substr(0, extension.find(u';'));
  // One base name gives the whole set: base "12" with ".jpg" makes W12.jpg, O12.jpg and T12.jpg,
  // and M12.jpg for the preview when the format is enabled.
  const std::u16string work = u"W" + base + extension, copy = u"O" + base + extension,
                       transferred = u"T" + base + extension;
  const std::u16string preview = format.format.enabled == 1 ? u"M" + base + extension : std::u16string();
  const std::filesystem::path folder = ShellPath(source).parent_path();
  int result = 0;
  bool told = false;
  if (SavePictureFiles(folder, work, transferred, preview, false, -1)) {
    std::uint32_t size = 0;
    GetFileSizeByName(plat::Utf8ToWide((folder / plat::WideToUtf8(transferred)).string()), &size);
    if (host->IsValidItemNumber(std::int32_t(size)) != 0) {
      std::error_code ec;
      const std::filesystem::path from = folder / plat::WideToUtf8(transferred);
      // Both files are copied from the transferred one, so the work file just written is replaced
      // and all three end with the same bytes. The second copy is not tried if the first fails.
      const bool copied =
          std::filesystem::copy_file(from, folder / plat::WideToUtf8(copy), std::filesystem::copy_options::overwrite_existing, ec) &&
          std::filesystem::copy_file(from, folder / plat::WideToUtf8(work), std::filesystem::copy_options::overwrite_existing, ec);
      if (copied) {
        host->UpdateItemFiles(base.c_str(), work.c_str(), copy.c_str(), std::int32_t(size), extension.c_str(), 1.0f, 0,
                              0, 0, 0, 0, 0);
        result = 1;
      }
    } else {
      ShowTooLarge(host->GetMaxFileSize());
      // Keeps the general warning below from following the one about the size.
      told = true;
    }
  } else if (lastWriteOverLimit_) {
    ShowTooLarge(host->GetMaxFileSize());
    told = true;
  }
  if (result == 0) {
    // The wizard drops the item: the user hears why, never nothing.
    if (!told) PaneWarning(PaneText(kTextCacheWriteError));
    // The item keeps its files; what this store began is taken away.
    std::error_code ec;
    // Names that were never written only set ec, which is ignored. The empty preview name has to
    // be skipped, since the folder joined with an empty name is the folder itself.
    for (const std::u16string& name : {work, copy, transferred, preview})
      if (!name.empty()) std::filesystem::remove(folder / plat::WideToUtf8(name), ec);
    host->OnItemNotStored();
  }
  return result;
}

}  // namespace kvshx
