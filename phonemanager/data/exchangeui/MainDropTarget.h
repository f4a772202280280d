#pragma once
// CMainDropTarget: the drop target of the main window and the reader
// behind Edit > Paste. By the tab that is shown, pasted or dropped data
// becomes contacts (address book), events or tasks (their tabs) or a new
// message (sent messages); the received-messages tab takes nothing.
//
// A drag of the program's own address list carries the private format: a
// drop of it onto an entry that belongs to a contact hands the dragged
// entries to that contact, and only when the running drag's own token is
// in it (COwnDrag): the same format from another program, or left from an
// earlier drag, is ignored. While that drag runs the document is busy:
// other drops are refused, so the dragged entries never come back as
// copies from their own files.
//
// The frame it works in comes through IMainDropFrame (the document, the
// tab, the busy flag, the address list's hit test, the import's windows
// and settings); the mail reader through the application's CMapiLoader.
#include <optional>

#include "phonemanager/data/exchange/ExchangeImport.h"
#include "platform/ui/DropTarget.h"

namespace dravinsel {

class CGSMSyncDoc;
class CContact;
class CContactNumber;

class IMainDropFrame {
 public:
  virtual ~IMainDropFrame() = default;
  [[nodiscard]] virtual CGSMSyncDoc* ActiveDocument() = 0;
  [[nodiscard]] virtual int CurrentTab() const = 0;
  // The application's busy flag (a long operation runs).
  [[nodiscard]] virtual bool IsBusy() const = 0;
  // The contact of the address-list entry under the point (client
  // coordinates of the main window), none when there is none or it belongs
  // to no contact.
  [[nodiscard]] virtual CContact* ContactAt(plat::ui::Point point) = 0;
  // The address list's contact editor takes the dragged entries.
  virtual plat::ui::DropEffect DropEntriesOnContact(const std::vector<CContactNumber*>& entries, CContact& contact) = 0;
  [[nodiscard]] virtual ImportSettings Settings() const = 0;
  [[nodiscard]] virtual IImportHost& Host() = 0;
};

class CMainDropTarget : public plat::ui::DropTarget {
 public:
  CMainDropTarget(IMainDropFrame& frame, CMapiLoader* mapi);

  plat::ui::DropEffect OnDragEnter(plat::ui::Window* window, const plat::ui::DataObject& data, std::uint32_t keys,
                                   plat::ui::Point point) override;
  plat::ui::DropEffect OnDragOver(plat::ui::Window* window, const plat::ui::DataObject& data, std::uint32_t keys,
                                  plat::ui::Point point) override;
  plat::ui::DropEffect OnDropEx(plat::ui::Window* window, const plat::ui::DataObject& data,
                                plat::ui::DropEffect defaultEffect, plat::ui::DropEffect allowedEffects,
                                plat::ui::Point point) override;
  plat::ui::DropEffect OnDragScroll(plat::ui::Window* window, std::uint32_t keys, plat::ui::Point point) override;

  // Edit > Paste: the clipboard, as a drop at no point.
  plat::ui::DropEffect Paste();
  // The update rule of Edit > Paste on the clipboard.
  [[nodiscard]] bool CanPaste();

 private:
  [[nodiscard]] bool VCardEnabled(CGSMSyncDoc& document) const;
  plat::ui::DropEffect Import(const plat::ui::DataObject& data, std::optional<plat::ui::Point> point);

  IMainDropFrame& frame_;
  CMapiLoader* mapi_;
};

}  // namespace dravinsel
