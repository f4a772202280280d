/*
 * Turns the parts of a message into one line of text for the settings file and fills a raw record
 * back from such a line.
 */
#include "phonemanager/access/device/VirtualPhoneMessage.h"

#include <cstdint>

#include "phonemanager/data/text/DateText.h"
#include "phonemanager/data/text/ExportText.h"
#include "platform/clock/Clock.h"
#include "platform/text/Format.h"

namespace dravinsel {

std::string FormatVirtualMessage(int status, std::time_t time, std::string_view number, std::string_view text) {
  return plat::Format("%d;%s;%s;%s", status, FormatDateTime14(time), EncodeQuotedPrintableLite(number),
                      EncodeQuotedPrintableLite(text));
}

void ParseVirtualMessage(std::string_view value, RawMessageRecord& message) {
  message.status = GetIntField(value, 0);
  const auto utc = plat::FileTimeFromUnix(static_cast<std::int64_t>(GetFieldTime(value, 1)));
  message.time = utc.value_or(plat::FileTimeNow());
  // The cut comes after decoding, so the limits count real bytes and cannot split an escape such
  // as "=3B". The length is taken from the text already cut.
  message.number = GetFieldDecoded(value, 2).substr(0, RawMessageRecord::kMaxNumber);
  message.text = GetFieldDecoded(value, 3).substr(0, RawMessageRecord::kMaxText);
  message.textLength = static_cast<std::uint16_t>(message.text.size());
}

}  // namespace dravinsel
