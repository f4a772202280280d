/*
 * Pins down where secret codes start in modem command text, both for whole texts and for one port
 * direction read in pieces. Offsets count from the start of the text or chunk handed in, and an
 * empty optional means nothing has to be hidden. The stream cases feed their chunks in order to
 * one masker, because a code or its command may straddle a chunk border.
 */
#include "connect/app/tracelog/SecretMasker.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using nuvgprs::tracelog::FindSecret;
using nuvgprs::tracelog::MaskSecrets;
using nuvgprs::tracelog::SecretMasker;

constexpr std::optional<std::size_t> kNone = std::nullopt;

TEST(SecretMaskerTest, TextsOnTheirOwn) {
  struct Case {
    const char* text;
    // Offset of the first character after the "=": in AT+CPIN= the sign is at 7, so hiding starts
    // at 8.
    std::optional<std::size_t> hidden;
  };
  const Case cases[] = {
      {"AT+CPIN=\"1234\"", 8},
      {"AT+CPIN=\"12345678\",\"1111\"", 8},
      {"at+cpin=1234", 8},              // AT commands ignore case
      {"AT+CPIN2=\"4321\"", 9},
      {"AT+CPWD=\"SC\",\"old\",\"new\"", 8},
      {"AT+CLCK=\"SC\",1,\"1234\"", 8},
      {"AT+CLCK =\"AO\",1,\"0000\"", 9},  // blanks before the "="
      {"AT+CLCK=?", 8},                  // nothing to hide, hidden all the same
      {"AT+CPIN?", kNone},
      {"+CPIN: SIM PIN", kNone},
      {"+CLCK: 1", kNone},
      {"AT+CPINX=1", kNone},
      {"AT+CGDCONT=1,\"IP\",\"apn\"", kNone},
      {"AT+CPIN?;+CPWD=\"P2\",\"1\",\"2\"", 15},
      {"", kNone},
      {"+CPI", kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(FindSecret(c.text), c.hidden) << c.text;
  EXPECT_EQ(MaskSecrets("Sending AT+CPWD=\"SC\",\"1\",\"2\"\r"), "Sending AT+CPWD=***");
  EXPECT_EQ(MaskSecrets("AT+CSQ"), std::nullopt);
}

// One direction of a port, read in chunks.
TEST(SecretMaskerTest, ChunksOfAStream) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    // One entry per chunk. An offset equal to the chunk's length means the code starts with the
    // next chunk, which then reports 0 until a line end closes it.
    std::vector<std::optional<std::size_t>> hidden;
  };
  const Case cases[] = {
      {"command split before its =", {"AT+CP", "IN=1234\r"}, {kNone, 3}},
      {"split right after the =", {"AT+CPIN=", "1234\r"}, {8, 0}},
      {"split after the plus", {"AT+", "cpwd=\"SC\""}, {kNone, 5}},
      {"code over three chunks", {"AT+CLCK=\"SC\",1,\"1", "2", "34\"\r\r\nOK\r\n", "AT+CSQ\r"}, {8, 0, 0, kNone}},
      {"line end closes the code", {"AT+CPIN=1234\r", "\r\nOK\r\n"}, {8, kNone}},
      {"line end in the next chunk", {"AT+CPIN=12", "34\rAT+CSQ\r"}, {8, 0}},
      {"plain traffic", {"AT+CSQ\r", "\r\n+CSQ: 20,99\r\n"}, {kNone, kNone}},
      {"a query is no code", {"AT+CPIN", "?\r", "=1"}, {kNone, kNone, kNone}},
      {"tiny chunks", {"A", "T", "+", "C", "P", "I", "N", "=", "1"}, {kNone, kNone, kNone, kNone, kNone, kNone,
                                                                      kNone, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh masker for each case, since Scan carries an open code over to the next call.
    SecretMasker masker;
    std::vector<std::optional<std::size_t>> hidden;
    for (const std::string& chunk : c.chunks) hidden.push_back(masker.Scan(chunk));
    EXPECT_EQ(hidden, c.hidden);
  }
}

}  // namespace
