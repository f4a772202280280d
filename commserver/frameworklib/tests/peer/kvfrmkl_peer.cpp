// A second program for the tests of the framework's shared regions: the
// tests start it as a real peer process (its own platform, its own named
// objects) and talk to it over its standard input and output.
//
//   kvfrmkl_peer write <stream> <writer> <records>
//       appends the test's records (StreamPeerRecord); prints "full" once
//       when the stream first answers 7, retries until all are in, then
//       prints "done"
//   kvfrmkl_peer read <stream>
//       prints what Read_NF took, as hexadecimal, and the result
//   kvfrmkl_peer hold <stream> <text>
//       writes <text>, prints "written" and keeps the stream open until a
//       line arrives on standard input
//   kvfrmkl_peer contend <stream> <records> <size>
//       writes <records> records of <size> bytes, retrying while full; prints
//       the longest time one Write took, in microseconds
//   kvfrmkl_peer drain <stream>
//       empties the stream again and again until a record of 64 "Q" ends
//       what it took; prints how many bytes it took in all
//   kvfrmkl_peer rpc-server <channel> <window>
//       opens the channel's server endpoint, prints "ready <endpoint>" and
//       dispatches messages: a request is answered with its text in upper
//       case ("notify-me" also posts the notice "notice" back); a notice is
//       printed as "notice <text>"; the notice "block" waits for a line on
//       standard input first, so the endpoint stops answering
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/RpcChannel.h"
#include "commserver/frameworklib/SharedStream.h"
#include "commserver/frameworklib/tests/peer/StreamPeerRecord.h"
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"

namespace {

using System::RPC::SharedStream;

std::u16string PeerWide(const char* text) { return plat::Utf8ToWide(text); }

int PeerWrite(const char* name, int writer, int records) {
  SharedStream stream(PeerWide(name).c_str(), 0);
  if (!stream.IsValid()) return 10;
  bool toldFull = false;
  for (int seq = 0; seq < records;) {
    const std::string record = kvfrmkltest::StreamPeerRecord(writer, seq);
    const int result = stream.Write(record.data(), static_cast<unsigned>(record.size()));
    if (result == 0) {
      ++seq;
    } else if (result == 7) {
      if (!toldFull) std::cout << "full" << std::endl;
      toldFull = true;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    } else {
      return 20 + result;
    }
  }
  std::cout << "done" << std::endl;
  return 0;
}

int PeerRead(const char* name) {
  SharedStream stream(PeerWide(name).c_str(), 0);
  if (!stream.IsValid()) return 10;
  void* data = nullptr;
  unsigned length = 0;
  const int result = stream.Read_NF(&data, &length);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    const auto byte = static_cast<const unsigned char*>(data)[i];
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  delete[] static_cast<unsigned char*>(data);
  std::cout << hex << " " << result << std::endl;
  return 0;
}

int PeerHold(const char* name, const char* text) {
  SharedStream stream(PeerWide(name).c_str(), 0);
  if (!stream.IsValid()) return 10;
  if (stream.Write(text, static_cast<unsigned>(std::strlen(text))) != 0) return 11;
  std::cout << "written" << std::endl;
  std::string line;
  std::getline(std::cin, line);
  return 0;
}

int PeerDrain(const char* name) {
  SharedStream stream(PeerWide(name).c_str(), 0);
  if (!stream.IsValid()) return 10;
  const std::string quit(64, 'Q');
  std::uint64_t total = 0;
  for (;;) {
    void* data = nullptr;
    unsigned length = 0;
    if (stream.Read_NF(&data, &length) != 0) return 11;
    if (!data) {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      continue;
    }
    total += length;
    const bool last = length >= 64 && std::memcmp(static_cast<const char*>(data) + length - 64, quit.data(), 64) == 0;
    delete[] static_cast<unsigned char*>(data);
    if (last) break;
  }
  std::cout << total << std::endl;
  return 0;
}

int PeerContend(const char* name, int records, int size) {
  SharedStream stream(PeerWide(name).c_str(), 0);
  if (!stream.IsValid()) return 10;
  const std::string record(static_cast<std::size_t>(size), 'c');
  std::chrono::nanoseconds longest{0};
  for (int i = 0; i < records;) {
    const auto start = std::chrono::steady_clock::now();
    const int result = stream.Write(record.data(), static_cast<unsigned>(record.size()));
    const auto took = std::chrono::steady_clock::now() - start;
    if (took > longest) longest = took;
    if (result == 0) ++i;
    else if (result != 7) return 20 + result;
  }
  std::cout << std::chrono::duration_cast<std::chrono::microseconds>(longest).count() << std::endl;
  return 0;
}

class PeerRpcServer : public System::RPC::RpcChannel {
 public:
  using RpcChannel::RpcChannel;

  std::uint32_t OnRequest(Endpoint sender, std::uint32_t handle) override {
    std::string text = TextOf(handle);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::uint32_t reply = NewHandle(static_cast<std::uint32_t>(text.size()));
    if (reply) std::memcpy(HandleData(reply), text.data(), text.size());
    if (text == "NOTIFY-ME") {
      const std::uint32_t notice = NewHandle(6);
      std::memcpy(HandleData(notice), "notice", 6);
      const int posted = Notify(sender, notice);
      if (posted != 0) std::cout << "notify failed " << posted << std::endl;
    }
    return reply;
  }
  void OnNotify(Endpoint, std::uint32_t handle) override {
    const std::string text = TextOf(handle);
    if (text == "block") {
      std::string line;
      std::getline(std::cin, line);
    }
    std::cout << "notice " << text << std::endl;
  }

 private:
  std::string TextOf(std::uint32_t handle) {
    const void* data = HandleData(handle);
    return data ? std::string(static_cast<const char*>(data), HandleSize(handle)) : std::string("<invalid>");
  }
};

int PeerRpcServe(const char* channel, const char* window) {
  PeerRpcServer server(PeerWide(channel).c_str());
  const int result = server.OpenServer(PeerWide(window).c_str());
  if (result != 0) return 30 + result;
  std::cout << "ready " << server.LocalEndPoint() << std::endl;
  (void)plat::RunMessageLoop();
  server.Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  (void)InitFramework();
  const std::string command = argv[1];
  int code = 2;
  if (command == "write" && argc == 5) code = PeerWrite(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  else if (command == "read" && argc == 3) code = PeerRead(argv[2]);
  else if (command == "hold" && argc == 4) code = PeerHold(argv[2], argv[3]);
  else if (command == "drain" && argc == 3) code = PeerDrain(argv[2]);
  else if (command == "rpc-server" && argc == 4) code = PeerRpcServe(argv[2], argv[3]);
  else if (command == "contend" && argc == 5) code = PeerContend(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  (void)ExitFramework();
  return code;
}
