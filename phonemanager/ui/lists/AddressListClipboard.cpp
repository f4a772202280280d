// The address book's selection handed on: Copy puts one vCard file per
// selected number nobody owns and per contact with selected numbers on the
// clipboard (a dropped-file list), a drag offers the same files, their
// vCards as text, and the private format that only this program reads (the running drag's own
// token and the dragged entries' identifiers, never addresses).
//
// The files go to a folder of the user's private temporary folder, each
// created anew and exclusively (never through a link), named after the
// entry with the numbering going on as long as names are taken.
#include <algorithm>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchange/DropDataKeeper.h"
#include "phonemanager/data/exchange/ExchangeFiles.h"
#include "phonemanager/data/exchange/OwnDrag.h"
#include "phonemanager/data/exchangeui/ExchangeFormatIds.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "platform/files/DropFileList.h"
#include "platform/ui/DataObject.h"
#include "platform/ui/DropTarget.h"

namespace dravinsel {

int CAddressList::WriteTempVCardFile(std::string_view vCardText, std::string_view baseName,
                                     std::filesystem::path& fileName, std::string_view folder) {
  const std::optional<std::filesystem::path> written =
      WriteExchangeFile(ExchangeFolder(folder), baseName, ".vcf", vCardText);
  if (!written) {
    fileName.clear();
    return 0;
  }
  fileName = *written;
  return 1;
}

std::optional<std::vector<std::uint8_t>> CAddressList::BuildVCardFileDrop(std::string_view folder, std::string* vCards) {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return std::nullopt;
  // 1. The selection flags of every number follow the selected rows.
  for (const auto& contact : doc->contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) contact->GetNumber(i).SetSelected(false);
  }
  for (CContactNumber* entry : SelectedEntries()) entry->SetSelected(true);
  // 2. What gets a file: the selected numbers nobody owns, then the named
  // contacts with a selected number.
  std::vector<CContactNumber*> unassigned;
  std::vector<CContact*> named;
  for (const auto& contact : doc->contacts()) {
    if (contact->IsUnnamedGroup()) {
      for (int i = 0; i < contact->GetNumberCount(); ++i) {
        CContactNumber& n = contact->GetNumber(i);
        if (n.IsSelected() && !n.IsPlaceholder()) unassigned.push_back(&n);
      }
      continue;
    }
    bool any = contact->GetPlaceholder().IsSelected();
    for (int i = 0; i < contact->GetNumberCount() && !any; ++i) any = contact->GetNumber(i).IsSelected();
    if (any) named.push_back(contact.get());
  }
  if (unassigned.empty() && named.empty()) return std::nullopt;
  // 3.-6. One file each; a file that cannot be written is left out.
  std::vector<std::string> paths;
  std::filesystem::path file;
  for (CContactNumber* entry : unassigned) {
    const std::string text = entry->GetVCardText();
    if (WriteTempVCardFile(text, ExchangeNameSource(*entry), file, folder) != 0) {
      paths.push_back(file.string());
      if (vCards != nullptr) *vCards += text;
    }
  }
  const NumberSelection numbers = ContactsView() ? NumberSelection::All : NumberSelection::SelectedOnly;
  for (CContact* contact : named) {
    const std::string text = contact->GetVCard(numbers);
    if (text.empty()) continue;
    if (WriteTempVCardFile(text, ExchangeNameSource(contact->GetPlaceholder()), file, folder) != 0) {
      paths.push_back(file.string());
      if (vCards != nullptr) *vCards += text;
    }
  }
  return plat::BuildDropFileBlock(paths);
}

void CAddressList::OnCopy() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return;
  // The previous copy's files go first, so the same selection gets the
  // same names again.
  doc->ReleaseClipboardData();
  std::optional<std::vector<std::uint8_t>> block = BuildVCardFileDrop(exchangefolder::kCopy);
  if (!block) return;
  (void)doc->SetClipboard(kClipHDrop, std::move(block));
}

plat::LResult CAddressList::OnBeginDrag(const plat::ui::ListViewNotify&) {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || GetSelectedCount() == 0) return 0;
  doc->ReleaseDropFiles();
  doc->FreeGlobalData();
  std::string vCards;
  const std::optional<std::vector<std::uint8_t>> files = BuildVCardFileDrop(exchangefolder::kDrag, &vCards);
  if (!files) return 0;
  doc->StoreDropFiles(*files);
  // The private block names this program's own entries: in contacts view
  // only the numbers nobody owns.
  std::vector<CContactNumber*> dragged;
  for (CContactNumber* entry : SelectedEntries()) {
    if (entry->IsPlaceholder()) continue;
    if (ContactsView() && !entry->IsUnassigned()) continue;
    dragged.push_back(entry);
  }
  plat::ui::DataObject data;
  data.SetData(plat::ui::CF_HDROP, *files);
  // Programs that take contacts but no files (a mail composer, an address
  // book) read the same vCards as text.
  if (!vCards.empty()) data.SetData(ExchangeFormats().vCard, std::vector<std::uint8_t>(vCards.begin(), vCards.end()));
  std::vector<std::uint8_t> own = COwnDrag::Instance().Begin(dragged);
  data.SetData(ExchangeFormats().privateDrag, own);
  doc->GetDropDataKeeper().KeepGlobalData(std::move(own));
  if (services_.startDrag) {
    services_.startDrag(*this, data);
  } else {
    (void)plat::ui::DoDragDrop(*this, data, plat::ui::DROPEFFECT_COPY | plat::ui::DROPEFFECT_MOVE);
  }
  COwnDrag::Instance().End();
  return 0;
}

}  // namespace dravinsel
