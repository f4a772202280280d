/*
 * Pins down two translations of serial line settings: error bit masks into text, and flow control
 * modes into fields of a Dcb. The mode test runs a table in which each row gets a fresh Dcb filled
 * with contrary values, so a field that ApplyFlowControl should write cannot pass by accident.
 */
#include "platform/serial/LineModes.h"

#include <gtest/gtest.h>

#include <vector>

namespace plat {
namespace {

TEST(LineModesTest, ErrorBitNamesInTheirOrder) {
  EXPECT_EQ(CommErrorNames(0), "None");
  EXPECT_EQ(CommErrorNames(commerr::RxParity | commerr::Frame), "FRAME RXPARITY ");
  EXPECT_EQ(CommErrorNames(commerr::TxFull | commerr::Break | commerr::Mode), "BREAK MODE TXFULL ");
  // Bits without a name give "?" when they stand alone, but vanish beside a named one, as the
  // Overrun case below shows.
  EXPECT_EQ(CommErrorNames(commerr::Dns | commerr::Oop), "?");
  EXPECT_EQ(CommErrorNames(commerr::Dns | commerr::Overrun), "OVERRUN ");
}

struct FlowCase {
  std::uint32_t mode;
  bool input, output;
  bool cts;
  std::uint8_t rts;
  bool outX, inX, continueOnXoff;
  std::uint16_t limits;
};

TEST(LineModesTest, WhatEachFlowControlModeSets) {
  const std::vector<FlowCase> cases = {
      {0, true, true, false, Dcb::RtsEnable, false, false, false, 7},
      {1, true, true, true, Dcb::RtsHandshake, false, false, false, 256},
      {1, false, false, false, Dcb::RtsEnable, false, false, false, 256},
      {2, true, false, false, Dcb::RtsEnable, false, true, true, 256},
      {2, false, true, false, Dcb::RtsEnable, true, false, true, 256},
      {3, true, true, true, Dcb::RtsEnable, true, true, true, 256},
      {3, true, false, false, Dcb::RtsEnable, false, true, true, 256},
  };
  for (const FlowCase& c : cases) {
    Dcb dcb;
    // Starts as the opposite of the expected value, so the mode has to write it. The 7 in both
    // limits works the other way for mode 0, which must leave it alone, while modes 1 to 3 replace
    // it with 256.
    dcb.outxCtsFlow = !c.cts;
    dcb.outX = dcb.inX = true;
    dcb.xonLim = dcb.xoffLim = 7;
    dcb.xonChar = 1;
    dcb.xoffChar = 2;
    ApplyFlowControl(dcb, c.mode, c.input, c.output);
    EXPECT_EQ(dcb.outxCtsFlow, c.cts) << c.mode;
    EXPECT_EQ(dcb.rtsControl, c.rts) << c.mode;
    EXPECT_EQ(dcb.outX, c.outX) << c.mode;
    EXPECT_EQ(dcb.inX, c.inX) << c.mode;
    EXPECT_EQ(dcb.txContinueOnXoff, c.continueOnXoff) << c.mode;
    EXPECT_EQ(dcb.xonLim, c.limits) << c.mode;
    EXPECT_EQ(dcb.xoffLim, c.limits) << c.mode;
    if (c.mode >= 2) {
      EXPECT_EQ(dcb.xonChar, 0x11);
      EXPECT_EQ(dcb.xoffChar, 0x13);
    }
  }
  Dcb unchanged;
  const Dcb before = unchanged;
  ApplyFlowControl(unchanged, 4, true, true);
  EXPECT_EQ(unchanged, before);
  EXPECT_STREQ(FlowControlName(3), "Hard+Soft");
  EXPECT_STREQ(FlowControlName(9), "?");
}

}  // namespace
}  // namespace plat
