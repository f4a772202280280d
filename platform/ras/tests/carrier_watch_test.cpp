// The call's end as the line shows it: the modem's own "NO CARRIER" between
// PPP frames (in any pieces the port hands over) ends it on a port without
// modem lines; the same words inside a frame never do; a port with DCD
// listens to DCD alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ras/CarrierWatch.h"
#include "platform/ras/PppFraming.h"
#include "platform/serial/SerialTypes.h"

namespace plat::ras {
namespace {

std::string IpFrame(std::string_view payload, std::uint32_t accm) {
  return ppp::EncodeFrame(0x0021, std::string("\x45\x00\x00\x14", 4) + std::string(payload), accm);
}

TEST(CarrierWatch, OnlyTheModemsOwnLineBetweenFramesIsTheCallsEnd) {
  const std::string words = "\r\nNO CARRIER\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> blocks;
    bool lost;
  } const cases[] = {
      {"the modem's line before any frame", {words}, true},
      {"after the last frame", {IpFrame("x", 0) + words}, true},
      {"split in three reads", {IpFrame("x", 0) + "\r\nNO ", "CAR", "RIER\r\n"}, true},
      {"without line ends", {IpFrame("x", 0) + "NO CARRIER"}, true},
      {"inside a frame, unescaped", {IpFrame(words, 0)}, false},
      {"inside a frame, control characters escaped", {IpFrame(words, ppp::kDefaultAccm)}, false},
      {"a frame's payload that begins with the words",
       {ppp::EncodeFrame(0x0021, words, 0), IpFrame("y", 0)}, false},
      {"frames with other answers", {IpFrame("\r\nOK\r\n\r\nRING\r\n", 0)}, false},
      {"a frame split where the words start", {IpFrame("ab", 0).substr(0, 3), "NO CARRIER" + IpFrame("c", 0)}, false},
      {"the start of the words only", {IpFrame("x", 0) + "\r\nNO CARR"}, false},
  };
  for (const Case& c : cases) {
    CarrierWatch watch(false);
    bool lost = false;
    for (const std::string& block : c.blocks) lost = lost || watch.LostByText(block);
    EXPECT_EQ(lost, c.lost) << c.what;
  }
}

TEST(CarrierWatch, APortWithModemLinesListensToDcdAlone) {
  CarrierWatch dcd(true);
  EXPECT_FALSE(dcd.LostByText("\r\nNO CARRIER\r\n")) << "the line decides, not the text";
  EXPECT_FALSE(dcd.LostByLines(modem::RlsdOn | modem::CtsOn | modem::DsrOn));
  EXPECT_TRUE(dcd.LostByLines(modem::CtsOn | modem::DsrOn));
  CarrierWatch text(false);
  EXPECT_FALSE(text.LostByLines(0)) << "a port without lines shows 0 all along";
}

}  // namespace
}  // namespace plat::ras
