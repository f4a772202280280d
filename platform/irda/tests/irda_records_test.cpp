// The readers of the device list and the IrCOMM parameters on the bytes a
// stack or a device could give: counts above 16 or above the records that
// came, parameters whose lengths run past the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/irda/IrdaRecords.h"

namespace plat::irda {
namespace {

TEST(IrdaRecordsTest, TheDeviceCountIsBoundedBySixteenAndByTheRecordsPresent) {
  struct ListedCase {
    std::uint32_t count;
    std::size_t returned;
    std::uint32_t listed;
  };
  const ListedCase cases[] = {
      {2, 4 + 2 * 29, 2},          {40, 4 + 2 * 29, 2}, {40, sizeof(DeviceList), kMaxListedDevices},
      {3, 4 + 29 + 14, 1},         {1, 3, 0},           {0xFFFFFFFFu, 100000, kMaxListedDevices},
  };
  for (const ListedCase& c : cases) {
    SCOPED_TRACE(c.count);
    DeviceList list{};
    list.numDevice = c.count;
    EXPECT_EQ(ListedDevices(list, c.returned), c.listed);
  }
  DeviceInfo full{};
  std::memset(full.deviceName, 'x', sizeof full.deviceName);  // no zero at all
  EXPECT_EQ(DeviceName(full), std::string(22, 'x'));
}

TEST(IrdaRecordsTest, NineWireIsFoundOnlyWithinTheOctetsPresent) {
  const std::uint8_t nineWireAtEnd[] = {0x01, 0x01, 0x01, 0x00, 0x01, 0x04};
  EXPECT_TRUE(OffersNineWire(nineWireAtEnd, sizeof nineWireAtEnd));
  // The same bytes, one short: the value byte is not there.
  EXPECT_FALSE(OffersNineWire(nineWireAtEnd, sizeof nineWireAtEnd - 1));
  EXPECT_FALSE(OffersNineWire(nullptr, 6));
  EXPECT_FALSE(OffersNineWire(nineWireAtEnd, 0));
  IasQuery query{};
  query.attribute.octets.len = 0xFFFFFFFFu;
  EXPECT_EQ(IasOctetCount(query), sizeof query.attribute.octets.octetSeq);
}

}  // namespace
}  // namespace plat::irda
