// libFuzzer entry: the IrDA device-list and IrCOMM parameter readers on any
// bytes a stack or a device in range could give. The first byte chooses how
// many of the rest the stack claims to have returned; the bytes fill the
// list record and the IAS answer. No read past the record (AddressSanitizer
// sees one), no count above 16 or above the records present.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/irda/IrdaRecords.h"

namespace {

void CheckIrda(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace irda = plat::irda;
  using namespace plat::irda;
  if (size == 0) return 0;
  const std::size_t claimed = data[0] * 2u;
  ++data;
  --size;

  // The list exactly as large as the bytes given, on the heap, so that a
  // read past what came is seen.
  const std::size_t listBytes = std::min(size, sizeof(irda::DeviceList));
  auto list = std::make_unique<irda::DeviceList>();
  std::memcpy(list.get(), data, listBytes);
  const std::uint32_t count = ListedDevices(*list, std::min(claimed, listBytes));
  CheckIrda(count <= irda::kMaxListedDevices);
  CheckIrda(count * sizeof(irda::DeviceInfo) + 4 <= std::max<std::size_t>(4, std::min(claimed, listBytes)));
  for (std::uint32_t i = 0; i < count; ++i) CheckIrda(DeviceName(list->device[i]).size() <= 22);

  // The IrCOMM parameters: only the bytes given, in a buffer of that size.
  auto octets = std::make_unique<std::uint8_t[]>(size);
  std::memcpy(octets.get(), data, size);
  (void)OffersNineWire(octets.get(), size);

  auto query = std::make_unique<irda::IasQuery>();
  std::memcpy(query.get(), data, std::min(size, sizeof(irda::IasQuery)));
  const std::size_t present = IasOctetCount(*query);
  CheckIrda(present <= sizeof query->attribute.octets.octetSeq);
  (void)OffersNineWire(query->attribute.octets.octetSeq, present);
  return 0;
}
