#pragma once
// CPictures, the picture pane's editing model: the state of the picture
// being edited and the operations the pane's controls and its edit window
// call - 18 zoom levels, quarter turns, colour adjustment, auto-fit of the
// frame to the phone's screen, dragging the picture or the frame's handles
// with the mouse, nudging with the arrow keys, and the status texts.
//
// The edit window is represented by its client size and the surface its
// canvas is painted on; the phone-screen preview by its surface of the
// screen area's size. Cursor, capture, the zoom slider and icon, the button
// states and the status texts are kept as the window would show them.
//
// Editing is allowed only while a decoded picture is shown, not open in
// another window, editable for the phone and not marked for deletion; the
// mouse, keyboard and status operations do nothing otherwise.
//
// The pane follows its host's notifications (the folder view of a phone or
// the import wizard): it opens the picture the host selects through a
// private copy made in the cache's temporary folder, follows the object's
// cache states, reopens a picture modified earlier with its stored view,
// and saves the work, transferred and preview files with the cache record
// updated (folder view) or hands new files to the import item (wizard).
// A save writes its files together or not at all: a file that cannot be
// written leaves the old files and the record as they were and is shown
// to the user (9015 in the folder view).
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "kvshx/media/picture/editor/PreviewBase.h"
#include "kvshx/media/picture/editor/SelectionAdapter.h"
#include "kvshx/shell/ViewNotification.h"
#include "platform/image/Bitmap.h"
#include "platform/ui/DialogTemplate.h"

namespace plat::ui {
class Window;
}

namespace kvshx {

class CNSButton;
class CNSToolTip;

class CPictures : public CPreviewBase {
 public:
  static constexpr int kZoomLevelCount = 18;
  static constexpr std::array<float, kZoomLevelCount> kZoomLevels = {
      0.0625f, 0.0833f, 0.125f, 0.167f, 0.25f, 0.333f, 0.5f, 0.667f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 12.0f, 16.0f};
  static constexpr int kZoomIn = 1023, kZoomOut = 1024, kRotateLeft = 1011, kRotateRight = 1012;
  static constexpr unsigned kLeftButton = 1;  // the key state of a mouse message

  enum class Cursor { Arrow, SizeNWSE, SizeNS, SizeNESW, SizeWE, SizeAll, Wait };
  // Drag modes: the handles 0 to 7 (as CSelectionFrame::Handle), 8 move, 9 none.
  static constexpr int kModeMove = 8, kModeNone = 9;
  // Dragged objects.
  static constexpr int kNothing = 0, kThePicture = 1, kTheFrame = 2;

  // The enable states of the pane's editing controls.
  struct EnableStates {
    bool rotateLeft = false, rotateRight = false, zoomSlider = false, colourSettings = false, save = false,
         remove = false, cancelAll = false, autoFit = false;
  };

  // Notification codes the pane answers.
  static constexpr std::uint32_t kNotifySelect = 1, kNotifySelectAgain = 2, kNotifyOpen = 7, kNotifyClose = 8,
                                 kNotifyCacheState = 10, kNotifyRestored = 11, kNotifyDeleted = 12,
                                 kNotifyStoreBeforeMove = 50;
  static constexpr std::uint32_t kDeleteButton = 2051;
  // What the pane posts to the wizard's window after a store before moving.
  static constexpr plat::MessageId kMsgPaneAnswered = 0x440A, kMsgPaneLeft = 0x440B;
  static constexpr std::uint32_t kTextAskSave = 9011, kTextTooLarge = 9017, kTextYes = 9921, kTextNo = 9922;

  // Built for its host; `reserved` is 0.
  CPictures(CNSViewBase* host, int reserved);
  ~CPictures() override;
  CPictures(const CPictures&) = delete;
  CPictures& operator=(const CPictures&) = delete;

  // --- the host's notifications ---
  void OnNotify(CNSNotifier* sender, CViewNotification notification) override;
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;
  // The six texts: work file path, transferred file name, preview file
  // path, object identifier, phone screen name, picture screen name.
  void OpenPicture(const std::array<std::u16string, 6>& texts);
  void ClosePicture();
  void RefreshCacheState();
  void SetDeleteState(std::uint32_t controlId, bool enable, bool deleted);
  void StoreBeforeMove(std::uint32_t value);

  // --- saving ---
  // 1 when the cache record was updated, else 0.
  int Save_Picture(bool redraw, bool ask, bool updateCache);
  bool SaveBeforeDrag() override;
  // True when the work file was written (with the others asked for).
  bool SavePictureFiles(const std::filesystem::path& folder, std::u16string_view workName,
                        std::u16string_view transferredName, std::u16string_view previewName, bool showWait,
                        int selectionAsWork);
  // 1 when the import item now uses new files (or needed none), else 0.
  int StoreInImportItem();
  void SetPendingScreenName(std::u16string_view name);

  // --- the pane's window ---
  static constexpr int kPaneWidth = 574, kPaneHeight = 320;
  static constexpr std::uint32_t kPaneChildId = 501;
  // Commands of the popup menu and the buttons.
  static constexpr unsigned kCmdSaveAs = 2048, kCmdSave = 2049, kCmdRename = 2052, kCmdExport = 2053,
                            kCmdStore = 2054, kCmdExportButton = 1013, kCmdClosePane = 2034;
  // Messages the pane answers and sends.
  static constexpr plat::MessageId kMsgSliderMoved = 0x4402, kMsgNudgeHorizontal = 0x4405,
                                   kMsgNudgeVertical = 0x4406, kMsgSaveBeforeChange = 0x4414, kMsgClose = 0x4417,
                                   kMsgRename = 0x4420, kMsgSaveAs = 0x4421, kMsgLanguageChanged = 0x4425,
                                   kMsgLock = 0x4427;
  // The title over the banner: "phone - folder"; the smaller font when
  // it is longer than 30 characters.
  [[nodiscard]] std::u16string GetTitleText() const;
  [[nodiscard]] float GetTitleFontSize() const;
  // A synchronisation's lock (true) and unlock of the eight controls:
  // the first lock keeps their states, the unlock gives them back.
  void Lock(bool lock);
  [[nodiscard]] bool IsLocked() const { return locked_; }
  [[nodiscard]] int GetTooltipBuilds() const { return tooltipBuilds_; }
  static constexpr int kInterfacePictures = 36;
  static constexpr unsigned kColourButton = 1028, kCancelButton = 2050, kAutoFitButton = 2056;
  // The pane's button of an id; null when the pane has none (the folder
  // view's buttons in the wizard, or no window).
  [[nodiscard]] CNSButton* GetButton(unsigned id) const;
  [[nodiscard]] const CNSToolTip* GetTooltips() const { return tooltips_.get(); }
  [[nodiscard]] NSWindowHandle GetEditWindow() const;
  // The window of the pane's control `id` (the table's images, texts,
  // frame, slider and buttons); null when the pane has none.
  [[nodiscard]] NSWindowHandle GetControlWindow(unsigned id) const;
  // The text a text or label control of the pane shows; empty without one.
  [[nodiscard]] std::u16string GetControlText(unsigned id) const;
  static constexpr unsigned kMessageText = 1022, kZoomSlider = 1106;
  // The import wizard's "Ne pas ajouter le fichier" (with more than one item).
  static constexpr unsigned kWizardCheck = 1131;
  [[nodiscard]] NSWindowHandle GetWizardCheckWindow() const;
  [[nodiscard]] bool IsWizardCheckChecked() const;

  // --- out to the PC ---
  static constexpr std::uint32_t kTextExportTitle = 9926;
  static constexpr int kExportWhole = 1131, kExportSelection = 1132;
  // The group around the two (an id of its own, so that a language gives
  // it its caption).
  static constexpr int kExportChoiceGroup = 1133;
  // Template 587, the export's choice below the save dialog's controls, in
  // the language in use.
  [[nodiscard]] static plat::ui::DialogTemplate ExportTemplate();
  // "Enregistrer sous...": the picture in its own type (the crop of a
  // modified picture, the shown file itself otherwise); false when
  // cancelled or not written (the failure is shown).
  bool SaveAs();
  // "Exporter...": any of the five types, the whole picture or the frame's
  // content; the folder view only.
  bool Export();
  // The name the export dialog shows after the user picks type
  // `filterIndex` of `filter`; empty when it stays.
  [[nodiscard]] static std::string ExportTypeChange(const std::u16string& filter, int filterIndex,
                                                    const std::string& fileName);
  [[nodiscard]] int GetExportChoice() const { return exportChoice_; }
  [[nodiscard]] const std::filesystem::path& GetLastExportPath() const { return lastExportPath_; }

  // --- what opening a picture sets up ---
  // The phone's screen, its largest picture and the size of the screen area
  // in the phone's picture (the preview).
  void SetPhone(int screenWidth, int screenHeight, int maxWidth, int maxHeight, int previewWidth, int previewHeight);
  // The edit window's client size: the canvas view.
  void SetEditWindowSize(int width, int height);
  // Loads the picture as the pane opens one: zoom value from the picture's
  // load-time zoom, colour settings and auto-fit reset, not modified, the
  // editing controls enabled when editing is allowed.
  void LoadForEditing(const std::filesystem::path& path);
  // A view stored with an edited picture: zoom, pan offset and frame size.
  void RestoreView(float zoom, float offsetX, float offsetY, float frameWidth, float frameHeight);
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; deleted_ = readOnly; }
  void SetOpenElsewhere(bool openElsewhere) { openElsewhere_ = openElsewhere; }
  void SetEditable(bool editable) { editable_ = editable; }
  // The zoom icons: nine 32 × 32 cells side by side (not owned; may be null).
  // The zoom icon is cut from it at once, for the slider's position.
  void SetZoomStrip(const plat::Bitmap* strip) {
    zoomStrip_ = strip;
    zoomIcon_ = -1;
    ShowZoomIndex(sliderPosition_);
  }

  [[nodiscard]] bool IsEditingAllowed() const;

  // --- the editing operations ---
  void SetModified(bool modified, bool notifyHost);
  void SetZoomLevel(int index);
  void ZoomIn();
  void ZoomOut();
  void SetZoomIndex(int index, bool apply);
  void SyncZoomControls(float value);
  void RotateLeft();
  void RotateRight();
  // Runs the colour settings dialog on the crop buffer; "Appliquer"
  // adjusts the whole picture with the values chosen.
  void AdjustColours(plat::ui::Window* parent = nullptr);
  // What "Appliquer" with these values does (the dialog's result).
  void ApplyColourSettings(float brightness, float contrast, float saturation, float gamma);
  void ToggleAutoFit();
  void OnLButtonDown(unsigned keys, int x, int y);
  void OnMouseMove(unsigned keys, int x, int y);
  void OnLButtonUp(unsigned keys, int x, int y);
  void NudgePicture(int dx, int dy);
  void UpdateStatusTexts(int mouseX, int mouseY);
  // Paints the canvas and the preview surfaces.
  void Repaint();

  // --- what the pane shows ---
  [[nodiscard]] bool IsPictureShown() const { return pictureShown_; }
  [[nodiscard]] bool IsDeleted() const { return deleted_; }
  [[nodiscard]] bool IsReadOnly() const { return readOnly_; }
  [[nodiscard]] bool IsOpenElsewhere() const { return openElsewhere_; }
  [[nodiscard]] bool IsEditable() const { return editable_; }
  [[nodiscard]] bool IsNotDownloaded() const { return notDownloaded_; }
  [[nodiscard]] bool IsArchived() const { return archived_; }
  [[nodiscard]] const std::filesystem::path& GetReadPath() const { return readPath_; }
  [[nodiscard]] const std::filesystem::path& GetTemporaryCopy() const { return tempCopy_; }
  // How often the delete button's look changed (restore look or delete look).
  [[nodiscard]] int GetDeleteLookChanges() const { return deleteLookChanges_; }
  [[nodiscard]] bool IsModified() const { return modified_; }
  [[nodiscard]] float GetZoomValue() const { return zoom_; }
  [[nodiscard]] int GetSliderPosition() const { return sliderPosition_; }
  [[nodiscard]] int GetZoomIcon() const { return zoomIcon_; }
  [[nodiscard]] const plat::Bitmap* GetZoomIconBitmap() const { return zoomIconBitmap_.get(); }
  [[nodiscard]] bool IsAutoFit() const { return autoFit_; }
  [[nodiscard]] int GetDragMode() const { return dragMode_; }
  [[nodiscard]] int GetDragObject() const { return dragObject_; }
  [[nodiscard]] Cursor GetCursor() const { return cursor_; }
  [[nodiscard]] bool IsMouseCaptured() const { return captured_; }
  [[nodiscard]] const EnableStates& GetEnableStates() const { return enabled_; }
  [[nodiscard]] const std::array<float, 4>& GetColourSettings() const { return colours_; }
  [[nodiscard]] const std::string& GetPictureSizeText() const { return pictureSizeText_; }
  [[nodiscard]] const std::string& GetMousePositionText() const { return mouseText_; }
  [[nodiscard]] const std::string& GetFrameSizeText() const { return frameSizeText_; }
  [[nodiscard]] const std::string& GetZoomText() const { return zoomText_; }
  [[nodiscard]] CSelectionAdapter& GetCanvas() { return canvas_; }
  [[nodiscard]] const plat::Bitmap* GetCanvasSurface() const { return canvasSurface_.get(); }
  [[nodiscard]] const plat::Bitmap* GetPreviewSurface() const { return previewSurface_.get(); }
  // The phone-screen preview (class Picture_Preview) in the view's side
  // panel, of the phone's screen size; none without a screen size.
  void CreatePanelPreview(NSWindowHandle panel, int left, int top) override;
  [[nodiscard]] NSWindowHandle GetPreviewWindow() const;

 private:
  class CExportDialog;
  class CEditWindow;
  class CPreviewWindow;
  struct PreviewWindowDeleter {
    void operator()(CPreviewWindow* window) const noexcept;
  };
  struct PaneControls;
  struct PaneControlsDeleter {
    void operator()(PaneControls* controls) const noexcept;
  };
  void CreatePaneControls();
  void LayoutPaneControls(int width, int height, int bannerHeight, int bottomHeight);
  // The status texts, the zoom slider and icon and the message over the
  // preview as the model has them.
  void ShowPaneState();
  // The wizard's check box from the import item (IsItemExcluded).
  void ShowWizardCheck();
  void LayoutPane();
  void CreatePaneWindow();
  void OnCommand(unsigned id);
  void BuildTooltips();
  void HandleNotification(const CViewNotification& notification);
  // Marks the changes as cancellable, the button too: a zoom or a pan comes
  // through no command of the pane, after which the states are applied.
  void EnableCancelAll();
  // The buttons' enabling and the delete button's look from the states.
  void ApplyControlStates();
  int OnButtonClick(CNSWindow* control);
  void PostToCommandWindow(plat::MessageId message, plat::WParam wParam);
  [[nodiscard]] bool InImportWizard() const { return !InFolderView(); }
  void FocusHost();
  void DisableEverything();
  void EnableEditingControls(bool enable);
  void DeleteTemporaryCopy();
  [[nodiscard]] std::shared_ptr<ICacheObjectLink> FindCacheObject() const;
  void ShowTooLarge(int maxFileSize);
  [[nodiscard]] static int FindZoomIndex(float value);
  [[nodiscard]] static std::array<float, 4> DefaultColourSettings();
  void ShowZoomIndex(int index);
  void Rotate(plat::RotateFlip how);
  // After a quarter turn: the crop frame kept inside the turned picture.
  void TurnFrameWithPicture(bool clockwise);
  void SetCursor(Cursor cursor);
  void HoverAt(int x, int y);
  void DragTo(int x, int y);
  void ApplyDrag(int dx, int dy);
  // The canvas's picture, then its window asked to show it: the screen
  // follows every change as it happens, so that what a save keeps is what
  // was last shown.
  void PaintCanvas();
  void PaintCanvasSurface();
  // The preview's picture, then its window asked to show it.
  void PaintPreview();
  void PaintPreviewSurface();
  void ResetView();

  bool pictureShown_ = false;
  bool notDownloaded_ = false;
  bool archived_ = false;
  int deleteLookChanges_ = 0;
  std::filesystem::path readPath_;
  // The work file as the last save into the cache wrote it: the picture
  // the user has from then on, which "Enregistrer sous..." copies.
  std::filesystem::path savedPath_;
  std::filesystem::path tempCopy_;
  std::u16string pendingScreenName_;
  bool lastWriteOverLimit_ = false;
  std::u16string exportFilter_;
  int exportChoice_ = 0;
  std::filesystem::path lastExportPath_;
  bool locked_ = false;
  EnableStates lockedStates_;
  int tooltipBuilds_ = 0;
  std::array<std::unique_ptr<plat::Bitmap>, kInterfacePictures> interfacePictures_;
  std::map<unsigned, std::unique_ptr<CNSButton>> buttons_;
  std::unique_ptr<CNSToolTip> tooltips_;
  std::unique_ptr<CEditWindow> editWindow_;
  std::unique_ptr<PaneControls, PaneControlsDeleter> controls_;
  std::unique_ptr<CPreviewWindow, PreviewWindowDeleter> previewWindow_;
  bool shownDeleted_ = false;
  bool editable_ = true;
  // Why the phone's picture cannot be edited (the text's id; 0: it can).
  std::uint32_t notEditableText_ = 0;
  bool openElsewhere_ = false;
  bool readOnly_ = false;
  bool deleted_ = false;
  bool modified_ = false;
  float zoom_ = 1.0f;
  std::array<float, 4> colours_;  // brightness, contrast, saturation, gamma
  bool autoFit_ = false;
  int lastX_ = 0, lastY_ = 0;
  int dragObject_ = kNothing;
  int dragMode_ = kModeNone;
  Cursor cursor_ = Cursor::Arrow;
  std::uint32_t waitRestore_ = 32512;  // the process's cursor before a wait
  bool captured_ = false;
  EnableStates enabled_;
  int previewWidth_ = 0, previewHeight_ = 0;
  int clientWidth_ = 0, clientHeight_ = 0;
  int sliderPosition_ = 8;
  int zoomIcon_ = -1;
  const plat::Bitmap* zoomStrip_ = nullptr;
  std::unique_ptr<plat::Bitmap> zoomIconBitmap_;
  std::string pictureSizeText_, mouseText_, frameSizeText_, zoomText_;
  CSelectionAdapter canvas_;
  std::unique_ptr<plat::Bitmap> canvasSurface_;
  std::unique_ptr<plat::Bitmap> previewSurface_;
};

}  // namespace kvshx
