#pragma once
// "Modifying a call" (CCallEditDlg, dialog 255): the call's number, date
// and time, name, status and direction, shown, and its comment (edit 1021,
// several lines) edited. OK takes the comment into the record (an empty
// text empties it); nothing else of the call changes.
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CCallJournalRecord;
class CGSMSyncDoc;

class CCallEditDlg : public plat::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplate = 255;
  static constexpr int kComment = 1021;
  static constexpr int kDateTime = 1131;
  static constexpr int kNumber = 1025;
  static constexpr int kStatus = 1000;
  static constexpr int kName = 1026;
  static constexpr int kDirection = 1028;

  CCallEditDlg(CCallJournalRecord& record, CGSMSyncDoc* document, plat::ui::Window* parent = nullptr);
  ~CCallEditDlg() override;

  void DrawButton(int id, plat::ui::DeviceContext& dc, const plat::ui::Rect& rect) const;
  [[nodiscard]] const std::string& GetContactName() const { return name_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
  void OnOK() override;

 private:
  CCallJournalRecord& record_;
  CGSMSyncDoc* document_;
  std::string comment_, dateTime_, number_, name_;
  plat::ui::ImageList icons_;
};

}  // namespace dravinsel
