// The address texts of the dialogs (lenient, as they always read) and the
// strict reading for what leaves the program.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "connect/network/wifi/IPAddressText.h"

namespace nuvgprs {
namespace {

std::uint32_t AddressOfBytes(unsigned a, unsigned b, unsigned c, unsigned d) { return a | (b << 8) | (c << 16) | (d << 24); }

TEST(IPAddressTextTest, AddressesAreWrittenFirstByteFirstAndZeroIsEmpty) {
  EXPECT_EQ(IPAddressToText(0), "");
  EXPECT_EQ(IPAddressToText(AddressOfBytes(10, 0, 0, 1)), "10.0.0.1");
  EXPECT_EQ(IPAddressToText(AddressOfBytes(255, 255, 255, 255)), "255.255.255.255");
  EXPECT_EQ(IPAddressToText(AddressOfBytes(0, 0, 0, 1)), "0.0.0.1");
}

TEST(IPAddressTextTest, TheDialogsReadingIsLenientButKeepsOnlyValidFields) {
  struct LenientCase {
    const char* text;
    bool valid;
    std::uint32_t address;
  };
  const LenientCase cases[] = {
      {"", true, 0},
      {"192.168.1.20", true, AddressOfBytes(192, 168, 1, 20)},
      {"192.168.1.300", false, AddressOfBytes(192, 168, 1, 0)},
      {"10.0.0", false, 0},
      {"1.2.3.4.5", false, 0},
      {"+10.-0.0.1", true, AddressOfBytes(10, 0, 0, 1)},
      {"10.-1.0.1", false, AddressOfBytes(10, 0, 0, 1)},
      {"10.0.0.1 trailing", true, AddressOfBytes(10, 0, 0, 1)},
      {"a.b.c.d", true, 0},
      {"999999999999999999999.1.1.1", false, AddressOfBytes(0, 1, 1, 1)},
  };
  for (const LenientCase& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects this value, so the comparison below proves that the reader writes its output
    // even when it returns false.
    std::uint32_t address = 0xDEADBEEF;
    EXPECT_EQ(TextToIPAddress(c.text, address), c.valid);
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(TextToIPAddress(c.text), c.address);
  }
}

TEST(IPAddressTextTest, TheStrictReadingTakesPlainDottedQuadsOnly) {
  struct StrictCase {
    const char* text;
    std::optional<std::uint32_t> address;
  };
  // Leading zeros are decimal, so 010 is 10 and not octal 8, but a field of four digits is
  // refused.
  const StrictCase cases[] = {
      {"192.168.1.20", AddressOfBytes(192, 168, 1, 20)},
      {"0.0.0.0", 0u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"010.001.000.009", AddressOfBytes(10, 1, 0, 9)},
      {"", std::nullopt},
      {"10.0.0", std::nullopt},
      {"10.0.0.1.", std::nullopt},
      {"10.0.0.256", std::nullopt},
      {"+10.0.0.1", std::nullopt},
      {" 10.0.0.1", std::nullopt},
      {"10.0.0.1 ", std::nullopt},
      {"10.0.0.1\nset address", std::nullopt},
      {"10.0.0.1\"", std::nullopt},
      {"10.0.0.1;reboot", std::nullopt},
      {"10..0.1", std::nullopt},
      {"0010.0.0.1", std::nullopt},
  };
  for (const StrictCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDottedQuad(c.text), c.address);
  }
}

}  // namespace
}  // namespace nuvgprs
