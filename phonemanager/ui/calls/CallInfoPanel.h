#pragma once
// CCallInfoPanel: the detail pane of a call list (dialog 257), a read-only
// child dialog in the tab's information panel. It shows the focused call:
// the title ("Incoming call" / "Outgoing call"), the correspondent's label
// ("Caller" / "Called"), the number, the address-book name found for it
// ("Phonebook:" when one is), the date and time, whether the call was
// completed, and the comment. Without a call every text is empty. It tells
// its host which of its controls take and give back the keyboard focus
// (the date 1131 and the number 1025; none without a call).
#include <functional>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CCallJournalRecord;
class CGSMSyncDoc;
class IInfoPanelHost;

namespace callpanel {
inline constexpr std::uint32_t kTemplate = 257;
inline constexpr int kComment = 1021;
inline constexpr int kDateTime = 1131;
inline constexpr int kPhonebookLabel = 1133;
inline constexpr int kNumber = 1025;
inline constexpr int kTitle = 1007;
inline constexpr int kCorrespondent = 1132;
inline constexpr int kName = 1026;
inline constexpr int kStatus = 1028;
}  // namespace callpanel

// A comment as an edit shows it (UTF-8, LF line ends) and back (the ANSI
// page, CR LF line ends, as the journal keeps them).
[[nodiscard]] std::string CommentForEdit(const std::string& comment);
[[nodiscard]] std::string CommentFromEdit(const std::string& text);
// The texts of the call's owner-drawn lines: the status (icon 25 + status),
// the direction (icon 27 + type) and the name (icon 18).
[[nodiscard]] std::string CallStatusText(int state);
[[nodiscard]] std::string CallDirectionText(int direction);
// Paints an owner-drawn line: button face, icon, 20 pixels on the text
// (UTF-8).
void DrawCallLine(plat::ui::DeviceContext& dc, const plat::ui::Rect& rect, const plat::ui::ImageList& icons, int icon,
                  const std::string& text);
// Makes a created dialog a child of the information panel's window
// `parent` instead of a window of its own.
void EmbedPanelDialog(plat::ui::Dialog& dialog, plat::ui::Window& parent);
// Has `draw` paint the face of the button with that id in the dialog.
void InstallCallButtonFace(plat::ui::Dialog& dialog, int id,
                           std::function<void(plat::ui::DeviceContext&, const plat::ui::Rect&)> draw);

class CCallInfoPanel : public plat::ui::Dialog {
 public:
  CCallInfoPanel();
  ~CCallInfoPanel() override;

  bool Create(plat::ui::Window& parent, IInfoPanelHost* host, CGSMSyncDoc* document);
  void ShowRecord(const CCallJournalRecord* record);
  [[nodiscard]] const CCallJournalRecord* GetRecord() const { return record_; }
  [[nodiscard]] const std::string& GetContactName() const { return name_; }
  // Paints button 1026 (name) or 1028 (status).
  void DrawButton(int id, plat::ui::DeviceContext& dc, const plat::ui::Rect& rect) const;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  IInfoPanelHost* host_ = nullptr;
  CGSMSyncDoc* document_ = nullptr;
  const CCallJournalRecord* record_ = nullptr;
  std::string comment_, dateTime_, phonebook_, number_, title_, correspondent_, name_;
  plat::ui::ImageList icons_;
  bool initialised_ = false;
};

}  // namespace dravinsel
