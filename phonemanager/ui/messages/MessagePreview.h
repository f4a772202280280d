#pragma once
// CMessagePreview (dialog 105 "Modeless Preview"): the message tabs'
// detail pane, a child dialog in the information panel that shows the
// message focused in the list: its state and date ("Message received:"),
// the correspondent's label and number, the address-book entry with that
// number ("Phonebook:" and the owner-drawn entry line), where it is kept
// or what it waits for (the location line) and how it fared (the status
// line: read, sent, delivered...). An SMS shows its text; an EMS is drawn
// by an embedded EMS viewer over the text's place, made anew for each EMS.
//
//   CMessagePreview preview;
//   preview.Create(panelHost, &infoView, &document, media);
//   receivedList.SetPreview(&preview);   // the list calls ShowMessage
//
// Showing an unread received message while the received tab is current and
// the preview is on screen marks it read, and the received list refreshes
// (its picture turns from "not read" to "read"); shown from anywhere else it
// stays unread.
//
// Failure modes: without a document the entry line stays empty; a viewer
// that fails is traced ("An error occurs during EMS process : %s" with
// "Modeless Preview"), reported with the EMS error box, and the text is
// shown instead.
#include <memory>
#include <string>

#include "phonemanager/ui/messages/EmsMediaLibraries.h"
#include "phonemanager/ui/messages/MessageList.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageList.h"

namespace nuvgprs {
class CLogClient;
}

namespace dravinsel {

class CEMSViewer;
class CGSMSyncDoc;
class CMessageRecord;
class IInfoPanelHost;

namespace msgpreview {
inline constexpr std::uint32_t kTemplate = 105;
inline constexpr int kState = 1007;        // IDC_TITLE
inline constexpr int kText = 1012;
inline constexpr int kNumber = 1025;
inline constexpr int kEntry = 1026;        // IDC_REPERT
inline constexpr int kLocation = 1027;     // IDC_POS
inline constexpr int kStatus = 1028;       // IDC_STATUS
inline constexpr int kDate = 1131;
inline constexpr int kCorrespondent = 1132;  // IDC_TYPENUMBER
inline constexpr int kPhonebook = 1133;
}  // namespace msgpreview

// One owner-drawn line of the preview: the picture of the message lists'
// bitmap and the text (UTF-8); no picture is -1.
struct MessagePreviewLine {
  int icon = -1;
  std::string text;
  friend bool operator==(const MessagePreviewLine&, const MessagePreviewLine&) = default;
};
// Where the message is kept, or what it waits for.
[[nodiscard]] MessagePreviewLine MessageLocationLine(const CMessageRecord& message);
// How the message fared: read, stored, sent, delivered, or the result of
// its pending action.
[[nodiscard]] MessagePreviewLine MessageStatusLine(const CMessageRecord& message);

class CMessagePreview : public plat::ui::Dialog, public IMessagePreview {
 public:
  CMessagePreview();
  ~CMessagePreview() override;

  // A child of `parent` (the information panel's host window).
  bool Create(plat::ui::Window& parent, IInfoPanelHost* host, CGSMSyncDoc* document, const EmsMediaLibraries& media);
  // The list refreshed when a shown message is marked read.
  void SetReceivedList(CMessageList* list) { receivedList_ = list; }
  // Where a failed EMS viewer is traced.
  void SetTrace(nuvgprs::CLogClient* trace) { trace_ = trace; }

  void ShowMessage(CMessageRecord* message) override;
  // Tells the host which controls carry the date and the number (none
  // without a message).
  void SetInfoViewLinks();
  void LookupCorrespondent();
  void MarkReadIfShown();

  [[nodiscard]] CMessageRecord* GetMessage() const { return message_; }
  [[nodiscard]] CEMSViewer* GetViewer() const { return viewer_.get(); }
  // The entry line's text ("[3] Anna"), empty when the number is in no book.
  [[nodiscard]] MessagePreviewLine EntryLine() const;
  void DrawButton(int id, plat::ui::DeviceContext& dc, const plat::ui::Rect& rect) const;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  void CloseViewer();
  void OpenViewer();

  IInfoPanelHost* host_ = nullptr;
  CGSMSyncDoc* document_ = nullptr;
  CMessageList* receivedList_ = nullptr;
  nuvgprs::CLogClient* trace_ = nullptr;
  EmsMediaLibraries media_;
  CMessageRecord* message_ = nullptr;
  std::unique_ptr<CEMSViewer> viewer_;
  plat::ui::Font font_;
  plat::ui::ImageList icons_;
  std::string date_, text_, number_, state_, correspondent_, phonebook_;
  int entryStorage_ = -1;
  int entryPosition_ = -1;
  std::string entryName_;
  bool initialised_ = false;
};

}  // namespace dravinsel
