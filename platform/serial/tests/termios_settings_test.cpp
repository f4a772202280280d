// The device control block in the kernel's terminal settings and back.
#include "platform/serial/TermiosSettings.h"

#include <asm/termbits.h>

#include <gtest/gtest.h>

namespace plat {
namespace {

// Each speed goes through DcbToTermios and back. Rates with a B constant must use it, and 250000
// and 31250, which have none, must be coded as BOTHER.
TEST(TermiosSettingsTest, SpeedsStandardAndNot) {
  struct Case {
    std::uint32_t speed;
    tcflag_t code;
  };
  const Case cases[] = {{300, B300}, {9600, B9600}, {57600, B57600}, {115200, B115200},
                        {230400, B230400}, {250000, BOTHER}, {31250, BOTHER}, {921600, B921600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Dcb dcb;
    dcb.baudRate = c.speed;
    termios2 tio{};
    // Both speed fields start at B38400, so the checks below pass only if the conversion clears
    // the old output code and the old input code.
    tio.c_cflag = B38400 | (B38400 << IBSHIFT);
    DcbToTermios(dcb, tio);
    EXPECT_EQ(tio.c_cflag & CBAUD, c.code);
    EXPECT_EQ((tio.c_cflag >> IBSHIFT) & CBAUD, 0u);  // input speed = output speed
    // For BOTHER the code bits name no rate, so this shows that the number itself survives in the
    // structure.
    EXPECT_EQ(TermiosSpeed(tio), c.speed);
    Dcb back;
    TermiosToDcb(tio, back);
    EXPECT_EQ(back.baudRate, c.speed);
  }
}

// Each row changes a default Dcb, then names the flag bits that must be set and those that must be
// clear after the conversion.
TEST(TermiosSettingsTest, FramingAndFlowControl) {
  struct Case {
    const char* what;
    void (*set)(Dcb&);
    // Every bit of an On mask must be set and every bit of an Off mask clear; a mask of 0 checks
    // nothing.
    tcflag_t cflagOn, cflagOff, iflagOn, iflagOff;
  };
  const Case cases[] = {
      {"8N1, no flow", [](Dcb&) {}, CS8 | CREAD | CLOCAL, PARENB | CSTOPB | CRTSCTS, 0, IXON | IXOFF | INPCK},
      {"7E2", [](Dcb& d) { d.byteSize = 7; d.parity = Dcb::EvenParity; d.stopBits = Dcb::TwoStopBits; d.parityCheck = true; },
       CS7 | PARENB | CSTOPB, PARODD | CMSPAR, INPCK, 0},
      {"odd parity", [](Dcb& d) { d.parity = Dcb::OddParity; }, PARENB | PARODD, CMSPAR, 0, INPCK},
      {"mark parity", [](Dcb& d) { d.parity = Dcb::MarkParity; }, PARENB | PARODD | CMSPAR, 0, 0, 0},
      {"space parity", [](Dcb& d) { d.parity = Dcb::SpaceParity; }, PARENB | CMSPAR, PARODD, 0, 0},
      {"CTS output flow", [](Dcb& d) { d.outxCtsFlow = true; }, CRTSCTS, 0, 0, 0},
      {"RTS handshake", [](Dcb& d) { d.rtsControl = Dcb::RtsHandshake; }, CRTSCTS, 0, 0, 0},
      {"XON/XOFF both ways", [](Dcb& d) { d.outX = true; d.inX = true; }, 0, CRTSCTS, IXON | IXOFF, 0},
      {"XON/XOFF of transmission only", [](Dcb& d) { d.outX = true; }, 0, 0, IXON, IXOFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dcb dcb;
    c.set(dcb);
    termios2 tio{};
    tio.c_iflag = ICRNL | IXANY;  // cooked leftovers that raw mode must clear
    tio.c_lflag = ICANON | ECHO;
    tio.c_oflag = OPOST;
    DcbToTermios(dcb, tio);
    EXPECT_EQ(tio.c_cflag & c.cflagOn, c.cflagOn);
    EXPECT_EQ(tio.c_cflag & c.cflagOff, 0u);
    EXPECT_EQ(tio.c_iflag & c.iflagOn, c.iflagOn);
    EXPECT_EQ(tio.c_iflag & (c.iflagOff | ICRNL | IXANY), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // In non-canonical mode a VMIN of 1 makes a blocking read wait for at least one byte.
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VSTART], 0x11);
    EXPECT_EQ(tio.c_cc[VSTOP], 0x13);

    Dcb back;
    TermiosToDcb(tio, back);
    EXPECT_EQ(back.byteSize, dcb.byteSize);
    EXPECT_EQ(back.parity, dcb.parity);
    EXPECT_EQ(back.stopBits, dcb.stopBits);
    EXPECT_EQ(back.outX, dcb.outX);
    EXPECT_EQ(back.inX, dcb.inX);
    // CRTSCTS is one bit for both directions, so an RTS handshake also comes back as CTS output
    // flow.
    EXPECT_EQ(back.outxCtsFlow, dcb.outxCtsFlow || dcb.rtsControl == Dcb::RtsHandshake);
  }
}

}  // namespace
}  // namespace plat
