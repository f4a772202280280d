#pragma once
// One end of a PPP link over an asynchronous line: the link control protocol
// (LCP) agrees on the line's options, PAP or CHAP authenticates when the
// network asks for it, the IP control protocol (IPCP) agrees on the addresses, and
// then IP packets cross in frames.
//
// Either end can be played: the dialling end (it asks for an address and
// the name servers, and authenticates when asked) or the network's end (it
// gives those, and may insist on PAP or CHAP). The endpoint is pure code on a clock
// the caller passes in: bytes from the line go to Receive(), the bytes to
// send come out through the output callback, and Tick() runs the restart
// timer (a request unanswered for `restartMs` is sent again, at most
// `maxConfigure` times; a terminate request `maxTerminate` times).
//
// LCP: the async control character map (ours asks for none escaped), the
// magic number (a peer with ours is a looped-back line: it is asked for
// another), the peer's MRU, the authentication protocol (PAP, CHAP with MD5
// of RFC 1994, or MS-CHAP v2 of RFC 2759, whose success message must prove
// the network knew the password; another one is answered with the best the
// configuration allows), protocol and address-field compression (accepted
// for what we receive; we always send the full fields). Other options are
// rejected, as are IPCP's header compression and old address pair.
//
// How it ends (`end()`): the peer's terminate request, our own Close(), a
// peer that never answers, failed authentication, IPCP refused or its
// address missing, the peer rejecting IP altogether, or (with echo
// requests on) an open link whose peer stopped answering them.
//
// Not thread-safe: one thread (or one lock) drives an endpoint.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ras/PppFraming.h"

namespace plat::ras::ppp {

inline constexpr std::uint16_t kProtocolIp = 0x0021;
inline constexpr std::uint16_t kProtocolIpcp = 0x8021;
inline constexpr std::uint16_t kProtocolLcp = 0xC021;
inline constexpr std::uint16_t kProtocolPap = 0xC023;
inline constexpr std::uint16_t kProtocolChap = 0xC223;
inline constexpr std::uint8_t kChapMd5 = 5;
inline constexpr std::uint8_t kChapMsV2 = 0x81;

struct PppConfig {
  bool network = false;          // the network's end: gives the addresses
  bool staticNameServers = false;  // the dialling end: primaryDns/secondaryDns are its own
  // IPv4 addresses in host order. The network's end: its own, the one it
  // gives the peer, the name servers it gives when asked (0: none). The
  // dialling end: a static address of its own to ask for (0: the network
  // chooses; a network that gives another one ends IPCP, IpcpFailed), and
  // static name servers (then none are asked of the network).
  std::uint32_t localAddress = 0;
  std::uint32_t peerAddress = 0;
  std::uint32_t primaryDns = 0;
  std::uint32_t secondaryDns = 0;
  // The network's end: PAP, CHAP with MD5 or MS-CHAP v2 required, and the
  // accepted name and password (both empty: any).
  bool requirePap = false;
  bool requireChap = false;
  bool requireMsChapV2 = false;
  // The dialling end: what PAP or CHAP sends when the network asks.
  std::string user;
  std::string password;
  // The dialling end: the protocols it may answer with (the entry's
  // security options). One the network asks for that is not allowed is
  // refused with the best allowed one, and a network that insists ends the
  // link (AuthFailed) before any secret crossed the line; PAP, which sends
  // the password in clear, only when allowed.
  bool allowPap = true;
  bool allowChapMd5 = true;
  bool allowMsChapV2 = true;
  // Fixed challenges for the known test vectors (empty: random ones): the
  // network's CHAP challenge, the dialling end's MS-CHAP v2 peer challenge
  // (16 bytes each).
  std::string chapChallenge;
  std::string peerChallenge;
  std::uint16_t mru = 1500;
  std::uint32_t restartMs = 3000;
  int maxConfigure = 10;
  int maxTerminate = 2;
  std::uint32_t magic = 0;  // 0: one is made up
  // Once the link is open, an LCP echo request every `echoIntervalMs` (0:
  // none); `echoFailures` requests in a row without a reply end the link
  // (EchoTimeout), as a network that went silent would never say so.
  std::uint32_t echoIntervalMs = 0;
  int echoFailures = 4;
};

enum class PppPhase { Dead, Establish, Authenticate, Network, Opened, Terminating, Ended };

enum class PppEnd {
  None,
  PeerTerminated,   // the peer's LCP terminate request
  LocalClose,       // our Close()
  LcpTimeout,       // the peer never agreed on LCP
  AuthFailed,       // PAP refused or unanswered, or the peer insists on another protocol
  IpcpFailed,       // no address agreed, IPCP unanswered or refused
  NetworkClosed,    // the peer's IPCP terminate request
  EchoTimeout,      // the open link's echo requests went unanswered
};

class PppEndpoint {
 public:
  using Output = std::function<void(std::string bytes)>;
  using IpSink = std::function<void(std::string_view packet)>;

  PppEndpoint(PppConfig config, Output output, IpSink ip);
  ~PppEndpoint();  // wipes the password
  PppEndpoint(const PppEndpoint&) = delete;
  PppEndpoint& operator=(const PppEndpoint&) = delete;

  // Sends the first LCP request.
  void Start(std::uint64_t nowMs);
  void Receive(std::string_view lineBytes, std::uint64_t nowMs);
  void Tick(std::uint64_t nowMs);
  // When Tick() has something to do next (nothing: no timer runs).
  [[nodiscard]] std::optional<std::uint64_t> NextTimerMs() const;
  // Sends an IP packet; false unless IPCP is open (nothing sent).
  bool SendIp(std::string_view packet);
  // Terminates the link (LCP terminate request, then Ended on the peer's
  // answer or after the retries).
  void Close(std::uint64_t nowMs);

  [[nodiscard]] PppPhase phase() const noexcept { return phase_; }
  [[nodiscard]] PppEnd end() const noexcept { return end_; }
  [[nodiscard]] std::uint32_t localAddress() const noexcept { return local_; }
  [[nodiscard]] std::uint32_t peerAddress() const noexcept { return peer_; }
  [[nodiscard]] std::uint32_t primaryDns() const noexcept { return dns1_; }
  [[nodiscard]] std::uint32_t secondaryDns() const noexcept { return dns2_; }
  // The largest packet the peer takes.
  [[nodiscard]] std::uint16_t peerMru() const noexcept { return peerMru_; }
  // The name the dialling end gave to PAP (the network's end).
  [[nodiscard]] const std::string& authenticatedUser() const noexcept { return papUser_; }
  [[nodiscard]] std::uint32_t badFrames() const noexcept { return decoder_.BadFrames(); }

 private:
  struct Option {
    std::uint8_t type;
    std::string data;
  };
  struct Automaton {
    explicit Automaton(std::uint16_t p) : protocol(p) {}
    std::uint16_t protocol;
    bool requestSent = false;
    bool ackReceived = false;
    bool ackSent = false;
    bool opened = false;
    std::uint8_t id = 0;
    int sends = 0;
    std::optional<std::uint64_t> deadline;
    std::vector<std::uint8_t> rejected;  // our options the peer refused
  };

  void Frame(std::uint16_t protocol, std::string_view information);
  void Packet(std::uint16_t protocol, std::uint8_t code, std::uint8_t id, std::string_view data);
  void OnFrame(std::uint16_t protocol, std::string_view information);
  void OnControl(Automaton& a, std::uint8_t code, std::uint8_t id, std::string_view data);
  void OnPap(std::uint8_t code, std::uint8_t id, std::string_view data);
  void OnChap(std::uint8_t code, std::uint8_t id, std::string_view data);
  void SendChapChallenge();
  // The network's end: the peer's credentials checked.
  void Authenticated(bool good, std::string_view user);
  [[nodiscard]] bool NetworkAuthenticates() const noexcept {
    return config_.requirePap || config_.requireChap || config_.requireMsChapV2;
  }
  // The network's challenge algorithm (0: none).
  [[nodiscard]] std::uint8_t NetworkChapAlgorithm() const noexcept {
    return config_.requireMsChapV2 ? kChapMsV2 : config_.requireChap ? kChapMd5 : 0;
  }
  // The dialling end: the option that asks for the best allowed protocol
  // (empty: none allowed).
  [[nodiscard]] std::string PreferredAuth() const;
  void AnswerChallenge(std::uint8_t id, std::string_view challenge);
  void CheckMsChapResponse(std::uint8_t id, std::string_view value, std::string_view user);
  [[nodiscard]] std::vector<Option> OwnOptions(const Automaton& a) const;
  void SendRequest(Automaton& a);
  void AnswerRequest(Automaton& a, std::uint8_t id, const std::vector<Option>& options);
  void TakeNak(Automaton& a, const std::vector<Option>& options);
  void CheckOpened(Automaton& a);
  void Reset(Automaton& a);
  void SendPapRequest();
  void SendEchoRequest();
  void StartNetwork();
  void Finish(PppEnd end);
  [[nodiscard]] bool Rejected(const Automaton& a, std::uint8_t type) const;

  PppConfig config_;
  Output output_;
  IpSink ip_;
  std::uint64_t now_ = 0;
  PppPhase phase_ = PppPhase::Dead;
  PppEnd end_ = PppEnd::None;
  Automaton lcp_{kProtocolLcp};
  Automaton ipcp_{kProtocolIpcp};
  std::uint32_t magic_ = 0;
  std::uint32_t sendAccm_ = 0xFFFFFFFF;
  std::uint32_t peerAccm_ = 0xFFFFFFFF;
  std::uint32_t ourAccm_ = 0;
  std::uint16_t peerMru_ = 1500;
  std::uint16_t ourMru_ = 1500;
  bool peerWantsPap_ = false;
  bool peerWantsChap_ = false;
  std::uint8_t chapAlgorithm_ = 0;  // the dialling end: what the network agreed to challenge with
  int authNaks_ = 0;                // refusals of the network's protocol so far
  std::string msChapProof_;         // the authenticator response the network must send
  std::string chapChallenge_;  // the network's end: the challenge sent
  bool papDone_ = false;
  std::uint8_t papId_ = 0;
  int papSends_ = 0;
  std::optional<std::uint64_t> papDeadline_;
  std::string papUser_;
  std::uint32_t local_ = 0;
  std::uint32_t peer_ = 0;
  std::uint32_t dns1_ = 0;
  std::uint32_t dns2_ = 0;
  std::optional<std::uint64_t> echoDeadline_;
  int echoesUnanswered_ = 0;
  std::uint8_t echoId_ = 0;
  std::uint8_t terminateId_ = 0;
  int terminateSends_ = 0;
  std::optional<std::uint64_t> terminateDeadline_;
  FrameDecoder decoder_;
};

}  // namespace plat::ras::ppp
