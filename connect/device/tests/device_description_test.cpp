// The descriptions a device search gives, from the identity answers real
// devices send (quoted makers, model texts that repeat the maker, blanks
// around the texts) and from answers no device should send (200 characters,
// binary bytes, quotes alone), which are cut and cleaned.
#include <gtest/gtest.h>

#include <string>

#include "connect/device/DeviceDescription.h"

namespace nuvgprs {
namespace {

// BuildDeviceDescription completes a text in place and also returns it. An empty text is built
// from the cleaned maker and model, or from a modem text when neither is usable; a text already
// there is kept. GPRS or GSM is then added according to packetData, unless the text already holds
// such a word or no device was found. The tests mostly compare whole strings from tables, and one
// long name checks the size limit.
DeviceInfo Identity(std::string maker, std::string model, bool found = true, bool packetData = false) {
  DeviceInfo info;
  info.manufacturer = std::move(maker);
  info.model = std::move(model);
  info.found = found ? 1 : 0;
  info.packetData = packetData ? 1 : 0;
  return info;
}

TEST(DeviceDescriptionTest, TheTableOfIdentities) {
  struct DescriptionCase {
    const char* name;
    std::string start;
    DeviceInfo info;
    std::string expected;
  };
  // A text of 64 characters is already too long and is left out whole, not shortened. With 64 of M
  // and 70 of X nothing remains, so the modem text stands in and becomes "Modem GSM".
  const DescriptionCase cases[] = {
      {"a model text beginning with the maker, packet data", "", Identity("Velmoran", "Velmoran VX-9", true, true),
       "Velmoran VX-9 GPRS"},
      {"maker and model, no packet data", "", Identity("Velmoran", "VX-9"), "Velmoran VX-9 GSM"},
      {"a quoted maker (27.007 form)", "", Identity("\"Kaldrun\"", "K700i", true, true), "Kaldrun K700i GPRS"},
      {"blanks around both", "", Identity("  Kaldrun \r\n", "\tK700i  "), "Kaldrun K700i GSM"},
      {"nothing answered", "", Identity("", "", false), "Modem"},
      {"both texts of 64 characters or more", "", Identity(std::string(64, 'M'), std::string(70, 'X')),
       "Modem GSM"},
      {"a maker of 64 characters: the model alone", "", Identity(std::string(64, 'M'), "VX-9"), "VX-9 GSM"},
      {"a model holding GSM already", "", Identity("Zentax", "GSM Modem"), "Zentax GSM Modem"},
      {"a model holding GPRS already", "", Identity("Zentax", "GPRS card", true, true), "Zentax GPRS card"},
      {"an infrared name is completed, not rebuilt", "Phone of Ann", Identity("Velmoran", "VX-9", true, true),
       "Phone of Ann GPRS"},
      {"an empty model adds no blank", "", Identity("Velmoran", ""), "Velmoran GSM"},
      {"a single quote is no quoting", "", Identity("\"", "VX-9"), "\" VX-9 GSM"},
      {"case matters: \"gsm\" is not GSM", "", Identity("Zentax", "gsm modem"), "Zentax gsm modem GSM"},
  };
  for (const DescriptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are const and the function changes its argument, so each round works on a copy.
    std::string text = c.start;
    EXPECT_EQ(BuildDeviceDescription(text, c.info), c.expected);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(DeviceDescriptionTest, AnswersNoDeviceShouldSendAreCutAndCleaned) {
  struct BadAnswerCase {
    const char* name;
    DeviceInfo info;
    std::string expected;
  };
  // Stray control bytes vanish, but CR and LF each become a blank, so "VX-9\r\nOK" gives two
  // blanks before OK. The explicit lengths 11 and 5 keep the embedded zero byte in the model,
  // where a plain literal would end at "VX".
  const BadAnswerCase cases[] = {
      {"200 characters of model: left out", Identity("Velmoran", std::string(200, 'X')), "Velmoran GSM"},
      {"control and binary bytes", Identity(std::string("Vel\x01mo\x7Fran\xFF", 11), std::string("VX\x00-9", 5)),
       "Velmoran VX-9 GSM"},
      {"a line break inside", Identity("Velmoran", "VX-9\r\nOK"), "Velmoran VX-9  OK GSM"},
      {"valid UTF-8 kept", Identity("S\xC3\xA1nchez", "T1"), "S\xC3\xA1nchez T1 GSM"},
      {"a cut UTF-8 sequence dropped", Identity("Velmoran\xC3", "T1"), "Velmoran T1 GSM"},
      {"quotes alone", Identity("\"\"", "\"VX-9\""), "\"\" VX-9 GSM"},
  };
  for (const BadAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    EXPECT_EQ(BuildDeviceDescription(text, c.info), c.expected);
  }
  // An infrared name of the longest kind with a suffix stays within the
  // line record's text, and never ends inside a character.
  std::string longName(120, 'n');
  // Four characters of two bytes bring the name to 128 bytes, and " GPRS" would make it 133. They
  // stand at the end, where room for the suffix has to be cut.
  longName += "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
  BuildDeviceDescription(longName, Identity("Velmoran", "VX-9", true, true));
  EXPECT_LE(longName.size(), kMaxDescription);
  EXPECT_EQ(longName.substr(longName.size() - 5), " GPRS");
  const std::string body = longName.substr(0, longName.size() - 5);
  // 0xC3 is the first byte of each pair, so a body ending in it has lost half a character. The
  // cast is needed because a signed char would hold -61 and never equal 0xC3.
  EXPECT_NE(static_cast<unsigned char>(body.back()), 0xC3u);
}

TEST(DeviceDescriptionTest, ModemTextComesFromTheCaller) {
  std::string text;
  // With no device found, the caller's text replaces the default "Modem" and gets no suffix.
  EXPECT_EQ(BuildDeviceDescription(text, Identity("", "", false), "Modem (NUVDiag)"), "Modem (NUVDiag)");
}

}  // namespace
}  // namespace nuvgprs
