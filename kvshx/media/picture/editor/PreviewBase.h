#pragma once
// CPreviewBase: the base of the panes the folder view shows beside its
// list and the import wizard shows for its current item (the picture
// editor, the sound and video panels). It is built with its host, listens
// to the host's notifications, knows the host's phone (by screen name,
// among the detected phones) and that phone's picture, keeps the shared
// interface pictures and the title band, makes the pane's dialog and its
// phone-screen child, paints the pane's background, offers the save and
// export menu, and writes an edited picture and its view back into the
// media cache.
//
// Saving into the cache writes every file beside its target first and
// replaces them together; when one of them cannot be written nothing is
// replaced, the cache record is left as it was and the result is 0. A
// cache that cannot be written after the record was changed is reported
// by the host (ShowCacheWriteError).
//
// All of it runs on the host's window thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "kvshx/media/picture/editor/PictureFileWriter.h"
#include "kvshx/media/picture/editor/PreviewFiles.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSNotifier.h"
#include "kvshx/shell/window/NSSplitter.h"
#include "kvshx/shell/window/NSWindow.h"
#include "platform/image/Bitmap.h"

namespace plat::ui {
class DeviceContext;
}

namespace kvshx {

class CDevice;
class CSelectionAdapter;
class ICacheObjectLink;

inline constexpr std::uint32_t kPreviewSplitterId = 503;
inline constexpr int kPreviewSharedImages = 24;
inline constexpr int kPreviewBandWidth = 1300;
inline constexpr char kPreviewChildClass[] = "Picture_Preview";
inline constexpr std::uint32_t kTextCacheWriteError = 9015;

// The detected phones as the panes read them: the detection list behind
// the capability snapshots' lookup.
class CDetectedPreviewPhones : public IPreviewPhones {
 public:
  [[nodiscard]] std::optional<PreviewPhone> GetDeviceByScreenName(std::u16string_view screenName) const override;
};

// One cached object's record, changed by a save of the picture editor.
struct PictureCacheUpdate {
  bool fileSizeKnown = false;
  std::uint32_t fileSize = 0;
  std::u16string newScreenName;  // empty: the name stays
  bool viewKnown = false;
  double zoom = 1.0;
  std::int32_t offsetX = 0, offsetY = 0;
  std::uint32_t frameWidth = 0, frameHeight = 0;
  bool archivedBecomesNew = false;  // an archived object goes back to TO_SYNC and NEW
};
// Changes the record; false when a property call failed.
bool ApplyPictureCacheUpdate(ICacheObjectLink& object, const PictureCacheUpdate& update);
// Saves the phone's device repository through the cache client (its screen
// name in UTF-8); false when it could not be reached or written.
bool SavePhoneRepository(std::u16string_view phoneScreenName);

class CPreviewBase : public CNSWindow, public CNSListener {
 public:
  static constexpr int kModePicture = 0, kModeSound = 1, kModeVideo = 2;

  // Registers with the host, takes the shared pictures, finds the phone and
  // its picture, makes the splitter's window in the folder view.
  explicit CPreviewBase(CNSViewBase* host);
  ~CPreviewBase() override;

  NSWindowHandle CreatePaneDialog(NSWindowHandle parent, std::uint16_t templateId);
  NSWindowHandle CreatePreviewChild(NSWindowHandle parent, int left, int topOffset);
  // The view asks a pane showing the phone's screen to put that preview
  // at (left, top) of the side panel; panes without one ignore it.
  virtual void CreatePanelPreview(NSWindowHandle /*panel*/, int /*left*/, int /*top*/) {}
  // Pane mode 2: the vertical gradient; otherwise solid 138, 185, 210.
  void PaintBackground(NSWindowHandle hWnd, plat::ui::DeviceContext* dc);
  // WM_SYNCPAINT (the pane painted again at once) and WM_CTLCOLORSTATIC
  // (the wizard's check box `checkBoxId` transparent on the pane's brush,
  // other controls 0) as every pane answers them.
  plat::LResult AnswerPaneLook(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam,
                               unsigned checkBoxId);
  // The items of the save menu as they stand now.
  [[nodiscard]] std::vector<PreviewMenuItem> SaveMenuItems() const;
  // Shows the menu at a screen point; a chosen command is posted to the
  // window as WM_COMMAND; the command, 0 for none.
  unsigned ShowSaveMenu(NSWindowHandle hWnd, int x, int y);
  // The save menu where the pointer is, as the save button opens it.
  unsigned ShowSaveMenuAtPointer(NSWindowHandle hWnd);
  // The picture editor's files and view into the cache; 1 when the record
  // was changed (flag set) or the files written (flag clear), else 0.
  int SavePictureToCache(int flag);
  CopyOpenResult CopyAndOpen(const std::filesystem::path& source, const std::filesystem::path& targetFolder,
                             const DocumentOpener& opener = {});
  int MakePhonePicture(std::u16string_view screenName, const std::filesystem::path& source,
                       const std::filesystem::path& target);

  void SetViewHandles(NSWindowHandle list, NSWindowHandle panel, NSWindowHandle view);
  void SetSelectionAdapter(CSelectionAdapter* adapter) { m_pAdapter = adapter; }
  void SetItemState(const std::int32_t (&state)[7]);
  // How the saves write their files (tests inject a full disk).
  void SetFileWriter(CPictureFileSet::FileWriter writer) { m_FileWriter = std::move(writer); }

  [[nodiscard]] CNSViewBase* GetHost() const { return m_pHost; }
  [[nodiscard]] bool InFolderView() const { return m_pHost != nullptr && m_pHost->m_nKind == CNSViewBase::kShellView; }
  [[nodiscard]] const plat::Bitmap* GetPhoneImage() const { return m_pPhoneImage.get(); }
  [[nodiscard]] const plat::Bitmap* GetBand() const { return m_pBand.get(); }
  [[nodiscard]] const CDevice* GetDevice() const { return m_pDevice; }

  // --- the fields the derived panes and the view read and set ---
  CNSSplitter m_Splitter;
  NSWindowHandle m_hPane;
  int m_bVisible = 1;
  std::array<plat::Bitmap*, kPreviewSharedImages> m_pImages{};
  std::u16string m_szScreenName, m_szWorkPath, m_szObjectId, m_szPhoneName, m_szTransferPath, m_szPreviewPath;
  std::array<std::u16string, 4> m_szExtra;
  NSWindowHandle m_hPreview;
  int m_nPreviewWidth = 0, m_nPreviewHeight = 0;
  NSWindowHandle m_hListWindow, m_hPanelWindow, m_hViewWindow;
  int m_nPaneMode = kModePicture;
  int m_bSaveAllowed = 0, m_bSaveAsAllowed = 0, m_bExportAllowed = 0, m_bBusy = 0, m_bStoreFlag = 0;
  std::int32_t m_ItemState[7] = {};
  int m_nHeightShare = 50, m_nMinHeight = 0, m_nMaxHeight = -1;
  // The splitter's height in the view, and the pane's title (the view
  // puts the phone's screen name there once the pane exists).
  int m_nSplitterThickness = 6;
  std::u16string m_szTitle;
  // The info panel's: the remove-phone button is enabled; a phone is selected.
  int m_bRemovePhone = 0, m_bPhoneSelected = 0;
  // An edit of the picture editor or of the player in progress (the view
  // offers no copy meanwhile), changes not saved yet, and the name the
  // next save gives the object (a rename while changes are pending).
  int m_bEditorEditing = 0, m_bPlayerEditing = 0, m_bUnsavedChanges = 0;
  std::u16string m_szSaveName;
  // Set by the pane: the view's next drag from the list only clears it and
  // starts none.
  int m_bSkipDrag = 0;

  // The pending changes saved before a drag from the view's list takes the
  // object's files; false when they could not be (the drag does not start).
  // Panes without a save of their own have nothing to write.
  virtual bool SaveBeforeDrag() { return true; }

 protected:
  CPictureFileSet::FileWriter m_FileWriter;
  CSelectionAdapter* m_pAdapter = nullptr;

 private:
  CNSViewBase* m_pHost;
  const CDevice* m_pDevice = nullptr;
  std::unique_ptr<plat::Bitmap> m_pPhoneImage;
  std::unique_ptr<plat::Bitmap> m_pBand;
  std::unique_ptr<CNSBrush> m_pPaneBrush;
};

// The resolution limits of a phone for the editor: (screen width, screen
// height, largest width, largest height); a phone without resolutions gets
// the default pair for all four.
struct EditorPhoneLimits {
  int screenWidth = 0, screenHeight = 0, maxWidth = 0, maxHeight = 0;
  int previewWidth = 0, previewHeight = 0;
  bool found = false;
};
[[nodiscard]] EditorPhoneLimits EditorLimitsOf(const CDevice* device);

// The picture editor's files of a picture: the work file (the whole
// picture, or the crop with `workIsCrop`), the transferred file (the crop;
// none with an empty path) and the preview (the phone-screen picture at
// most 96 dpi; none with an empty path or `writePreview` clear), each type
// by its extension, the first two under `maxBytes` (0 no limit). Written
// together or not at all; the transferred file's size in `transferredSize`.
struct EditedPictureFiles {
  std::filesystem::path work, transferred, preview;
  bool workIsCrop = false;
  bool writePreview = true;
  std::uint32_t maxBytes = 0;
};
// *overLimit tells that a file could not be brought under the limit.
bool WriteEditedPicture(CSelectionAdapter& canvas, const EditedPictureFiles& files,
                        const CPictureFileSet::FileWriter& writer, std::uint32_t& transferredSize,
                        bool* overLimit = nullptr);

}  // namespace kvshx
