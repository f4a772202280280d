// libFuzzer target for the decoders of received messages: the PDU decoder,
// the status-report decoder and the codec's part table. Under AddressSanitizer
// any read outside the input or the records is a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/access/text/EmsMessageTable.h"
#include "phonemanager/access/text/HexText.h"
#include "phonemanager/access/text/SmsPdu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dravinsel;
  // The phone sends hexadecimal text: fuzz both the text and its octets.
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string hexText;
  hex::AppendOctets(hexText, {data, size});
  for (const std::string* pdu : {&text, &hexText}) {
    RawMessageRecord record;
    (void)DecodePdu(*pdu, record);
    RawMessageRecord report;
    (void)DecodeStatusReport(*pdu, report, true);
    EmsMessageTable table;
    for (const EmsCoding coding : {EmsCoding::SevenBit, EmsCoding::EightBit, EmsCoding::Ucs2}) {
      (void)table.AddPart(record.hasHeader, record.userData, 0, coding, record.number, 1);
      (void)table.AddPart(true, record.userData, 1, coding, record.number, 1);
    }
    for (std::size_t i = 0; i < table.GetMessageCount(); ++i) {
      for (const EmsObject& object : *table.GetObjectList(i)) (void)EmsTextRunToAnsi(object);
    }
  }
  return 0;
}
