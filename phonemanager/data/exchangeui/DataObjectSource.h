#pragma once
// An offer of the clipboard or a drop (plat::ui::DataObject) as the
// import reads it, and as the paste rule sees it. Blocks from other
// programs are read with their bounds checked: a dropped-file list or a
// descriptor block that breaks them offers nothing. The mail client's item
// storages ("FileContents") are not read on this system: their items
// import nothing.
#include "phonemanager/data/exchange/ExchangeFormats.h"
#include "phonemanager/data/exchange/ExchangeImport.h"
#include "platform/ui/DataObject.h"

namespace dravinsel {

class CDataObjectSource : public IExchangeSource {
 public:
  explicit CDataObjectSource(const plat::ui::DataObject& data) : data_(data) {}
  [[nodiscard]] std::optional<std::string> VCardText() const override;
  [[nodiscard]] std::optional<std::string> VCalendarText() const override;
  [[nodiscard]] std::optional<std::string> Text() const override;
  [[nodiscard]] std::vector<std::filesystem::path> Files() const override;
  [[nodiscard]] int MailItemCount() const override;
  [[nodiscard]] std::unique_ptr<plat::mapi::MailMessage> MailItem(int index) const override;

  [[nodiscard]] PasteOffer Offer() const;

 private:
  [[nodiscard]] std::optional<std::string> TextOf(plat::ui::ClipFormat format) const;
  const plat::ui::DataObject& data_;
};

}  // namespace dravinsel
