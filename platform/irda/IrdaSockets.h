#pragma once
// IrDA stream sockets with the calls and records of the Windows socket
// interface's IrDA family: start-up and clean-up, a socket of family 26, the
// device list (IRLMP_ENUMDEVICES), the IAS query (IRLMP_IAS_QUERY), 9-wire
// mode (IRLMP_9WIRE_MODE), connect, a readability wait with a time-out, send,
// receive and close.
//
//   if (plat::irda::Startup(0x0202) != 0) ...;
//   plat::irda::Socket s = plat::irda::OpenSocket(plat::irda::kAfIrda, plat::irda::kSockStream, 0);
//   plat::irda::DeviceList list{};
//   int size = sizeof list;
//   plat::irda::GetSockOpt(s, plat::irda::kSolIrlmp, plat::irda::kIrlmpEnumDevices, &list, &size);
//
// Linux has no IrDA any more, so the devices in range are those of the
// process's simulated provider (SimulatedIrda.h). Until a test or a
// demonstration puts that stack in place, the machine has no IrDA layer:
// Startup gives kWsaSysNotReady. An empty stack lists nothing, as on a PC
// whose infrared port sees nothing. Sends and
// receives complete at once (no overlapped completion is ever pending).
//
// Results follow the socket interface: 0 for success, kSocketError (-1) with
// the reason in LastSocketError() (the Windows socket numbers below). A wait
// on readability runs on the platform clock (virtual time in tests).
#include <cstdint>
#include <string>

namespace plat::irda {

using Socket = std::int32_t;
inline constexpr Socket kInvalidSocket = -1;
inline constexpr int kSocketError = -1;

inline constexpr int kAfIrda = 26;
inline constexpr int kSockStream = 1;
inline constexpr int kSolIrlmp = 255;
inline constexpr int kIrlmpEnumDevices = 16;
inline constexpr int kIrlmpIasQuery = 18;
inline constexpr int kIrlmp9WireMode = 22;

// IAS attribute types.
inline constexpr std::uint32_t kIasAttribNoAttrib = 0;
inline constexpr std::uint32_t kIasAttribInt = 1;
inline constexpr std::uint32_t kIasAttribOctetSeq = 2;
inline constexpr std::uint32_t kIasAttribStr = 3;

// The socket interface's error numbers used here.
inline constexpr int kWsaEInval = 10022;
inline constexpr int kWsaENotSock = 10038;
inline constexpr int kWsaEAfNoSupport = 10047;
inline constexpr int kWsaENetDown = 10050;
inline constexpr int kWsaEConnReset = 10054;
inline constexpr int kWsaENotConn = 10057;
inline constexpr int kWsaETimedOut = 10060;
inline constexpr int kWsaEConnRefused = 10061;
inline constexpr int kWsaEHostUnreach = 10065;
inline constexpr int kWsaSysNotReady = 10091;
inline constexpr int kWsaVerNotSupported = 10092;
inline constexpr int kWsaNotInitialised = 10093;
inline constexpr int kWsaIrasNoAttrib = 10066;  // WSAENOTEMPTY, what IrDA gives for an unknown IAS entry

#pragma pack(push, 1)
// One device in range: 29 bytes.
struct DeviceInfo {
  std::uint8_t deviceId[4];
  char deviceName[22];
  std::uint8_t hints1;
  std::uint8_t hints2;
  std::uint8_t charSet;
};
#pragma pack(pop)
static_assert(sizeof(DeviceInfo) == 29);

inline constexpr std::uint32_t kMaxListedDevices = 16;
// The device list: a count, then the records (471 bytes for 16).
struct DeviceList {
  std::uint32_t numDevice;
  DeviceInfo device[kMaxListedDevices];
};
inline constexpr int kDeviceListSize = 4 + 29 * kMaxListedDevices;

// The socket address: family, device identifier, service name.
struct SockAddrIrda {
  std::uint16_t addressFamily;
  std::uint8_t deviceId[4];
  char serviceName[25];
};

// An IAS query: the device, class and attribute asked for, and the answer.
struct IasQuery {
  std::uint8_t deviceId[4];
  char className[64];
  char attribName[256];
  std::uint32_t attribType;
  union {
    std::int32_t intValue;
    struct {
      std::uint32_t len;
      std::uint8_t octetSeq[1024];
    } octets;
    struct {
      std::uint32_t len;
      std::uint32_t charSet;
      std::uint8_t text[256];
    } text;
  } attribute;
};

// version: the version asked for (0x0202); 0, kWsaVerNotSupported, or
// kWsaSysNotReady when the machine has no IrDA layer.
[[nodiscard]] int Startup(std::uint16_t version);
// 0, or kSocketError when Startup was not called as often.
int Cleanup();
[[nodiscard]] Socket OpenSocket(int family, int type, int protocol);
int CloseSocket(Socket s);
// Level kSolIrlmp: kIrlmpEnumDevices into a DeviceList (at most as many
// records as *length holds), kIrlmpIasQuery on an IasQuery.
int GetSockOpt(Socket s, int level, int option, void* value, int* length);
// Level kSolIrlmp, kIrlmp9WireMode: a 32-bit 0 or 1, before Connect.
int SetSockOpt(Socket s, int level, int option, const void* value, int length);
int Connect(Socket s, const SockAddrIrda& address);
// 1 when bytes can be received (or the link is gone: a receive then tells
// why), 0 when the time-out passed, kSocketError on a bad socket.
int WaitReadable(Socket s, std::uint32_t timeoutMs);
// All bytes, or kSocketError.
int Send(Socket s, const void* bytes, std::uint32_t length, std::uint32_t* sent);
// What is there now (at most length; 0 bytes when nothing is).
int Receive(Socket s, void* buffer, std::uint32_t length, std::uint32_t* received);
[[nodiscard]] int LastSocketError() noexcept;
// The system's text for a socket error number ("" when unknown).
[[nodiscard]] std::string SocketErrorText(int error);

}  // namespace plat::irda
