// PPP on the dial-up line: the framing against the frame check's published
// table and check value and against a decoder and an encoder written
// separately in Python; the negotiation of two ends back to back on a
// clock of the test's own (timers, failed and refused negotiations, bad
// packets).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <sstream>

#include "platform/ras/Md5.h"
#include "platform/ras/MsChapV2.h"
#include "platform/ras/PppEndpoint.h"
#include "platform/ras/PppFraming.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace plat::ras::ppp {
namespace {

using plat::ras::Md5;

using std::string_literals::operator""s;

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(digits[static_cast<unsigned char>(c) & 15]);
  }
  return out;
}

std::string Unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

TEST(PppFraming, TheFrameCheckFollowsTheTableAndCheckValue) {
  // Entries of the 256-entry table as printed with the algorithm: for a
  // single byte b from 0, the check is the table's entry b.
  const std::pair<int, std::uint16_t> entries[] = {
      {0, 0x0000},   {1, 0x1189},   {2, 0x2312},   {3, 0x329b},   {7, 0x74bf},   {8, 0x8c48},
      {15, 0xf8f7},  {16, 0x1081},  {128, 0x8408}, {248, 0x7bc7}, {254, 0x1ef1}, {255, 0x0f78},
  };
  for (const auto& [b, value] : entries) {
    const char byte = static_cast<char>(b);
    EXPECT_EQ(Fcs16(0, std::string_view(&byte, 1)), value) << b;
  }
  // The CRC's check value over "123456789", sent complemented.
  EXPECT_EQ(static_cast<std::uint16_t>(~Fcs16(kFcsInitial, "123456789")), 0x906E);
  // A frame with its check appended gives the good final value.
  std::string body = "\xFF\x03\xC0\x21\x01\x01\x00\x04"s;
  const auto fcs = static_cast<std::uint16_t>(~Fcs16(kFcsInitial, body));
  body.push_back(static_cast<char>(fcs & 0xFF));
  body.push_back(static_cast<char>(fcs >> 8));
  EXPECT_EQ(Fcs16(kFcsInitial, body), kFcsGood);
}

TEST(PppFraming, TheControlCharacterMapChoosesWhatIsEscaped) {
  // Map 0x000A0000: XON (0x11) and XOFF (0x13) only. Flag and escape bytes
  // always; 0x01 not (outside the map); 0x20 and up never.
  const std::string info = "\x11\x01\x7E\x7D\x13\x20"s;
  const std::string frame = EncodeFrame(kProtocolIp, info, 0x000A0000);
  std::string body = "\xFF\x03\x00\x21"s + info;
  const auto fcs = static_cast<std::uint16_t>(~Fcs16(kFcsInitial, body));
  // Built by hand: FF 03 00 21 | 11 01 7E 7D 13 20 | fcs, with the map.
  std::string want = "\x7E\xFF"s;
  want += "\x03"s;  // 0x03 is not in the map
  want += "\x00\x21"s;
  want += "\x7D\x31\x01\x7D\x5E\x7D\x5D\x7D\x33\x20"s;
  for (const unsigned char c : {static_cast<unsigned char>(fcs & 0xFF), static_cast<unsigned char>(fcs >> 8)}) {
    if (c == 0x7E || c == 0x7D || c == 0x11 || c == 0x13) {
      want.push_back(0x7D);
      want.push_back(static_cast<char>(c ^ 0x20));
    } else {
      want.push_back(static_cast<char>(c));
    }
  }
  want.push_back(0x7E);
  EXPECT_EQ(Hex(frame), Hex(want));

  // LCP goes out with every control character escaped, whatever the map.
  const std::string lcp = EncodeFrame(kProtocolLcp, "\x09\x01\x00\x04"s, 0);
  for (const char c : lcp) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << Hex(lcp);
}

// The CRC bit by bit, as the Python side of these tests computes it.
constexpr const char* kPythonCrc = R"PY(
import sys
def crc(bs):
    v = 0xFFFF
    for b in bs:
        v ^= b
        for _ in range(8):
            v = (v >> 1) ^ 0x8408 if v & 1 else v >> 1
    return v
)PY";

// An independent reading of the framing: unescapes, checks the CRC, drops address/control, prints "protocol info" in hex, one frame a line.
constexpr const char* kPythonDecoder = R"PY(
data = open(sys.argv[1], 'rb').read()
for chunk in data.split(b'\x7e'):
    if not chunk:
        continue
    out = bytearray(); esc = False
    for b in chunk:
        if b == 0x7d: esc = True; continue
        out.append(b ^ 0x20 if esc else b); esc = False
    if crc(out) != 0xF0B8:
        print('bad'); continue
    body = bytes(out[:-2])
    if body[:2] == b'\xff\x03': body = body[2:]
    if body[0] & 1: proto, info = body[0], body[1:]
    else: proto, info = (body[0] << 8) | body[1], body[2:]
    print('%04x %s' % (proto, info.hex()))
)PY";

// Frames made the way a peer may send them: every control character
// escaped, with and without compressed fields, and one with a broken check.
constexpr const char* kPythonEncoder = R"PY(
def frame(body, corrupt=False):
    f = (crc(body) ^ 0xFFFF)
    if corrupt: f ^= 1
    body = body + bytes([f & 0xFF, f >> 8])
    out = bytearray(b'\x7e')
    for b in body:
        if b < 0x20 or b in (0x7e, 0x7d): out += bytes([0x7d, b ^ 0x20])
        else: out.append(b)
    return bytes(out + b'\x7e')
payload = bytes(range(256))
s = frame(b'\xff\x03\x00\x21' + payload)          # full fields
s += frame(b'\x21' + payload[:40])                 # no address/control, 1-byte protocol
s += frame(b'\xff\x03\x80\x21\x01\x07\x00\x04')    # IPCP
s += frame(b'\xff\x03\x00\x21' + b'broken', True)  # bad check
s += b'\x7e\x7e'                                   # idle flags
sys.stdout.write(s.hex())
)PY";

class PppPythonTest : public ::testing::Test {
 protected:
  nuvtest::TempDir dir_{"ppp"};
};

TEST_F(PppPythonTest, PythonDecodesOurFramesWithEveryByteValue) {
  std::string payload;
  for (int b = 0; b < 256; ++b) payload.push_back(static_cast<char>(b));
  const std::vector<std::pair<std::uint16_t, std::string>> frames{
      {kProtocolIp, payload}, {kProtocolLcp, "\x01\x05\x00\x0A\x02\x06\x00\x00\x00\x00"s}, {kProtocolIpcp, ""}};
  std::string line;
  std::string want;
  for (const auto& [protocol, info] : frames) {
    for (const std::uint32_t map : {0u, kDefaultAccm}) {
      line += EncodeFrame(protocol, info, map);
      char proto[8];
      std::snprintf(proto, sizeof proto, "%04x", protocol);
      want += std::string(proto) + " " + Hex(info) + "\n";
    }
  }
  nuvtest::WriteWholeFile(dir_.path() / "frames.bin", line.data(), line.size());
  const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/python3", "-c", std::string(kPythonCrc) + kPythonDecoder, (dir_.path() / "frames.bin").string()}, dir_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, want);
}

TEST_F(PppPythonTest, OurDecoderReadsPythonsFramesInAnyPieces) {
  const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/python3", "-c", std::string(kPythonCrc) + kPythonEncoder}, dir_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string line = Unhex(run.out);
  std::string payload;
  for (int b = 0; b < 256; ++b) payload.push_back(static_cast<char>(b));
  const std::vector<std::string> want{"0021 " + Hex(payload), "0021 " + Hex(payload.substr(0, 40)), "8021 01070004"};
  for (const std::size_t piece : {line.size(), std::size_t{1}, std::size_t{7}}) {
    SCOPED_TRACE(piece);
    FrameDecoder decoder;
    std::vector<std::string> got;
    for (std::size_t at = 0; at < line.size(); at += piece) {
      decoder.Feed(std::string_view(line).substr(at, piece), [&](std::uint16_t protocol, std::string_view info) {
        char proto[8];
        std::snprintf(proto, sizeof proto, "%04x", protocol);
        got.push_back(std::string(proto) + " " + Hex(info));
      });
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(decoder.BadFrames(), 1u) << "the frame with the broken check";
  }
}

TEST(PppFraming, TheDecoderDropsAbortedShortAndOverlongFrames) {
  FrameDecoder decoder(64);
  int frames = 0;
  const auto sink = [&](std::uint16_t, std::string_view) { ++frames; };
  decoder.Feed("\x7E\x01\x02\x7E"s, sink);                     // too short for a check
  decoder.Feed("\x7E\xFF\x03\x00\x21\x45\x7D\x7E"s, sink);     // aborted (escape then flag)
  decoder.Feed("\x7E" + std::string(200, 'x') + "\x7E"s, sink);  // longer than the largest frame
  decoder.Feed(EncodeFrame(kProtocolIp, "ok", 0), sink);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(decoder.BadFrames(), 3u);
}

// Two ends back to back: what one sends the other receives on the next
// Pump(), on a clock of the test's own.
class PppPair {
 public:
  PppPair(PppConfig client, PppConfig network)
      : client_(std::move(client), [this](std::string b) { toNetwork_.push_back(std::move(b)); },
                [this](std::string_view p) { clientGot_.emplace_back(p); }),
        network_(std::move(network), [this](std::string b) { toClient_.push_back(std::move(b)); },
                 [this](std::string_view p) { networkGot_.emplace_back(p); }) {
    network_.Start(now_);
    client_.Start(now_);
  }
  // Delivers what is in flight; false when nothing was.
  bool Step() {
    if (toNetwork_.empty() && toClient_.empty()) return false;
    std::deque<std::string> a = std::exchange(toNetwork_, {});
    std::deque<std::string> b = std::exchange(toClient_, {});
    for (const std::string& bytes : a) {
      clientDecoder_.Feed(bytes, [this](std::uint16_t protocol, std::string_view) { clientSent_.push_back(protocol); });
      network_.Receive(bytes, now_);
    }
    for (const std::string& bytes : b) client_.Receive(bytes, now_);
    return true;
  }
  // Delivers until nothing is in flight (bounded).
  void Pump() {
    for (int round = 0; round < 100 && Step(); ++round) {
    }
  }
  void Advance(std::uint64_t ms) {
    now_ += ms;
    client_.Tick(now_);
    network_.Tick(now_);
  }
  PppEndpoint client_;
  PppEndpoint network_;
  std::deque<std::string> toNetwork_, toClient_;
  std::vector<std::string> clientGot_, networkGot_;
  std::uint64_t now_ = 1000;
  // The protocols of every frame the dialling end sent.
  FrameDecoder clientDecoder_;
  std::vector<std::uint16_t> clientSent_;
};

PppConfig NetworkConfig() {
  PppConfig c;
  c.network = true;
  c.localAddress = 0x0A400001;
  c.peerAddress = 0x0A400002;
  c.primaryDns = 0x0A400035;
  return c;
}

TEST(PppEndpoint, TwoEndsAgreeOnAddressesAndCarryPackets) {
  PppPair pair(PppConfig{}, NetworkConfig());
  pair.Pump();
  ASSERT_EQ(pair.client_.phase(), PppPhase::Opened);
  ASSERT_EQ(pair.network_.phase(), PppPhase::Opened);
  EXPECT_EQ(pair.client_.localAddress(), 0x0A400002u) << "the network's address for us";
  EXPECT_EQ(pair.client_.peerAddress(), 0x0A400001u);
  EXPECT_EQ(pair.client_.primaryDns(), 0x0A400035u);
  EXPECT_EQ(pair.client_.secondaryDns(), 0u) << "a name server the network does not have is not asked for again";
  const std::string packet = "\x45\x00\x00\x14" + std::string(16, '\x7E');
  EXPECT_TRUE(pair.client_.SendIp(packet));
  EXPECT_TRUE(pair.network_.SendIp("\x45\x11\x13"s));
  pair.Pump();
  EXPECT_EQ(pair.networkGot_, std::vector<std::string>{packet});
  EXPECT_EQ(pair.clientGot_, std::vector<std::string>{"\x45\x11\x13"s});
  EXPECT_FALSE(pair.client_.NextTimerMs()) << "no timer while open";

  // An echo request is answered; a protocol nobody speaks is rejected.
  pair.toNetwork_.push_back(EncodeFrame(kProtocolLcp, "\x09\x2A\x00\x08\x00\x00\x00\x00"s, kDefaultAccm));
  pair.toNetwork_.push_back(EncodeFrame(0x8057, "\x01\x01\x00\x04"s, kDefaultAccm));
  std::vector<std::string> answers;
  for (const std::string& bytes : std::exchange(pair.toNetwork_, {})) pair.network_.Receive(bytes, pair.now_);
  FrameDecoder decoder;
  for (const std::string& bytes : pair.toClient_) {
    decoder.Feed(bytes, [&](std::uint16_t protocol, std::string_view info) {
      if (protocol == kProtocolLcp) answers.push_back(Hex(info.substr(0, 2)) + Hex(info.substr(4, 2)));
    });
  }
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].substr(0, 4), "0a2a") << "echo reply, same id";
  EXPECT_EQ(answers[1].substr(0, 2), "08") << "protocol reject";
  EXPECT_EQ(answers[1].substr(4), "8057");
}

TEST(PppEndpoint, PapOrChapIsAnsweredWhenTheNetworkAsksAndItsAnswerDecides) {
  struct Case {
    const char* name;
    bool chap;
    const char* password;
    PppEnd end;
  } const cases[] = {
      {"PAP, right password", false, "secret", PppEnd::None},
      {"PAP, wrong password", false, "wrong", PppEnd::AuthFailed},
      {"CHAP, right password", true, "secret", PppEnd::None},
      {"CHAP, wrong password", true, "wrong", PppEnd::AuthFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PppConfig client;
    client.user = "web";
    client.password = c.password;
    PppConfig network = NetworkConfig();
    network.requirePap = !c.chap;
    network.requireChap = c.chap;
    network.user = "web";
    network.password = "secret";
    PppPair pair(client, network);
    pair.Pump();
    EXPECT_EQ(pair.client_.phase(), c.end == PppEnd::None ? PppPhase::Opened : PppPhase::Ended);
    EXPECT_EQ(pair.client_.end(), c.end);
    EXPECT_EQ(pair.network_.end(), c.end);
    if (c.end == PppEnd::None) {
      EXPECT_EQ(pair.network_.authenticatedUser(), "web");
    }
  }
}

TEST(PppChap, TheMd5DigestMatchesTheStandardsVectorsAndPython) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : vectors) {
    const auto d = Md5(text);
    EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size())), digest) << text;
  }
  // Lengths around the 64-byte block and its padding, against hashlib.
  nuvtest::TempDir dir("md5");
  std::string expected;
  for (const std::size_t n : {55u, 56u, 63u, 64u, 65u, 1000u}) {
    std::string data;
    for (std::size_t i = 0; i < n; ++i) data.push_back(static_cast<char>(i * 31 + 7));
    const auto d = Md5(data);
    expected += Hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size())) + "\n";
  }
  const nuvtest::OracleRun run = nuvtest::RunOracle(
      {"/usr/bin/python3", "-c",
       "import hashlib\nfor n in (55, 56, 63, 64, 65, 1000):\n"
       "    print(hashlib.md5(bytes((i * 31 + 7) & 255 for i in range(n))).hexdigest())\n"},
      dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

// RFC 2759 section 9.2's worked example.
constexpr std::string_view kVectorUser = "User";
constexpr std::u16string_view kVectorPassword = u"clientPass";
const std::string kVectorAuthChallenge = "5b5d7c7d7b3f2f3e3c2c602132262628";
const std::string kVectorPeerChallenge = "21402324255e262a28295f2b3a337c7e";

mschap::Challenge16 Challenge16Of(const std::string& hex) {
  mschap::Challenge16 c{};
  const std::string bytes = Unhex(hex);
  std::copy(bytes.begin(), bytes.end(), c.begin());
  return c;
}

TEST(PppMsChapV2, TheStandardsWorkedExampleComesOut) {
  const mschap::Challenge16 authenticator = Challenge16Of(kVectorAuthChallenge);
  const mschap::Challenge16 peer = Challenge16Of(kVectorPeerChallenge);
  const auto challenge = mschap::ChallengeHash(peer, authenticator, kVectorUser);
  EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(challenge.data()), challenge.size())), "d02e4386bce91226");
  const auto hash = mschap::NtPasswordHash(kVectorPassword);
  EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size())), "44ebba8d5312b8d611474411f56989ae");
  const mschap::NtResponse24 response = mschap::GenerateNtResponse(authenticator, peer, kVectorUser, kVectorPassword);
  EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(response.data()), response.size())),
            "82309ecd8d708b5ea08faa3981cd83544233114a3d85d6df");
  EXPECT_EQ(mschap::GenerateAuthenticatorResponse(kVectorPassword, response, peer, authenticator, kVectorUser),
            "S=407A5589115FD0D6209F510FE9C04566932CDA56");
}

// What the dialling end answers with is what its configuration allows:
// a network asking for another protocol is offered the best allowed one,
// and one insisting ends the link before a password crossed the line.
TEST(PppEndpoint, OnlyAnAllowedAuthenticationIsAnsweredAndMsChapV2ProvesBothEnds) {
  struct Allow {
    bool pap, chap, msChap;
  };
  struct Case {
    const char* name;
    Allow allow;
    int network;  // 0 none, 1 PAP, 2 CHAP-MD5, 3 MS-CHAP v2
    std::string networkPassword;
    PppEnd end;
  } const cases[] = {
      {"PAP allowed and asked for", {true, true, true}, 1, "clientPass", PppEnd::None},
      {"PAP asked for, CHAP alone allowed", {false, true, false}, 1, "clientPass", PppEnd::AuthFailed},
      {"PAP asked for, MS-CHAP v2 alone allowed", {false, false, true}, 1, "clientPass", PppEnd::AuthFailed},
      {"CHAP asked for, MS-CHAP v2 alone allowed", {false, false, true}, 2, "clientPass", PppEnd::AuthFailed},
      {"MS-CHAP v2 asked for and allowed", {false, false, true}, 3, "clientPass", PppEnd::None},
      {"MS-CHAP v2 with another password", {true, true, true}, 3, "other", PppEnd::AuthFailed},
      {"MS-CHAP v2 from a network that cannot prove the password", {true, true, true}, 3, "", PppEnd::AuthFailed},
      {"no authentication asked for", {false, true, false}, 0, "", PppEnd::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PppConfig client;
    client.user = std::string(kVectorUser);
    client.password = "clientPass";
    client.allowPap = c.allow.pap;
    client.allowChapMd5 = c.allow.chap;
    client.allowMsChapV2 = c.allow.msChap;
    client.peerChallenge = Unhex(kVectorPeerChallenge);
    PppConfig network = NetworkConfig();
    network.requirePap = c.network == 1;
    network.requireChap = c.network == 2;
    network.requireMsChapV2 = c.network == 3;
    network.chapChallenge = Unhex(kVectorAuthChallenge);
    // No name and no password: a network that lets anyone in, and so
    // cannot prove that it knew the password.
    network.user = c.networkPassword.empty() ? "" : std::string(kVectorUser);
    network.password = c.networkPassword;
    PppPair pair(client, network);
    pair.Pump();
    EXPECT_EQ(pair.client_.end(), c.end);
    EXPECT_EQ(pair.client_.phase(), c.end == PppEnd::None ? PppPhase::Opened : PppPhase::Ended);
    const bool papSent =
        std::find(pair.clientSent_.begin(), pair.clientSent_.end(), kProtocolPap) != pair.clientSent_.end();
    EXPECT_EQ(papSent, c.allow.pap && c.network == 1) << "PAP only where allowed and asked for";
  }
}

// The network's end of MS-CHAP v2 checks the response against the
// standard's example, and its success message carries the proof.
TEST(PppEndpoint, TheNetworksMsChapV2EndAnswersTheStandardsResponseWithItsProof) {
  std::vector<std::string> sent;
  PppConfig network = NetworkConfig();
  network.requireMsChapV2 = true;
  network.chapChallenge = Unhex(kVectorAuthChallenge);
  network.user = std::string(kVectorUser);
  network.password = "clientPass";
  PppConfig client;
  client.user = std::string(kVectorUser);
  client.password = "clientPass";
  client.peerChallenge = Unhex(kVectorPeerChallenge);
  PppPair pair(client, network);
  std::vector<std::string> chap;
  for (int round = 0; round < 100 && pair.Step(); ++round) {
    FrameDecoder decoder;
    for (const std::string& bytes : pair.toNetwork_) {
      decoder.Feed(bytes, [&](std::uint16_t protocol, std::string_view info) {
        if (protocol == kProtocolChap) chap.push_back(Hex(info));
      });
    }
    for (const std::string& bytes : pair.toClient_) {
      decoder.Feed(bytes, [&](std::uint16_t protocol, std::string_view info) {
        if (protocol == kProtocolChap) chap.push_back(Hex(info));
      });
    }
  }
  ASSERT_EQ(pair.client_.phase(), PppPhase::Opened);
  // Challenge, response (peer challenge, 8 zeros, the NT response, flags, name), success.
  ASSERT_EQ(chap.size(), 3u) << ::testing::PrintToString(chap);
  EXPECT_EQ(chap[0].substr(0, 2), "01");
  EXPECT_EQ(chap[0].substr(8, 34), "10" + kVectorAuthChallenge);
  EXPECT_EQ(chap[1].substr(0, 2), "02");
  EXPECT_EQ(chap[1].substr(8), "31" + kVectorPeerChallenge + std::string(16, '0') +
                                   "82309ecd8d708b5ea08faa3981cd83544233114a3d85d6df" + "00" + Hex(kVectorUser));
  EXPECT_EQ(chap[2].substr(0, 2), "03");
  EXPECT_EQ(Unhex(chap[2].substr(8)).substr(0, 42), "S=407A5589115FD0D6209F510FE9C04566932CDA56");
}

TEST(PppEndpoint, ASilentPeerIsAskedAgainUntilTheRetriesRunOut) {
  PppConfig config;
  config.restartMs = 3000;
  config.maxConfigure = 10;
  int sent = 0;
  PppEndpoint end(config, [&](std::string) { ++sent; }, nullptr);
  end.Start(0);
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(end.NextTimerMs(), std::optional<std::uint64_t>(3000));
  end.Tick(2999);
  EXPECT_EQ(sent, 1) << "not before the restart timer";
  for (std::uint64_t t = 3000; t <= 27000; t += 3000) end.Tick(t);
  EXPECT_EQ(sent, 10);
  EXPECT_EQ(end.phase(), PppPhase::Establish);
  end.Tick(30000);
  EXPECT_EQ(end.phase(), PppPhase::Ended);
  EXPECT_EQ(end.end(), PppEnd::LcpTimeout);
  EXPECT_FALSE(end.NextTimerMs());
}

TEST(PppEndpoint, EitherEndTerminatesTheLink) {
  {
    PppPair pair(PppConfig{}, NetworkConfig());
    pair.Pump();
    pair.client_.Close(pair.now_);
    EXPECT_EQ(pair.client_.phase(), PppPhase::Terminating);
    EXPECT_FALSE(pair.client_.SendIp("x")) << "nothing is carried while terminating";
    pair.Pump();
    EXPECT_EQ(pair.client_.end(), PppEnd::LocalClose);
    EXPECT_EQ(pair.network_.end(), PppEnd::PeerTerminated);
  }
  {
    // A peer that does not answer the terminate request: ended after the retries.
    PppPair pair(PppConfig{}, NetworkConfig());
    pair.Pump();
    pair.client_.Close(pair.now_);
    pair.toNetwork_.clear();
    pair.Advance(3000);
    EXPECT_EQ(pair.client_.phase(), PppPhase::Terminating);
    pair.Advance(3000);
    EXPECT_EQ(pair.client_.phase(), PppPhase::Ended);
  }
}

TEST(PppEndpoint, ANetworkRefusingAnAddressOrIpEndsIpcp) {
  // The network rejects the address option: nothing to configure.
  PppPair pair(PppConfig{}, NetworkConfig());
  FrameDecoder sniff;
  // Let LCP open, then answer the client's IPCP request with a reject of
  // the address option.
  for (int round = 0; round < 20 && pair.client_.phase() != PppPhase::Network; ++round) (void)pair.Step();
  ASSERT_EQ(pair.client_.phase(), PppPhase::Network);
  std::uint8_t id = 0;
  for (const std::string& bytes : std::exchange(pair.toNetwork_, {})) {
    sniff.Feed(bytes, [&](std::uint16_t protocol, std::string_view info) {
      if (protocol == kProtocolIpcp && info[0] == 1) id = static_cast<std::uint8_t>(info[1]);
    });
  }
  ASSERT_NE(id, 0);
  pair.client_.Receive(EncodeFrame(kProtocolIpcp, "\x04"s + static_cast<char>(id) + "\x00\x0A\x03\x06\x00\x00\x00\x00"s, 0),
                       pair.now_);
  EXPECT_EQ(pair.client_.end(), PppEnd::IpcpFailed);

  // The network rejects IPCP altogether (a protocol reject of it).
  PppPair other(PppConfig{}, NetworkConfig());
  for (int round = 0; round < 20 && other.client_.phase() != PppPhase::Network; ++round) (void)other.Step();
  other.client_.Receive(EncodeFrame(kProtocolLcp, "\x08\x07\x00\x06\x80\x21"s, 0), other.now_);
  EXPECT_EQ(other.client_.end(), PppEnd::IpcpFailed);
}

TEST(PppEndpoint, MalformedPacketsAreDroppedWithoutHarm) {
  PppEndpoint end(PppConfig{}, [](std::string) {}, nullptr);
  end.Start(0);
  const std::string bad[] = {
      "\x01"s,                                          // shorter than a header
      "\x01\x01\x00\x40\x01\x04"s,                      // length beyond the packet
      "\x01\x01\x00\x02"s,                              // length below the header
      "\x01\x01\x00\x06\x02\x00"s,                      // option of length 0
      "\x01\x01\x00\x08\x02\x09\x00\x00"s,              // option beyond the list
      "\x02\x63\x00\x04"s,                              // an ack of no request of ours
      "\x01\x01\x00\x06\x05\x02"s,                      // a magic number without its value
  };
  for (const std::string& packet : bad) {
    end.Receive(EncodeFrame(kProtocolLcp, packet, 0), 0);
    EXPECT_EQ(end.phase(), PppPhase::Establish) << Hex(packet);
  }
  // IPCP and IP before LCP is open are ignored.
  end.Receive(EncodeFrame(kProtocolIpcp, "\x01\x01\x00\x0A\x03\x06\x0A\x00\x00\x01"s, 0), 0);
  end.Receive(EncodeFrame(kProtocolIp, "\x45"s, 0), 0);
  EXPECT_EQ(end.phase(), PppPhase::Establish);
}

TEST(PppEndpoint, UnknownOptionsAreRejectedAndOtherAuthenticationIsAnsweredWithOurs) {
  std::vector<std::string> sent;
  PppEndpoint end(PppConfig{}, [&](std::string b) { sent.push_back(std::move(b)); }, nullptr);
  end.Start(0);
  sent.clear();
  // The peer asks for MS-CHAP and a callback (option 13).
  end.Receive(EncodeFrame(kProtocolLcp, "\x01\x05\x00\x0C\x03\x05\xC2\x23\x80\x0D\x03\x06"s, 0), 0);
  FrameDecoder decoder;
  std::vector<std::string> answers;
  for (const std::string& bytes : sent) decoder.Feed(bytes, [&](std::uint16_t, std::string_view info) { answers.push_back(Hex(info)); });
  EXPECT_EQ(answers, std::vector<std::string>{"0405000" "70d0306"}) << "the callback rejected first";
  sent.clear();
  answers.clear();
  end.Receive(EncodeFrame(kProtocolLcp, "\x01\x06\x00\x09\x03\x05\xC2\x23\x80"s, 0), 0);
  for (const std::string& bytes : sent) decoder.Feed(bytes, [&](std::uint16_t, std::string_view info) { answers.push_back(Hex(info)); });
  EXPECT_EQ(answers, std::vector<std::string>{"030600090305c22381"}) << "MS-CHAP v2 asked for instead";
  sent.clear();
  answers.clear();
  // An authentication protocol we do not know at all: the best we have.
  end.Receive(EncodeFrame(kProtocolLcp, "\x01\x07\x00\x08\x03\x04\xC0\x27"s, 0), 0);
  for (const std::string& bytes : sent) decoder.Feed(bytes, [&](std::uint16_t, std::string_view info) { answers.push_back(Hex(info)); });
  EXPECT_EQ(answers, std::vector<std::string>{"0307000903" "05c22381"});
}

}  // namespace
}  // namespace plat::ras::ppp
