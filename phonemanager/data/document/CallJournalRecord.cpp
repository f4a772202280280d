#include "phonemanager/data/document/CallJournalRecord.h"

#include "phonemanager/data/text/DateText.h"
#include "phonemanager/data/text/ExportText.h"
#include "platform/text/Format.h"

namespace dravinsel {

CCallJournalRecord::CCallJournalRecord(int index_, int direction_, int state_, std::time_t time_,
                                       std::string_view number_, std::string_view name_)
    : direction(direction_), state(state_), time(time_), number(number_), name(name_), index(index_) {}

std::string CCallJournalRecord::FormatValue() const {
  return plat::Format("%d;%d;%s;%s;%s", direction, state, FormatDateTime14(time), EncodeQuotedPrintableLite(number),
                      EncodeQuotedPrintableLite(name));
}

std::string CCallJournalRecord::FormatLine(int n) const { return plat::Format("%d=%s\r\n", n, FormatValue()); }

CCallJournalRecord CCallJournalRecord::ParseValue(std::string_view value, int index) {
  return CCallJournalRecord(index, GetIntField(value, 0), GetIntField(value, 1), GetFieldTime(value, 2),
                            GetFieldDecoded(value, 3), GetFieldDecoded(value, 4));
}

bool operator==(const CCallJournalRecord& a, const CCallJournalRecord& b) {
  return a.direction == b.direction && a.state == b.state && a.time == b.time && a.number == b.number &&
         a.name == b.name;
}

}  // namespace dravinsel
