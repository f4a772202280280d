#pragma once
// CVideos: the sound (mode 1) and video (mode 2) pane of the folder view
// and the import wizard. It shows the object its host selects through a
// private read-only copy, plays it through its playback core, records what
// the open told about the file in the cache, follows the object's cache
// states (ready, unplayable, empty, marked for deletion) and, in the
// folder view, saves the selected part back into the cache for the next
// synchronisation.
//
// A save converts the played copy into a new file beside the work file;
// only when that conversion succeeded and the transfer file's copy is
// written too are both put in place (renamed over the old ones) and the
// record changed. A failed conversion or copy leaves the cached object,
// its files and its record as they were and is shown to the user.
//
// What the pane's controls show is kept in PlayerControls, which the core
// drives through IPlayerFace; the controls themselves are the framework's
// child windows (picture buttons, the volume slider, the position bar with
// its markers), brought in line with it after every change, and report the
// user's presses, drags and clicks back to the pane.
//
// Everything runs on the host's window thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/media/picture/editor/PreviewBase.h"
#include "kvshx/media/player/PlayerCore.h"
#include "kvshx/media/player/VideoHost.h"
#include "platform/ui/DialogTemplate.h"
#include "kvshx/shell/ViewNotification.h"

namespace kvshx {

class CZrqMixer;
class ICacheObjectLink;
class CNSWindow;

// What the pane's controls show, as the window draws them.
struct PlayerControls {
  std::string position, length;
  bool barEnabled = false, barShown = true, markersActive = false, markersShown = false;
  int barLow = 0, barHigh = kPositionBarRange, thumb = 0, startMarker = 0, endMarker = kPositionBarRange, barMode = 0;
  bool playImages = true, playEnabled = false, stopEnabled = false;
  bool saveEnabled = false, cancelEnabled = false, deleteEnabled = false, muteEnabled = false, volumeEnabled = false;
  bool hintShown = false;
  std::uint32_t hintText = 0;
  bool videoHostShown = false;
  bool muted = false;
  int volume = 0, volumeMin = 0, volumeMax = 0;
  bool restoreLook = false;  // the delete button shows its restore images
  bool checkBoxShown = false, checkBoxTicked = false;
};

// A text of the context's language, the application's, or the pane's own.
[[nodiscard]] std::u16string PlayerPaneText(const MediaConvertContext& context, std::uint32_t id);
// The text with its "%s" replaced by `value`.
[[nodiscard]] std::u16string PlayerPaneFormat(std::u16string text, std::u16string_view value);

class CVideos : public CPreviewBase, public IPlayerFace {
 public:
  static constexpr int kModeSound = 1, kModeVideo = 2;
  static constexpr int kPaneWidth = 574, kPaneHeight = 180;
  static constexpr std::uint32_t kPaneChildId = 513;
  // Notification codes the pane answers.
  static constexpr std::uint32_t kNotifySelect = 1, kNotifySelectAgain = 2, kNotifyOpen = 7, kNotifyClose = 8,
                                 kNotifyPause = 9, kNotifyCacheState = 10, kNotifyRestored = 11, kNotifyDeleted = 12,
                                 kNotifyWizardLeave = 50;
  // Buttons and commands.
  static constexpr unsigned kPlayButton = 1051, kStopButton = 1052, kMuteButton = 1093, kVolumeSlider = 1092,
                            kPositionBar = 1096, kCheckBox = 1131, kSaveButton = 2049, kCancelButton = 2050,
                            kDeleteButton = 2051;
  static constexpr unsigned kCmdVolumeUp = 1004, kCmdVolumeDown = 1005, kCmdExportButton = 1013,
                            kCmdPlayStop = 1051, kCmdSaveAs = 2048, kCmdSave = 2049, kCmdRename = 2052,
                            kCmdExport = 2053, kCmdStore = 2054, kCmdClosePane = 2034;
  static constexpr plat::MessageId kMsgVolumeMoved = 0x4401, kMsgRepaintFlag = 0x4407, kMsgPaneAnswered = 0x440A,
                                   kMsgPaneLeft = 0x440B, kMsgSaveBeforeChange = 0x4414, kMsgClose = 0x4417,
                                   kMsgRename = 0x4420, kMsgSaveAs = 0x4421, kMsgLanguageChanged = 0x4425,
                                   kMsgEnableAll = 0x4427, kMixerControlChange = 0x3D1;
  // The tooltips of the controls (the delete button's while the object is
  // marked for deletion: kTipRestore).
  static constexpr std::uint32_t kTipMute = 5025, kTipPlay = 5026, kTipStop = 5027, kTipVolume = 5028,
                                 kTipPositionBar = 5029, kTipSave = 5042, kTipCancel = 5043, kTipDelete = 5048,
                                 kTipRestore = 5049;
  static constexpr int kExportTemplate = 579;
  // Its groups and labels (ids of their own, so that a language gives
  // them their captions).
  static constexpr int kAudioGroupId = 1100, kAudioEncoderLabelId = 1101, kAttributesLabelId = 1102,
                       kVideoGroupId = 1103, kVideoEncoderLabelId = 1104;
  // Template 579, the encoders and their settings below the save dialog's
  // controls, in the language in use.
  [[nodiscard]] static plat::ui::DialogTemplate ExportTemplate();
  static constexpr std::uint32_t kTextExportTitle = 9926;
  static constexpr std::uint32_t kTextConvertQuestion = 9935, kTextAskSave = 9011, kTextConversionFailed = 9032, kTextYes = 9921,
                                 kTextNo = 9922, kTextNotSupportedOldDirectX = 9044;
  // How long the pane lets a stopped graph settle before the next open.
  static constexpr std::uint32_t kReopenPauseMs = 200;
  static constexpr int kInterfaceImages = 40;
  static constexpr std::uint32_t kVideoHostId = 1053;

  // A message the pane shows: its text and the box's flags (icon, topmost).
  using MessageSink = std::function<void(std::u16string_view text, unsigned flags)>;
  // A question with "Oui" and "Non"; true for "Oui".
  using QuestionSink = std::function<bool(std::u16string_view text)>;

  // Built for its host and mode; the engines come from the application.
  CVideos(CNSViewBase* host, int mode);
  // The engines, the range editing flag and the texts from `context`
  // (tests hand in their own).
  CVideos(CNSViewBase* host, int mode, MediaConvertContext context);
  ~CVideos() override;
  CVideos(const CVideos&) = delete;
  CVideos& operator=(const CVideos&) = delete;

  void OnNotify(CNSNotifier* sender, CViewNotification notification) override;
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  // --- showing objects ---
  void ShowObject(const CViewNotification& notification, bool openAtOnce);
  void ClearObject();
  bool StoreMediaAttributes(std::int64_t duration, std::int64_t start, std::int64_t end, bool convertible,
                            int mediaKind, std::uint32_t audioCodec, bool hasVideo);
  void RecheckDeleteState();
  void SetDeleteState(const CViewNotification& notification, bool marked);
  void OnWizardLeave(const CViewNotification& notification);

  // --- saving ---
  void SetModifiedState(bool modified, bool notifyWizard, bool saveEnabled);
  // 1 when the object was saved into the cache, else 0.
  int Save_AudioVideo(bool redraw, bool askConfirm, bool notifyOwner);
  // The played file, limited to the selection, converted into `target`
  // with `settings` (encoder parameters set only with `useSettings`).
  bool OnConvert(const std::u16string& target, bool showProgress, bool useSettings, const CEncoderSettings& settings);
  void SetPendingScreenName(std::u16string_view name) { pendingScreenName_ = name; }
  // "Enregistrer sous...": the save dialog, then SaveAsTo.
  bool OnSaveAs();
  // The object's file written to `target` (the work file's extension added
  // to a name without one): a byte copy, or, for the phone's ADPCM sound
  // that the PC can decode and the user agreeing (9935), a PCM WAV at the
  // phone's best PCM settings. False when nothing was written (shown).
  bool SaveAsTo(std::filesystem::path target);
  // "Exporter...": the save dialog with template 579 (the encoders and
  // their settings), then ExportTo; the folder view only. Falls back to
  // OnSaveAs when the file cannot be opened or exported.
  bool OnExport();
  // The export types of the open media: a filter of `catalogue` for each
  // format type of the media's kind the converter can write it to, the
  // dialog's filter text ("WAV (*.WAV)|*.WAV|" a type) in `filter`; the
  // index of the work file's own type (0 when none).
  int FillExportFilters(CMediaConvert& catalogue, std::u16string& filter);
  // The played file (its selection) converted into `target` with
  // `settings`; an empty result or a failed conversion shows 9032.
  bool ExportTo(const std::filesystem::path& target, const CEncoderSettings& settings);

  // --- controls ---
  void EnableAllControls(bool enable);
  void OnMuteButton();
  void OnVolumeMoved(int value);
  void OnMixerChange(std::uint32_t controlId);
  void OnCommand(unsigned id);

  // --- for the host and tests ---
  void SetMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }
  void SetQuestionSink(QuestionSink sink) { questionSink_ = std::move(sink); }
  [[nodiscard]] CPlayerCore& Core() { return *core_; }
  [[nodiscard]] const PlayerControls& Controls() const { return controls_; }
  [[nodiscard]] int Mode() const { return mode_; }
  [[nodiscard]] bool PlayerAvailable() const { return playerAvailable_ != 0; }
  [[nodiscard]] bool IsModified() const { return modified_ != 0; }
  [[nodiscard]] bool IsDeleted() const { return deleted_ != 0; }
  [[nodiscard]] bool IsOpened() const { return core_ && core_->Opened(); }
  [[nodiscard]] const std::u16string& FileToPlay() const { return fileToPlay_; }
  [[nodiscard]] const std::filesystem::path& TemporaryCopy() const { return tempCopy_; }
  [[nodiscard]] bool AllDisabled() const { return allDisabled_; }
  // The window of a control (a button, 1092 the volume, 1096 the position
  // bar), null when the pane has none.
  [[nodiscard]] NSWindowHandle GetControlWindow(unsigned id) const;
  // The tooltip text a control's window has now (empty without one).
  [[nodiscard]] std::u16string GetToolTipText(unsigned id) const;

 private:
  // IPlayerFace: the core's view of the controls.
  void SetPositionText(std::string_view text) override { controls_.position = text; }
  [[nodiscard]] std::string PositionText() const override { return controls_.position; }
  void SetLengthText(std::string_view text) override { controls_.length = text; }
  [[nodiscard]] std::string LengthText() const override { return controls_.length; }
  void EnableBar(bool enabled) override { controls_.barEnabled = enabled; }
  // A new range puts the markers at its ends, as the bar itself does: a
  // marker left where it stood for the previous file would start the next
  // play and cut the next save there.
  void SetBarRange(int low, int high) override {
    controls_.barLow = low, controls_.barHigh = high;
    controls_.startMarker = low, controls_.endMarker = high;
  }
  void SetThumb(int value) override { controls_.thumb = value; }
  [[nodiscard]] bool MarkersActive() const override { return controls_.markersActive; }
  void SetMarkersActive(bool active) override { controls_.markersActive = active; }
  [[nodiscard]] int StartMarker() const override { return controls_.startMarker; }
  void SetMarkers(int start, int end) override { controls_.startMarker = start, controls_.endMarker = end; }
  void ShowPlayImages(bool play) override { controls_.playImages = play; }
  void EnablePlay(bool enabled) override { controls_.playEnabled = enabled; }
  [[nodiscard]] bool PlayEnabled() const override { return controls_.playEnabled; }
  void EnableStop(bool enabled) override { controls_.stopEnabled = enabled; }
  void ShowMessage(std::uint32_t textId) override;
  void MarkModified() override { SetModifiedState(true, true, true); }
  void SetSelectionMode(bool markersShown, int mode) override {
    controls_.markersShown = markersShown, controls_.barMode = mode;
  }
  void SetHintText(std::uint32_t textId) override { controls_.hintText = textId; }
  void AttachVideo(bool hasVideo) override;

 public:
  // The video window's host (control 1053, video mode with a player only).
  [[nodiscard]] NSWindowHandle VideoHostWindow() const;
  [[nodiscard]] const CVideoHost* VideoHost() const { return videoHost_.get(); }

 private:
  void ShowVideoHost(bool shown);

  class CExportDialog;
  struct CacheFlags {
    bool found = false, notDownloaded = false, modifiedInCache = false, toDelete = false, archived = false;
  };
  void Construct();
  void CreatePaneWindow();
  void LayoutPane();
  void ApplyControls();
  void Paint(NSWindowHandle hWnd);
  void OnClick(unsigned id);
  int OnButtonClick(CNSWindow* control);
  // The child controls: made once with the pane, placed by the layout, and
  // brought in line with controls_ (only what changed is told to them).
  void CreateChildControls();
  void LayoutChildControls(int width, int height);
  void SyncChildControls();
  // The tooltips of the eight controls, rebuilt when the flag is set (at
  // construction and after a language change); RemoveToolTips takes them off.
  void ReloadToolTips();
  void RemoveToolTips();
  [[nodiscard]] std::uint32_t ToolTipOf(unsigned id) const;
  void ShowReady(bool previousDeleted, const CacheFlags& flags, bool exportable, bool saveable);
  void ShowUnplayable(bool previousDeleted, const CacheFlags& flags);
  void ShowEmpty(const CacheFlags& flags);
  void FollowCacheFlags(const CacheFlags& flags);
  // The object just saved, shown again from its new file.
  void ShowSavedObject();
  // While the controls are locked: the states just set become those the
  // unlock gives back, and the controls stay disabled.
  void KeepLocked();
  void SetDeleteButton(bool deleted);
  void DeleteTemporaryCopy();
  void FocusHost();
  void Show(std::u16string_view text, unsigned flags);
  [[nodiscard]] bool InImportWizard() const { return !InFolderView(); }
  [[nodiscard]] std::shared_ptr<ICacheObjectLink> FindCacheObject() const;
  bool WriteSavedFiles(const std::filesystem::path& converted);
  bool UpdateSavedRecord(ICacheObjectLink& object);

  int mode_;
  MediaConvertContext context_;
  std::unique_ptr<CPlayerCore> core_;
  std::unique_ptr<CZrqMixer> mixer_;
  int playerAvailable_ = 1;
  int modified_ = 0;
  int deleted_ = 0;
  int repaintFlag_ = 1;
  std::u16string fileToPlay_;
  std::filesystem::path tempCopy_;
  std::u16string pendingScreenName_;
  PlayerControls controls_;
  PlayerControls savedControls_;
  bool allDisabled_ = false;
  struct PaneChildren;
  struct PaneChildrenDeleter {
    void operator()(PaneChildren* children) const noexcept;
  };
  std::unique_ptr<PaneChildren, PaneChildrenDeleter> children_;
  bool reloadToolTips_ = true;
  MessageSink messageSink_;
  QuestionSink questionSink_;
  std::unique_ptr<CVideoHost> videoHost_;
  std::array<std::unique_ptr<plat::Bitmap>, kInterfaceImages> images_;
  // The shared pictures the application context has not loaded, drawn once.
  std::map<std::u16string, std::unique_ptr<plat::Bitmap>> drawnPictures_;
  const plat::Bitmap* SharedPicture(std::u16string_view file);
};

}  // namespace kvshx
