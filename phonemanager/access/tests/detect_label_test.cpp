// The labels under which the add-device wizard lists detected devices, from
// the identities real devices give (quoted makers, makers repeated in the
// model, texts too long to show, packet-data and plain GSM devices).
#include "phonemanager/access/detect/DeviceLabel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravinsel {
namespace {

// The last two arguments are both int, so swapping them still compiles: identified comes first,
// then packetData. The other fields of ProbeIdentity keep whatever a default-constructed one
// holds.
ProbeIdentity LabelIdentity(std::string maker, std::string model, int identified, int packetData) {
  ProbeIdentity id;
  id.manufacturer = std::move(maker);
  id.model = std::move(model);
  id.identified = identified;
  id.packetData = packetData;
  return id;
}

TEST(DeviceLabel, LabelsOfTheDevicesFound) {
  struct LabelCase {
    const char* name;
    std::string before;  // a label the caller has already (an infrared device's name)
    ProbeIdentity identity;
    std::string expected;
  };
  // The table shows only that 64 characters are too many and that the 12 of "GPRS PC Card" still
  // fit; it does not pin where the limit lies between them.
  const std::string longText(64, 'x');
  // Comparisons are case-sensitive: "Nokia" is dropped before "Nokia 6310i" but "NOKIA" is kept,
  // and "gprs card" still gets " GPRS". In the SIEMENS row the quotes sit inside spaces and a line
  // end, so the padding has to go before the quotes can be seen as the outer pair. An unidentified
  // device gets a suffix only for packet data, hence plain "Modem" against "Modem GPRS".
  const std::vector<LabelCase> cases = {
      {"maker and model", "", LabelIdentity("Velmoran", "VX-1", 1, 0), "Velmoran VX-1 GSM"},
      {"a packet-data phone", "", LabelIdentity("Velmoran", "VX-1", 1, 1), "Velmoran VX-1 GPRS"},
      {"the model names the maker", "", LabelIdentity("Nokia", "Nokia 6310i", 1, 0), "Nokia 6310i GSM"},
      {"the model names the maker in other case", "", LabelIdentity("NOKIA", "Nokia 6310i", 1, 0), "NOKIA Nokia 6310i GSM"},
      {"quoted and padded texts", "", LabelIdentity("  \"SIEMENS\"\r\n", " \"S55\" ", 1, 0), "SIEMENS S55 GSM"},
      {"a quote pair of two characters stays", "", LabelIdentity("\"\"", "X1", 1, 0), "\"\" X1 GSM"},
      {"the model already says GSM", "", LabelIdentity("Maker", "GSM Modem", 1, 0), "Maker GSM Modem"},
      {"the model already says GPRS", "", LabelIdentity("Maker", "GPRS PC Card", 1, 1), "Maker GPRS PC Card"},
      {"GPRS only in lower case", "", LabelIdentity("Maker", "gprs card", 1, 1), "Maker gprs card GPRS"},
      {"a maker too long is left out", "", LabelIdentity(longText, "VX-1", 1, 0), "VX-1 GSM"},
      {"a model too long is left out", "", LabelIdentity("Velmoran", longText, 1, 0), "Velmoran GSM"},
      {"both too long", "", LabelIdentity(longText, longText, 1, 1), "Modem GPRS"},
      {"not identified", "", LabelIdentity("Velmoran", "VX-1", 0, 0), "Modem"},
      {"not identified, packet data", "", LabelIdentity("", "", 0, 1), "Modem GPRS"},
      {"only the maker answered", "", LabelIdentity("Velmoran", "", 1, 0), "Velmoran GSM"},
      {"a name given before gets only the suffix", "Phone of Ann", LabelIdentity("Velmoran", "VX-1", 1, 1), "Phone of Ann GPRS"},
      {"a name given before, plain GSM", "Phone of Ann", LabelIdentity("Velmoran", "VX-1", 1, 0), "Phone of Ann GSM"},
  };
  for (const LabelCase& c : cases) {
    // All rows share one EXPECT_EQ, so the trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    // MakeDeviceLabel reads the earlier label from the same string it writes the result to, so
    // each row works on a copy.
    std::string label = c.before;
    MakeDeviceLabel(&label, c.identity);
    EXPECT_EQ(label, c.expected);
  }
}

}  // namespace
}  // namespace dravinsel
