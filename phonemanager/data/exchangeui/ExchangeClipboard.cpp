/*
 * Builds what a copy or a drag from the lists offers. Contacts are first written out as files and
 * offered by path, while calendar items are joined into one text. Copies reach the clipboard
 * through the keeper, whereas a drag returns its data object to the caller and leaves the file
 * list with the keeper.
 */
#include "phonemanager/data/exchangeui/ExchangeClipboard.h"

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/exchange/ExchangeFiles.h"
#include "phonemanager/data/exchange/OwnDrag.h"
#include "phonemanager/data/exchangeui/ExchangeFormatIds.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "platform/files/DropFileList.h"
#include "platform/ui/Clipboard.h"

namespace dravinsel {

namespace {

CDropDataKeeper::Block ExchangeFileListBlock(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> names;
  for (const std::filesystem::path& path : paths) names.push_back(path.string());
  return plat::BuildDropFileBlock(names);
}

}  // namespace

CDropDataKeeper::ClipboardWriter SystemClipboardWriter() {
  return [](std::uint32_t format, const CDropDataKeeper::Block& block) {
    plat::ui::DataObject data;
    data.SetData(format, block);
    return plat::ui::SetClipboardData(data);
  };
}

bool CopyContactsToClipboard(CDropDataKeeper& keeper, const std::vector<CContactNumber*>& entries) {
  const auto paths = WriteContactExchangeFiles(entries, exchangefolder::kCopy);
  if (paths.empty()) return false;
  return keeper.SetClipboard(kClipHDrop, ExchangeFileListBlock(paths));
}

plat::ui::DataObject ContactDragData(CDropDataKeeper& keeper, const std::vector<CContactNumber*>& entries) {
  plat::ui::DataObject data;
  const auto paths = WriteContactExchangeFiles(entries, exchangefolder::kDrag);
  const CDropDataKeeper::Block files = ExchangeFileListBlock(paths);
  // The keeper gets the list even when no file was written, so this drag's list, empty or not, is
  // what it is handed.
  keeper.StoreDropFiles(files);
  if (!paths.empty()) data.SetData(plat::ui::CF_HDROP, files);
  // Begin makes the record active, and from here the main drop target refuses ordinary imports
  // until End is called.
  data.SetData(ExchangeFormats().privateDrag, COwnDrag::Instance().Begin(entries));
  return data;
}

bool CopyCalendarToClipboard(CDropDataKeeper& keeper, const std::vector<const CCalendarItem*>& items,
                             bool vObjectMarvo) {
  std::string text;
  for (const CCalendarItem* item : items) text += CCalendarVCalendar::ToVCalendar(*item, vObjectMarvo);
  if (text.empty()) return false;
  CDropDataKeeper::Block block(text.begin(), text.end());
  // Plain clipboard text ends with a zero byte, which the string's own range does not include.
  block.push_back(0);
  return keeper.SetClipboard(kClipText, std::move(block));
}

}  // namespace dravinsel
