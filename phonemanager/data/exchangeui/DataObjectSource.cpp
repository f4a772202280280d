/*
 * Translates a clipboard or drop offer into the text, paths and flags that the import and the
 * paste rule work with. The text readers share TextOf, so an absent format comes back as nullopt,
 * while a missing or unparsable file list gives an empty vector. The source keeps a reference to
 * the data object, which must therefore outlive it.
 */
#include "phonemanager/data/exchangeui/DataObjectSource.h"

#include "phonemanager/data/exchange/FileGroupDescriptor.h"
#include "phonemanager/data/exchangeui/ExchangeFormatIds.h"
#include "platform/files/DropFileList.h"
#include "platform/ui/DropTarget.h"

namespace dravinsel {

std::optional<std::string> CDataObjectSource::TextOf(plat::ui::ClipFormat format) const {
  const auto block = data_.GetData(format);
  if (!block) return std::nullopt;
  return plat::ui::TextOfBlock(*block);
}

std::optional<std::string> CDataObjectSource::VCardText() const { return TextOf(ExchangeFormats().vCard); }
std::optional<std::string> CDataObjectSource::VCalendarText() const { return TextOf(ExchangeFormats().vCalendar); }
std::optional<std::string> CDataObjectSource::Text() const { return TextOf(plat::ui::CF_TEXT); }

std::vector<std::filesystem::path> CDataObjectSource::Files() const {
  const auto block = data_.GetData(plat::ui::CF_HDROP);
  if (!block) return {};
  const auto list = plat::ParseDropFileBlock(*block);
  if (!list) return {};
  return std::vector<std::filesystem::path>(list->paths.begin(), list->paths.end());
}

int CDataObjectSource::MailItemCount() const {
  // Names without contents count as no items, so the descriptor is parsed only when both formats
  // are offered.
  if (!data_.IsDataAvailable(ExchangeFormats().fileContents)) return 0;
  const auto block = data_.GetData(ExchangeFormats().fileGroup);
  if (!block) return 0;
  const auto names = ParseFileGroupDescriptor(*block);
  return names ? static_cast<int>(names->size()) : 0;
}

std::unique_ptr<plat::mapi::MailMessage> CDataObjectSource::MailItem(int) const { return nullptr; }

PasteOffer CDataObjectSource::Offer() const {
  PasteOffer offer;
  offer.text = data_.IsDataAvailable(plat::ui::CF_TEXT);
  offer.vCard = data_.IsDataAvailable(ExchangeFormats().vCard);
  offer.files = data_.IsDataAvailable(plat::ui::CF_HDROP);
  offer.fileGroup = data_.IsDataAvailable(ExchangeFormats().fileGroup);
  offer.fileContents = data_.IsDataAvailable(ExchangeFormats().fileContents);
  // The vCard block wins over the plain text when both are offered. versitText is filled only when
  // plain text is there; a failed read leaves it empty.
  if (offer.text) offer.versitText = (offer.vCard ? VCardText() : Text()).value_or("");
  return offer;
}

}  // namespace dravinsel
