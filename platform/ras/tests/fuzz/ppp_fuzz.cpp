// libFuzzer target for what a phone sends on the line after CONNECT: the
// bytes, cut into pieces at points the input chooses, go to a dialling and
// a network PPP end. Neither may read outside the input; every frame either
// end sends must decode whole with a good check; and whatever the decoder
// takes, framed again and decoded, comes out the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ras/PppEndpoint.h"
#include "platform/ras/PppFraming.h"

namespace {

void CheckSent(const std::string& bytes) {
  plat::ras::ppp::FrameDecoder decoder(70000);
  int frames = 0;
  decoder.Feed(bytes, [&](std::uint16_t, std::string_view) { ++frames; });
  if (frames != 1 || decoder.BadFrames() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ppp = plat::ras::ppp;
  if (size < 1) return 0;
  const std::size_t piece = data[0] % 64 + 1;
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

  ppp::PppConfig network;
  network.network = true;
  network.localAddress = 0x0A400001;
  network.peerAddress = 0x0A400002;
  network.primaryDns = 0x0A400035;
  network.requirePap = (data[0] & 0x40) != 0;
  network.requireChap = (data[0] & 0x80) != 0;
  ppp::PppEndpoint client(ppp::PppConfig{}, CheckSent, [](std::string_view) {});
  ppp::PppEndpoint server(network, CheckSent, [](std::string_view) {});
  client.Start(0);
  server.Start(0);
  std::uint64_t now = 0;
  for (std::size_t at = 0; at < line.size(); at += piece) {
    const std::string_view chunk = line.substr(at, piece);
    client.Receive(chunk, now);
    server.Receive(chunk, now);
    now += 500;
    client.Tick(now);
    server.Tick(now);
    (void)client.SendIp(chunk);
  }

  // Decoded, framed again, decoded: the same frames.
  std::vector<std::pair<std::uint16_t, std::string>> first, again;
  ppp::FrameDecoder decoder(70000);
  decoder.Feed(line, [&](std::uint16_t protocol, std::string_view info) { first.emplace_back(protocol, info); });
  std::string framed;
  for (const auto& [protocol, info] : first) framed += ppp::EncodeFrame(protocol, info, data[0] & 1 ? 0 : ppp::kDefaultAccm);
  ppp::FrameDecoder second(70000);
  second.Feed(framed, [&](std::uint16_t protocol, std::string_view info) { again.emplace_back(protocol, info); });
  if (again != first || second.BadFrames() != 0) std::abort();
  return 0;
}
