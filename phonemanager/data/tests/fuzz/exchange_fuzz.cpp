// libFuzzer target for the blocks and texts other programs hand the
// exchange: the dropped-file list, the mail client's descriptor block, the
// private drag format, and vCard and iCalendar texts read into mail items.
// What the block readers accept must stay inside the block and build back
// to a block that reads the same; the private format must name nothing
// unless it is the running drag's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "phonemanager/data/exchange/FileGroupDescriptor.h"
#include "phonemanager/data/exchange/OwnDrag.h"
#include "platform/files/DropFileList.h"
#include "platform/mapi/MailStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> block(data, data + size);  // an exact heap copy
  const std::span<const std::uint8_t> bytes(block);
  if (const auto list = plat::ParseDropFileBlock(bytes)) {
    const auto again = plat::ParseDropFileBlock(plat::BuildDropFileBlock(*list));
    if (!again || again->paths != list->paths) std::abort();
  }
  if (const auto names = dravinsel::ParseFileGroupDescriptor(bytes)) {
    if (names->size() * dravinsel::kFileDescriptorBytes + 4 > size) std::abort();
  }
  // No drag runs: nothing may be named.
  if (!dravinsel::COwnDrag::Instance().Resolve(bytes).empty()) std::abort();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)plat::mapi::MailItemsFromVCardText(text);
  (void)plat::mapi::MailItemsFromICalendarText(text);
  return 0;
}
