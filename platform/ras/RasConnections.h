#pragma once
// Dial-up connections: an asynchronous dial of a phone-book entry, its
// progress as "RasDialEvent" messages to a window, hang-up, status, the
// list of active connections and their statistics.
//
// A dial runs on a thread of its own (the provider's event thread). It
// finds the serial port of the entry's modem - the machine's modem of that
// name (HKLM modem class, FriendlyName or DriverDesc, AttachedTo "COM<n>")
// - opens it exclusively and talks to it as a modem: "AT" and the driver's
// own init commands (its Init subkey), the modem's "UserInit", then "ATD"
// and the number (the dial parameters' number when given, else the
// entry's). Each step must be answered, "OK" for the commands and
// "CONNECT" for the dial; the answers BUSY, NO CARRIER, NO DIALTONE, NO
// ANSWER and ERROR and a silent modem end the dial with their error
// numbers (676, 679, 680, 678, 652, 692). Each state reached is posted as
// the message (wParam: the state, lParam: 0 or the error): 0 open port, 1
// port opened, 2 connect device, 3 and 4 device connected, 5 authenticate,
// 14 authenticated, 8192 connected; an error ends the dial and is posted
// with the state it happened in.
//
// The call's end: on a port with modem lines (DCD on at CONNECT) DCD going
// off; on one without, the modem's own "NO CARRIER" between PPP frames
// (never the same words inside the data); and an open link whose network
// stops answering LCP echo requests (DialTimings). Each ends the link with
// 8193 and 668.
//
// After CONNECT the line speaks PPP (PppEndpoint.h): LCP, then PAP, CHAP
// (MD5) or MS-CHAP v2 with the dial parameters' user name and password when
// the network asks - only a protocol the entry's security options allow
// (with RASEO_Custom the RASEO_Require* protocols it names, else no PAP
// under RASEO_RequireEncryptedPw and MS-CHAP v2 alone under
// RASEO_RequireMsEncryptedPw); a network insisting on another ends the dial
// with 691 and the password never crossed the line. An entry that requires
// data encryption (RASEO_RequireDataEncryption, dwEncryptionType 1 or 2) is
// refused at once with 742: this link has no encryption to agree on (5 when
// authentication starts or is not needed, 14 once done), IPCP for the
// link's addresses; 8192 once IPCP is open. A peer that never agrees ends
// the dial with 718, refused authentication with 691, no address or IP
// refused with 720, the peer's terminate request with 734; the modem's NO
// CARRIER with 668.
//
// The connected link carries IP packets through a point-to-point network
// interface of the machine ("nuvppp<n>", TunInterface.h) with the agreed
// addresses, in the dialling thread's network namespace: what the machine
// routes there goes over the line, what comes over the line the machine
// receives. The link helper makes it (LinkHelperClient.h: the one program
// of the suite with CAP_NET_ADMIN, so that a desktop user can dial); a
// thread that has CAP_NET_ADMIN itself makes it here when there is no
// helper. An entry with RASEO_RemoteDefaultGateway makes the link the
// default route, in the place of the machine's own, which comes back when
// the link ends; the link's name servers (the entry's own, else the
// network's) go to the machine's resolver for as long as it lasts
// (LinkSetup.h). A link that cannot have its interface is not connected:
// the dial ends after authentication with 731 (no helper, and no right to
// do it here) or 733 (the interface could not be made); the cause, and why
// the resolver was not told the name servers, go to the debug output. Only a machine
// whose dial-up settings say so (HKLM "Software\NUV\Platform\Ras",
// "LinkInterface" = 0: modems that are simulated phones with no network
// behind them) connects without one; what arrives is then counted and
// dropped. The statistics count the IP packets and their bytes each way
// (on the interface: what it gave to be sent, what was handed to it), the
// numbers its own counters show. The link lasts until it is hung up (LCP
// terminate, then the line closed), the far end terminates, or the modem
// says NO CARRIER (message 8193 with error 668), and the interface, its
// routes and name servers go with it.
//
// Hang-up stops the dial or the link: DTR is dropped, the modem is told
// "ATH", the port is closed. Until the connection's thread has done that,
// status still reports the connection; after, its handle is invalid (6).
// The dial parameters' password is never kept beyond the dial's own use and
// never traced or written anywhere.
//
// Any thread. Messages go to the notifier through the platform's queues.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages/WindowHandle.h"
#include "platform/ras/RasRecords.h"

namespace plat::ras {

[[nodiscard]] std::uint32_t Dial(const RASDIALPARAMSA& params, WindowHandle notifier, HRASCONN* connection);
[[nodiscard]] std::uint32_t HangUp(HRASCONN connection);
[[nodiscard]] std::uint32_t GetConnectStatus(HRASCONN connection, RASCONNSTATUSA* status);
// `size` in: bytes of `connections` (a multiple of sizeof(RASCONNA), whose
// first dwSize is set); out: the bytes needed. 603 when they do not fit.
[[nodiscard]] std::uint32_t EnumConnections(RASCONNA* connections, std::uint32_t* size, std::uint32_t* count);
[[nodiscard]] std::uint32_t GetConnectionStatistics(HRASCONN connection, RAS_STATS* statistics);

// The message number of "RasDialEvent" (52429 when it cannot be registered).
[[nodiscard]] std::uint32_t DialEventMessage();

// For tests: how long a modem may stay silent before the dial gives up
// (3000 ms), how long the dial waits for CONNECT (60000 ms) and PPP's
// restart timer (3000 ms), on the platform clock; and a link that goes on
// for `ms` after a hang-up. The open link's LCP echo requests (every 30 s;
// 4 unanswered in a row end it) are the machine's to choose: HKLM
// "Software\NUV\Platform\Ras", "LcpEchoInterval" (seconds, 0: none) and
// "LcpEchoFailure" take the place of these two when set.
struct DialTimings {
  std::uint32_t answerMs = 3000;
  std::uint32_t connectMs = 60000;
  std::uint32_t hangUpLingerMs = 0;
  std::uint32_t pppRestartMs = 3000;
  std::uint32_t echoIntervalMs = 30000;
  int echoFailures = 4;
};
void SetDialTimings(const DialTimings& timings);
[[nodiscard]] DialTimings GetDialTimings();

// A connected link's addresses (host order), its name servers (0: none; the
// machine's resolver is not changed) and its interface's name ("" without
// one); nothing when not connected. An entry with RASEO_SpecificIpAddr asks
// for its own address (a network giving another ends the dial with 720);
// one with RASEO_SpecificNameServers uses its own name servers and asks
// the network for none.
struct LinkAddresses {
  std::uint32_t local = 0;
  std::uint32_t peer = 0;
  std::uint32_t primaryDns = 0;
  std::uint32_t secondaryDns = 0;
  std::string interfaceName;
  // Why the machine's resolver did not take the link's name servers ("":
  // it did, or there were none): names then go to the machine's own.
  std::string nameServerNote;
};
[[nodiscard]] std::optional<LinkAddresses> GetLinkAddresses(HRASCONN connection);

}  // namespace plat::ras
