/*
 * Runs one end of a PPP link, dialling or network side, as a state machine driven from outside:
 * Start opens it, Receive brings line bytes, Tick brings the time, and output_ takes the encoded
 * frames. LCP is agreed first, then authentication if required, then IPCP, after which IP packets
 * pass through SendIp and ip_. LCP and IPCP share the same negotiation code, each with its own
 * Automaton, while PAP and CHAP share one set of timer, counter and id. Entry points that take a
 * time store it in now_, from which deadlines are set. Finish is the single way into the Ended
 * phase.
 */
#include "platform/ras/PppEndpoint.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>
#include <utility>

#include "platform/ras/Md5.h"
#include "platform/ras/MsChapV2.h"
#include "platform/text/Conversion.h"

namespace plat::ras::ppp {
namespace {

// Control packet codes (LCP has them all, IPCP the first seven).
enum : std::uint8_t {
  kConfigureRequest = 1,
  kConfigureAck = 2,
  kConfigureNak = 3,
  kConfigureReject = 4,
  kTerminateRequest = 5,
  kTerminateAck = 6,
  kCodeReject = 7,
  kProtocolReject = 8,
  kEchoRequest = 9,
  kEchoReply = 10,
  kDiscardRequest = 11,
};

// LCP options.
enum : std::uint8_t { kLcpMru = 1, kLcpAccm = 2, kLcpAuth = 3, kLcpMagic = 5, kLcpPfc = 7, kLcpAcfc = 8 };
// IPCP options.
enum : std::uint8_t { kIpcpAddresses = 1, kIpcpCompression = 2, kIpcpAddress = 3, kIpcpDns1 = 129, kIpcpDns2 = 131 };

std::string Be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>(v & 0xFF)};
}

// Reads at most four bytes; shorter input gives the value of what is there, and empty input gives
// 0. Callers that need a full number check the size first.
std::uint32_t ReadBe32(std::string_view d) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4 && i < d.size(); ++i) v = v << 8 | static_cast<unsigned char>(d[i]);
  return v;
}

// Fewer than two bytes read as 0.
std::uint16_t ReadBe16(std::string_view d) {
  return d.size() < 2 ? 0 : static_cast<std::uint16_t>(static_cast<unsigned char>(d[0]) << 8 | static_cast<unsigned char>(d[1]));
}

// Three refusals are answered with a Nak; the fourth ends the link (see AnswerRequest).
constexpr int kMaxAuthRefusals = 3;

// The value of an LCP authentication option: two bytes for PAP, three for CHAP, whose last byte
// names the hash algorithm. The algorithm argument is ignored for other protocols.
std::string AuthOption(std::uint16_t protocol, std::uint8_t algorithm = 0) {
  std::string data = Be16(protocol);
  if (protocol == 0xC223) data.push_back(static_cast<char>(algorithm));
  return data;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    text.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
    text.push_back(kDigits[static_cast<unsigned char>(c) & 0xF]);
  }
  return text;
}

// Fits the bytes into 16: longer input is cut and shorter input is padded with zeros. The callers
// here pass 16 bytes.
mschap::Challenge16 Challenge(std::string_view bytes) {
  mschap::Challenge16 c{};
  for (std::size_t i = 0; i < c.size() && i < bytes.size(); ++i) c[i] = static_cast<std::uint8_t>(bytes[i]);
  return c;
}

// The password as MS-CHAP hashes it: its UTF-16 form.
std::u16string WidePassword(std::string_view password) { return plat::AnsiToWide(password); }

void WipeWide(std::u16string& text) { std::fill(text.begin(), text.end(), u'\0'); }

// Zero is drawn again because a configured magic of 0 means that one is to be made up, and a
// looped line is detected by comparing this number.
std::uint32_t MakeMagic() {
  std::random_device device;
  std::uint32_t v = 0;
  while (v == 0) v = device() ^ static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return v;
}

}  // namespace

PppEndpoint::PppEndpoint(PppConfig config, Output output, IpSink ip)
    : config_(std::move(config)), output_(std::move(output)), ip_(std::move(ip)) {
  // A number given in the configuration is used as it is, so a run can be repeated with known
  // values.
  magic_ = config_.magic != 0 ? config_.magic : MakeMagic();
  ourMru_ = config_.mru;
  if (config_.network) {
    local_ = config_.localAddress;
    peer_ = config_.peerAddress;
  } else {
    // May be 0, which asks the network for an address: its Nak then supplies one through TakeNak.
    local_ = config_.localAddress;
    if (config_.staticNameServers) {
      dns1_ = config_.primaryDns;
      dns2_ = config_.secondaryDns;
    }
  }
}

PppEndpoint::~PppEndpoint() {
  std::fill(config_.password.begin(), config_.password.end(), '\0');
}

void PppEndpoint::Frame(std::uint16_t protocol, std::string_view information) {
  // Until LCP is open every control character is escaped.
  output_(EncodeFrame(protocol, information, lcp_.opened ? sendAccm_ : kDefaultAccm));
}

// Builds a control packet: code, id, a big-endian length and the data. The length counts the four
// header bytes too, so 6 bytes of data give 10.
void PppEndpoint::Packet(std::uint16_t protocol, std::uint8_t code, std::uint8_t id, std::string_view data) {
  std::string packet{static_cast<char>(code), static_cast<char>(id)};
  packet += Be16(static_cast<std::uint16_t>(data.size() + 4));
  packet.append(data);
  Frame(protocol, packet);
}

bool PppEndpoint::Rejected(const Automaton& a, std::uint8_t type) const {
  return std::find(a.rejected.begin(), a.rejected.end(), type) != a.rejected.end();
}

// Builds the option list afresh for a request, so values changed by a Nak are picked up and
// options the peer rejected are left out.
std::vector<PppEndpoint::Option> PppEndpoint::OwnOptions(const Automaton& a) const {
  std::vector<Option> options;
  auto add = [&](std::uint8_t type, std::string data) {
    if (!Rejected(a, type)) options.push_back({type, std::move(data)});
  };
  if (a.protocol == kProtocolLcp) {
    // 1500 is what a peer assumes when the option is absent, so it is not sent.
    if (ourMru_ != 1500) add(kLcpMru, Be16(ourMru_));
    add(kLcpAccm, Be32(ourAccm_));
    // Authentication bypasses the rejected list, as does the IPCP address below: the link cannot
    // go on without them, and a reject of either ends it in OnControl.
    if (config_.network && NetworkChapAlgorithm() != 0) options.push_back({kLcpAuth, AuthOption(kProtocolChap, NetworkChapAlgorithm())});
    else if (config_.network && config_.requirePap) options.push_back({kLcpAuth, Be16(kProtocolPap)});
    add(kLcpMagic, Be32(magic_));
  } else {
    options.push_back({kIpcpAddress, Be32(local_)});
    if (!config_.network && !config_.staticNameServers) {
      add(kIpcpDns1, Be32(dns1_));
      add(kIpcpDns2, Be32(dns2_));
    }
  }
  return options;
}

// Sends a Configure-Request and arms its retransmission. Callers that begin a negotiation anew set
// a.sends to 0 first, as the count is checked against maxConfigure.
void PppEndpoint::SendRequest(Automaton& a) {
  std::string data;
  for (const Option& o : OwnOptions(a)) {
    data.push_back(static_cast<char>(o.type));
    data.push_back(static_cast<char>(o.data.size() + 2));
    data += o.data;
  }
  a.requestSent = true;
  // A new id for a resend too, so that an answer to an earlier request, perhaps with other values,
  // no longer matches and is ignored.
  ++a.id;
  ++a.sends;
  a.deadline = now_ + config_.restartMs;
  Packet(a.protocol, kConfigureRequest, a.id, data);
}

// Works once, from the Dead phase; a later call does no more than update the time.
void PppEndpoint::Start(std::uint64_t nowMs) {
  now_ = nowMs;
  if (phase_ != PppPhase::Dead) return;
  phase_ = PppPhase::Establish;
  SendRequest(lcp_);
}

// Takes a layer back to unagreed. The id, the rejected options and the deadline are kept: ids go
// on counting so that late answers do not match, and a caller that wants the timer stopped clears
// it itself.
void PppEndpoint::Reset(Automaton& a) {
  a.ackReceived = false;
  a.ackSent = false;
  a.opened = false;
}

// Ends the link at once without sending anything; callers that owe the peer a packet send it
// first. The first call decides the reason, and later ones return at the top.
void PppEndpoint::Finish(PppEnd end) {
  if (phase_ == PppPhase::Ended) return;
  // A network that went away after this end refused its authentication
  // ended over that refusal.
  if (!config_.network && authNaks_ > 0 && !lcp_.opened && (end == PppEnd::LcpTimeout || end == PppEnd::PeerTerminated)) {
    end = PppEnd::AuthFailed;
  }
  phase_ = PppPhase::Ended;
  end_ = end;
  // With all deadlines cleared, NextTimerMs has nothing to report.
  lcp_.deadline.reset();
  ipcp_.deadline.reset();
  papDeadline_.reset();
  terminateDeadline_.reset();
  echoDeadline_.reset();
  lcp_.opened = ipcp_.opened = false;
  std::fill(config_.password.begin(), config_.password.end(), '\0');
}

// Begins an orderly end: a Terminate-Request goes out and the phase stays Terminating until
// OnControl sees the peer's answer or Tick runs out of retries. Before Start there is nobody to
// tell, so the link ends immediately.
void PppEndpoint::Close(std::uint64_t nowMs) {
  now_ = nowMs;
  if (phase_ == PppPhase::Ended || phase_ == PppPhase::Terminating) return;
  if (phase_ == PppPhase::Dead) return Finish(PppEnd::LocalClose);
  phase_ = PppPhase::Terminating;
  end_ = PppEnd::LocalClose;
  // IPCP goes down now, so IP packets stop both ways, while LCP stays open to exchange the
  // termination packets.
  ipcp_.opened = false;
  lcp_.deadline.reset();
  ipcp_.deadline.reset();
  papDeadline_.reset();
  echoDeadline_.reset();
  // Counts the request sent below, so maxTerminate includes it.
  terminateSends_ = 1;
  terminateDeadline_ = now_ + config_.restartMs;
  Packet(kProtocolLcp, kTerminateRequest, ++terminateId_, {});
}

void PppEndpoint::Receive(std::string_view lineBytes, std::uint64_t nowMs) {
  now_ = nowMs;
  // One call may complete several frames, or none. The phase is tested per frame because an
  // earlier one in the same bytes may have ended the link.
  decoder_.Feed(lineBytes, [this](std::uint16_t protocol, std::string_view information) {
    if (phase_ != PppPhase::Ended) OnFrame(protocol, information);
  });
}

// Sorts incoming frames by protocol and by how far the link has come. What arrives too early is
// dropped, and the peer's own retransmission is relied on to bring it again.
void PppEndpoint::OnFrame(std::uint16_t protocol, std::string_view info) {
  if (protocol == kProtocolIp) {
    if (ipcp_.opened && phase_ == PppPhase::Opened && ip_) ip_(info);
    return;
  }
  const bool control =
      protocol == kProtocolLcp || protocol == kProtocolIpcp || protocol == kProtocolPap || protocol == kProtocolChap;
  if (control) {
    if (info.size() < 4) return;
    const std::uint16_t length = ReadBe16(info.substr(2));
    if (length < 4 || length > info.size()) return;  // a bad length: silently dropped
    const auto code = static_cast<std::uint8_t>(info[0]);
    const auto id = static_cast<std::uint8_t>(info[1]);
    // Bytes beyond the stated length are padding and are cut off here, so the handlers see exact
    // data.
    const std::string_view data = info.substr(4, length - 4);
    if (protocol == kProtocolLcp) return OnControl(lcp_, code, id, data);
    if (!lcp_.opened) return;  // nothing but LCP before LCP is open
    if (protocol == kProtocolPap) return OnPap(code, id, data);
    if (protocol == kProtocolChap) return OnChap(code, id, data);
    // IPCP waits for authentication.
    if (phase_ == PppPhase::Network || phase_ == PppPhase::Opened) OnControl(ipcp_, code, id, data);
    return;
  }
  if (lcp_.opened && phase_ != PppPhase::Terminating) {
    // A protocol we do not speak: rejected, its start sent back.
    std::string data = Be16(protocol);
    // Keeps the reject within the peer's receive unit: 4 header bytes and 2 for the protocol come
    // off, so 1500 leaves 1494 bytes of the packet. The floor of 64 keeps the subtraction well
    // above zero.
    data.append(info.substr(0, std::max<std::size_t>(peerMru_, 64) - 6));
    Packet(kProtocolLcp, kProtocolReject, ++lcp_.id, data);
  }
}

// Judges a peer's Configure-Request and sends one answer. Options go into rejects (not acceptable
// at all) or naks (acceptable with another value); rejects are sent first, and naks wait for the
// peer's next request. An Ack needs both lists empty.
void PppEndpoint::AnswerRequest(Automaton& a, std::uint8_t id, const std::vector<Option>& options) {
  std::vector<Option> naks, rejects;
  const bool lcp = a.protocol == kProtocolLcp;
  // What the peer asks for takes effect once the request is acknowledged.
  std::uint16_t mru = 1500;
  // Defaults for options the request leaves out. They matter on a renegotiation, where an earlier
  // agreed value must not survive a request that no longer contains it.
  std::uint32_t accm = 0xFFFFFFFF;
  bool pap = false;
  bool chap = false;
  std::uint8_t algorithm = 0;
  bool authRefused = false;
  std::uint32_t peerAddress = peer_;
  for (const Option& o : options) {
    const std::size_t n = o.data.size();
    if (lcp) {
      switch (o.type) {
        case kLcpMru:
          if (n != 2) rejects.push_back(o);
          else if (ReadBe16(o.data) < 128) naks.push_back({kLcpMru, Be16(1500)});
          else mru = ReadBe16(o.data);
          break;
        case kLcpAccm:
          if (n != 4) rejects.push_back(o);
          else accm = ReadBe32(o.data);
          break;
        case kLcpAuth: {
          if (n < 2 || config_.network) {
            rejects.push_back(o);  // the network's end does not prove itself
            break;
          }
          const std::uint16_t protocol = ReadBe16(o.data);
          const std::uint8_t asked = n == 3 ? static_cast<std::uint8_t>(o.data[2]) : 0;
          // PAP carries no algorithm byte and CHAP exactly one, so the sizes are part of the
          // match. A network asking for PAP when only MS-CHAP v2 is allowed gets a Nak proposing
          // MS-CHAP v2.
          if (protocol == kProtocolPap && n == 2 && config_.allowPap) {
            pap = true;
          } else if (protocol == kProtocolChap && n == 3 &&
                     ((asked == kChapMd5 && config_.allowChapMd5) || (asked == kChapMsV2 && config_.allowMsChapV2))) {
            chap = true;
            algorithm = asked;
          } else if (const std::string preferred = PreferredAuth(); preferred.empty()) {
            rejects.push_back(o);  // nothing this end may answer with
          } else {
            authRefused = true;
            naks.push_back({kLcpAuth, preferred});
          }
          break;
        }
        case kLcpMagic:
          if (n != 4) rejects.push_back(o);
          else if (ReadBe32(o.data) == magic_) {
            // Our own number came back: maybe a looped line. A new one for us too.
            magic_ = MakeMagic();
            naks.push_back({kLcpMagic, Be32(MakeMagic())});
          }
          break;
        case kLcpPfc:
        // Accepted when well formed, but nothing is stored.
        case kLcpAcfc:
          if (n != 0) rejects.push_back(o);
          break;
        default: rejects.push_back(o);
      }
    } else {
      switch (o.type) {
        case kIpcpAddress: {
          if (n != 4) {
            rejects.push_back(o);
            break;
          }
          const std::uint32_t asked = ReadBe32(o.data);
          if (config_.network) {
            if (asked != config_.peerAddress) naks.push_back({kIpcpAddress, Be32(config_.peerAddress)});
          } else if (asked == 0) {
            // The network has no address of its own to give: any will do
            // for a point-to-point link; one is made from ours later.
          } else {
            peerAddress = asked;
          }
          break;
        }
        case kIpcpDns1:
        case kIpcpDns2: {
          // Name servers are given out by the network's end alone, and just those configured; a
          // reject tells the peer to stop asking.
          const std::uint32_t dns = o.type == kIpcpDns1 ? config_.primaryDns : config_.secondaryDns;
          if (n != 4 || !config_.network || dns == 0) rejects.push_back(o);
          else if (ReadBe32(o.data) != dns) naks.push_back({o.type, Be32(dns)});
          break;
        }
        default: rejects.push_back(o);  // header compression, the old address pair, the rest
      }
    }
  }
  // The length byte of an option counts the type and itself, hence the + 2.
  auto encode = [](const std::vector<Option>& list) {
    std::string data;
    for (const Option& o : list) {
      data.push_back(static_cast<char>(o.type));
      data.push_back(static_cast<char>(o.data.size() + 2));
      data += o.data;
    }
    return data;
  };
  if (!rejects.empty()) {
    Packet(a.protocol, kConfigureReject, id, encode(rejects));
    a.ackSent = false;
    return;
  }
  if (!naks.empty()) {
    // A network that keeps asking for what this end may not answer with
    // will not take another: the link ends before any secret is sent.
    if (authRefused && ++authNaks_ > kMaxAuthRefusals) return Finish(PppEnd::AuthFailed);
    Packet(a.protocol, kConfigureNak, id, encode(naks));
    a.ackSent = false;
    return;
  }
  // An Ack must repeat the request's options unchanged and in order, so it encodes the received
  // list.
  Packet(a.protocol, kConfigureAck, id, encode(options));
  a.ackSent = true;
  if (lcp) {
    // Committed only with the Ack, so values from a refused request leave no trace here. The
    // character map is not used for sending until CheckOpened copies it to sendAccm_.
    peerMru_ = mru;
    peerAccm_ = accm;
    peerWantsPap_ = pap;
    peerWantsChap_ = chap;
    chapAlgorithm_ = algorithm;
  } else {
    peer_ = peerAddress;
  }
  CheckOpened(a);
}

// Adopts the values the peer proposed; the caller then sends a new request built from them. It may
// finish the link, so the caller must check the phase afterwards.
void PppEndpoint::TakeNak(Automaton& a, const std::vector<Option>& options) {
  for (const Option& o : options) {
    if (a.protocol == kProtocolLcp) {
      if (o.type == kLcpMagic) magic_ = MakeMagic();
      else if (o.type == kLcpAccm && o.data.size() == 4) ourAccm_ |= ReadBe32(o.data);
      else if (o.type == kLcpMru && o.data.size() == 2) ourMru_ = std::clamp<std::uint16_t>(ReadBe16(o.data), 128, 1500);
      else if (o.type == kLcpAuth) {
        // The peer will not authenticate as required: told so, then the end.
        if (config_.network) Packet(kProtocolLcp, kTerminateRequest, ++terminateId_, {});
        return Finish(PppEnd::AuthFailed);
      }
    } else if (o.data.size() == 4) {
      const std::uint32_t value = ReadBe32(o.data);
      // The network's end ignores a proposed address for itself and asks for the same one again,
      // until maxConfigure ends the attempt.
      if (o.type == kIpcpAddress && !config_.network) {
        // A static address is the entry's; the network's other one is not taken.
        if (config_.localAddress != 0 && value != config_.localAddress) return Finish(PppEnd::IpcpFailed);
        local_ = value;
      }
      else if (o.type == kIpcpDns1) dns1_ = value;
      else if (o.type == kIpcpDns2) dns2_ = value;
    }
  }
}

// Opens a layer once both directions are agreed. It is called after sending an Ack and after
// receiving one, since either may come last.
void PppEndpoint::CheckOpened(Automaton& a) {
  if (a.opened || !a.ackReceived || !a.ackSent) return;
  a.opened = true;
  a.deadline.reset();
  a.sends = 0;
  if (a.protocol == kProtocolLcp) {
    sendAccm_ = peerAccm_;
    // An end that asks for proof waits here for the peer; with CHAP it speaks first by sending the
    // challenge, with PAP the peer sends its name and password unprompted.
    if (config_.network && NetworkAuthenticates() && !papDone_) {
      phase_ = PppPhase::Authenticate;
      papSends_ = 0;
      if (NetworkChapAlgorithm() != 0) SendChapChallenge();
    } else if (!config_.network && peerWantsChap_ && !papDone_) {
      phase_ = PppPhase::Authenticate;  // the network sends its challenge
    } else if (!config_.network && peerWantsPap_ && !papDone_) {
      phase_ = PppPhase::Authenticate;
      papSends_ = 0;
      SendPapRequest();
    } else {
      StartNetwork();
    }
    return;
  }
  // An address of 0 was agreed although the network never supplied one, so there is nothing to
  // give the interface.
  if (!config_.network && local_ == 0) return Finish(PppEnd::IpcpFailed);
  // A network that gave no address of its own: the link's far end gets one
  // next to ours, as every point-to-point interface needs one.
  if (peer_ == 0) peer_ = local_ ^ 1;
  phase_ = PppPhase::Opened;
  echoesUnanswered_ = 0;
  if (config_.echoIntervalMs != 0) echoDeadline_ = now_ + config_.echoIntervalMs;
}

// Counts the request as unanswered before it goes out; a reply handled in OnControl sets the count
// back to 0.
void PppEndpoint::SendEchoRequest() {
  ++echoesUnanswered_;
  echoDeadline_ = now_ + config_.echoIntervalMs;
  Packet(kProtocolLcp, kEchoRequest, ++echoId_, Be32(magic_));
}

// Enters IPCP from a clean state. The phase is set before the request goes out because OnFrame
// drops IPCP packets in earlier phases.
void PppEndpoint::StartNetwork() {
  phase_ = PppPhase::Network;
  Reset(ipcp_);
  ipcp_.sends = 0;
  SendRequest(ipcp_);
}

void PppEndpoint::SendPapRequest() {
  std::string data;
  // Each length travels in one byte, so name and password are cut at 255 bytes.
  const std::string_view user = std::string_view(config_.user).substr(0, 255);
  const std::string_view password = std::string_view(config_.password).substr(0, 255);
  data.push_back(static_cast<char>(user.size()));
  data.append(user);
  data.push_back(static_cast<char>(password.size()));
  data.append(password);
  ++papSends_;
  papDeadline_ = now_ + config_.restartMs;
  // PAP's Authenticate-Request has the same code, 1, as a Configure-Request. The new id makes
  // OnPap ignore answers to earlier tries.
  Packet(kProtocolPap, kConfigureRequest, ++papId_, data);
  std::fill(data.begin(), data.end(), '\0');
}

// Takes the verdict on the network's end, after the handler has sent it to the peer. A peer whose
// answer got lost may authenticate again: it is answered, but papDone_ keeps IPCP from being
// restarted.
void PppEndpoint::Authenticated(bool good, std::string_view user) {
  if (!good) return Finish(PppEnd::AuthFailed);
  papUser_ = std::string(user);
  if (!papDone_) {
    papDone_ = true;
    StartNetwork();
  }
}

// The network's end judges a request here; the dialling end reads the verdict, where code 2
// accepts and 3 refuses.
void PppEndpoint::OnPap(std::uint8_t code, std::uint8_t id, std::string_view data) {
  if (config_.network) {
    if (code != 1 || !config_.requirePap || NetworkChapAlgorithm() != 0) return;
    // Authenticate-Request: peer-id length, peer-id, password length, password.
    if (data.empty()) return;
    const std::size_t userLength = static_cast<unsigned char>(data[0]);
    // Lengths are checked before the bytes they cover are read. For "bob" and "pw" the data is 7
    // bytes: 5 are needed to reach the password's length, then 2 + 3 + 2 = 7 in all.
    if (data.size() < 1 + userLength + 1) return;
    const std::string_view user = data.substr(1, userLength);
    const std::size_t passwordLength = static_cast<unsigned char>(data[1 + userLength]);
    if (data.size() < 2 + userLength + passwordLength) return;
    const std::string_view password = data.substr(2 + userLength, passwordLength);
    // With neither a name nor a password configured, whatever the peer sends is accepted.
    const bool any = config_.user.empty() && config_.password.empty();
    const bool good = any || (user == config_.user && password == config_.password);
    const std::string message = good ? "Welcome" : "Access denied";
    // The verdict goes out before Authenticated, which may send the first IPCP request or end the
    // link.
    Packet(kProtocolPap, good ? 2 : 3, id, std::string(1, static_cast<char>(message.size())) + message);
    return Authenticated(good, user);
  }
  if (phase_ != PppPhase::Authenticate || id != papId_) return;
  if (code == 2) {
    papDone_ = true;
    papDeadline_.reset();
    std::fill(config_.password.begin(), config_.password.end(), '\0');
    StartNetwork();
  } else if (code == 3) {
    Finish(PppEnd::AuthFailed);
  }
}

// Sends a challenge and remembers it for checking the response. Tick calls this again on a
// timeout, and the new challenge and id replace the old, so a response to the earlier one is
// dropped by OnChap.
void PppEndpoint::SendChapChallenge() {
  chapChallenge_.clear();
  // A configured challenge of another length than 16 is ignored in favour of a random one made of
  // four 32-bit numbers.
  if (config_.chapChallenge.size() == 16) {
    chapChallenge_ = config_.chapChallenge;
  } else {
    const std::uint32_t a = MakeMagic(), b = MakeMagic(), c = MakeMagic(), d = MakeMagic();
    for (const std::uint32_t v : {a, b, c, d}) chapChallenge_ += Be32(v);
  }
  const std::string name = "network";
  ++papSends_;
  papDeadline_ = now_ + config_.restartMs;
  Packet(kProtocolChap, 1, ++papId_, std::string(1, static_cast<char>(chapChallenge_.size())) + chapChallenge_ + name);
}

// What to propose in a Nak: MS-CHAP v2, then CHAP with MD5, then PAP. An empty result means
// nothing is allowed, and the caller rejects the option instead.
std::string PppEndpoint::PreferredAuth() const {
  if (config_.allowMsChapV2) return AuthOption(kProtocolChap, kChapMsV2);
  if (config_.allowChapMd5) return AuthOption(kProtocolChap, kChapMd5);
  if (config_.allowPap) return AuthOption(kProtocolPap);
  return {};
}

// Recomputes the response from the configured password and compares. OnChap has already checked
// that the value is 49 bytes long, which keeps the fixed offsets here in range.
void PppEndpoint::CheckMsChapResponse(std::uint8_t id, std::string_view value, std::string_view user) {
  // Peer challenge (16), 8 reserved bytes, the NT response (24), flags.
  const mschap::Challenge16 peer = Challenge(value.substr(0, 16));
  const mschap::Challenge16 ours = Challenge(chapChallenge_);
  std::u16string password = WidePassword(config_.password);
  const mschap::NtResponse24 expected = mschap::GenerateNtResponse(ours, peer, user, password);
  const std::string_view got = value.substr(24, 24);
  const bool any = config_.user.empty() && config_.password.empty();
  const bool good =
      any || (user == config_.user && got == std::string_view(reinterpret_cast<const char*>(expected.data()), 24));
  if (good) {
    mschap::NtResponse24 response{};
    // The proof covers the response as received, not the expected one: the two can differ when no
    // name and password are configured.
    for (std::size_t i = 0; i < response.size(); ++i) response[i] = static_cast<std::uint8_t>(got[i]);
    const std::string proof = mschap::GenerateAuthenticatorResponse(password, response, peer, ours, user);
    Packet(kProtocolChap, 3, id, proof + " M=Welcome");
  } else {
    Packet(kProtocolChap, 4, id, "E=691 R=0 C=" + Hex(chapChallenge_) + " V=3 M=Access denied");
  }
  WipeWide(password);
  // Stops the challenge from being resent, whichever way the check went.
  papDeadline_.reset();
  Authenticated(good, user);
}

// Answers a network's challenge with the algorithm agreed in LCP, as value size, value and user
// name. For MS-CHAP v2 it also works out the proof the network must return and keeps it in
// msChapProof_ for OnChap.
void PppEndpoint::AnswerChallenge(std::uint8_t id, std::string_view challenge) {
  std::string response;
  if (chapAlgorithm_ == kChapMsV2) {
    if (challenge.size() != 16) return;  // not a challenge of that protocol
    std::string peerChallenge = config_.peerChallenge;
    if (peerChallenge.size() != 16) {
      peerChallenge.clear();
      for (int i = 0; i < 4; ++i) peerChallenge += Be32(MakeMagic());
    }
    const mschap::Challenge16 peer = Challenge(peerChallenge);
    const mschap::Challenge16 network = Challenge(challenge);
    std::u16string password = WidePassword(config_.password);
    const mschap::NtResponse24 nt = mschap::GenerateNtResponse(network, peer, config_.user, password);
    msChapProof_ = mschap::GenerateAuthenticatorResponse(password, nt, peer, network, config_.user);
    WipeWide(password);
    // The value size: 16 bytes of our challenge, 8 reserved, 24 of the response and one of flags
    // make 49.
    response.push_back(static_cast<char>(49));
    response += peerChallenge;
    response.append(8, '\0');
    response.append(reinterpret_cast<const char*>(nt.data()), nt.size());
    response.push_back('\0');
  } else {
    // The digest is taken over id, secret and challenge in that order; the network's end builds
    // the same string in OnChap.
    std::string secret = std::string(1, static_cast<char>(id)) + config_.password;
    secret.append(challenge);
    const auto digest = Md5(secret);
    std::fill(secret.begin(), secret.end(), '\0');
    response.push_back(static_cast<char>(digest.size()));
    response.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  response += config_.user;
  Packet(kProtocolChap, 2, id, response);
}

// The network's end takes responses (code 2); the dialling end takes challenges (1), successes (3)
// and failures (4).
void PppEndpoint::OnChap(std::uint8_t code, std::uint8_t id, std::string_view data) {
  if (config_.network) {
    // Response: value size, value, name.
    if (code != 2 || NetworkChapAlgorithm() == 0 || id != papId_ || data.empty()) return;
    const std::size_t size = static_cast<unsigned char>(data[0]);
    const std::size_t wanted = config_.requireMsChapV2 ? 49 : 16;
    // The size must be exactly that of the required algorithm: 49 bytes for MS-CHAP v2, 16 for
    // MD5.
    if (size != wanted || data.size() < 1 + size) return;
    const std::string_view value = data.substr(1, size);
    // The name has no length byte of its own: it runs to the end of the packet.
    const std::string_view user = data.substr(1 + size);
    if (config_.requireMsChapV2) return CheckMsChapResponse(id, value, user);
    // MD5 of id, secret, challenge.
    const auto expected = Md5(std::string(1, static_cast<char>(id)) + config_.password + chapChallenge_);
    const bool any = config_.user.empty() && config_.password.empty();
    const bool good = any || (user == config_.user && value == std::string_view(reinterpret_cast<const char*>(expected.data()), 16));
    Packet(kProtocolChap, good ? 3 : 4, id, good ? "Welcome" : "Access denied");
    papDeadline_.reset();
    return Authenticated(good, user);
  }
  // CHAP is ignored unless this end acknowledged it in LCP.
  if (!peerWantsChap_) return;
  if (code == 1) {
    // Challenge: value size, value, name. Answered at any time (the network
    // may challenge again while the link is open).
    if (data.empty()) return;
    const std::size_t size = static_cast<unsigned char>(data[0]);
    if (size == 0 || data.size() < 1 + size) return;
    AnswerChallenge(id, data.substr(1, size));
  } else if (code == 3 && phase_ == PppPhase::Authenticate) {
    // A success is handled only while authenticating, so one that follows a later challenge on an
    // open link does not restart IPCP.
    if (chapAlgorithm_ == kChapMsV2) {
      // The network proves it knew the password; a success without that
      // proof is a network pretending.
      const std::string message(data);
      const std::size_t at = message.find("S=");
      // Takes "S=" and its 40 digits and drops text such as " M=Welcome" after them. Raising the
      // case lets lower-case digits match the upper-case proof kept by AnswerChallenge.
      std::string proof = at == std::string::npos ? std::string() : message.substr(at, 42);
      std::transform(proof.begin(), proof.end(), proof.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      if (msChapProof_.empty() || proof != msChapProof_) return Finish(PppEnd::AuthFailed);
    }
    papDone_ = true;
    StartNetwork();
  } else if (code == 4) {
    Finish(PppEnd::AuthFailed);
  }
}

// Handles control packets of both LCP and IPCP; a tells which. Options are parsed in full before
// anything changes, so a malformed list leaves the state as it was.
void PppEndpoint::OnControl(Automaton& a, std::uint8_t code, std::uint8_t id, std::string_view data) {
  std::vector<Option> options;
  const bool configure = code >= kConfigureRequest && code <= kConfigureReject;
  if (configure) {
    for (std::size_t at = 0; at < data.size();) {
      if (data.size() - at < 2) return;
      // The length covers the type and itself, so 2 is the least; a 0 would keep the loop on the
      // same spot. The bytes 01 04 05 DC are option 1 with the value 1500, and the next option
      // starts 4 bytes on.
      const auto length = static_cast<unsigned char>(data[at + 1]);
      if (length < 2 || at + length > data.size()) return;  // a malformed list: silently dropped
      options.push_back({static_cast<std::uint8_t>(data[at]), std::string(data.substr(at + 2, length - 2))});
      at += length;
    }
  }
  const bool lcp = a.protocol == kProtocolLcp;
  // While closing, only the peer's Ack of the latest request, or its own wish to end, counts.
  if (phase_ == PppPhase::Terminating) {
    if (lcp && code == kTerminateAck && id == terminateId_) return Finish(PppEnd::LocalClose);
    if (lcp && code == kTerminateRequest) {
      Packet(kProtocolLcp, kTerminateAck, id, {});
      return Finish(PppEnd::LocalClose);
    }
    return;  // everything else waits for the end
  }
  switch (code) {
    case kConfigureRequest:
      if (a.opened) {
        // The peer starts over: the layer goes down and is agreed again.
        Reset(a);
        if (lcp) {
          // IPCP rests on LCP, so it falls too, authentication is due again, and frames go back to
          // full escaping until LCP reopens.
          Reset(ipcp_);
          ipcp_.deadline.reset();
          papDone_ = false;
          papDeadline_.reset();
          phase_ = PppPhase::Establish;
          sendAccm_ = kDefaultAccm;
          echoDeadline_.reset();
        } else {
          phase_ = PppPhase::Network;
        }
        // A fresh count, as the earlier negotiation succeeded and must not use up tries of this
        // one.
        a.sends = 0;
        SendRequest(a);
      } else if (!a.requestSent) {
        SendRequest(a);
      }
      AnswerRequest(a, id, options);
      return;
    case kConfigureAck:
      // An Ack for an older request may cover values we no longer ask for.
      if (id != a.id || a.opened) return;
      a.ackReceived = true;
      return CheckOpened(a);
    case kConfigureNak:
    case kConfigureReject:
      if (id != a.id || a.opened) return;
      if (code == kConfigureNak) {
        TakeNak(a, options);
        // Without this return an ended link would send another request and arm its timer again.
        if (phase_ == PppPhase::Ended) return;
      } else {
        for (const Option& o : options) {
          // The network's end without a required option cannot go on.
          if (lcp && o.type == kLcpAuth) return Finish(PppEnd::AuthFailed);
          if (!lcp && o.type == kIpcpAddress) return Finish(PppEnd::IpcpFailed);
          // OwnOptions leaves these out of the requests that follow.
          a.rejected.push_back(o.type);
        }
      }
      a.ackReceived = false;
      // Bounds a peer that keeps refusing; its answers come without the timer ever expiring, so
      // the check in Tick would not catch it.
      if (a.sends >= config_.maxConfigure) return Finish(lcp ? PppEnd::LcpTimeout : PppEnd::IpcpFailed);
      return SendRequest(a);
    case kTerminateRequest:
      Packet(a.protocol, kTerminateAck, id, {});
      if (lcp) return Finish(PppEnd::PeerTerminated);
      // The network layer alone closed: nothing to carry, the link ends.
      Close(now_);
      end_ = PppEnd::NetworkClosed;
      return;
    case kTerminateAck:
      return;
    case kCodeReject:
      return;
    case kProtocolReject:
      // Without IPCP the link can carry nothing, so a peer that lacks it ends the attempt. Rejects
      // of other protocols are ignored.
      if (lcp && ReadBe16(data) == kProtocolIpcp) return Finish(PppEnd::IpcpFailed);
      return;
    case kEchoRequest:
      // The reply carries our magic number in place of the peer's first four bytes and repeats the
      // rest. The min keeps substr in range when the request is shorter than that.
      if (lcp && lcp_.opened) Packet(kProtocolLcp, kEchoReply, id, Be32(magic_) + std::string(data.substr(std::min<std::size_t>(4, data.size()))));
      return;
    case kEchoReply:
      // Any reply of the peer (not our own request looped back) shows it is there.
      if (lcp && ReadBe32(data) != magic_) echoesUnanswered_ = 0;
      // Echo replies and discards belong to LCP; in IPCP they fall through and are rejected as
      // unknown codes.
      if (lcp) return;
      [[fallthrough]];
    case kDiscardRequest:
      if (lcp) return;
      [[fallthrough]];
    default: {
      // An unknown code: sent back whole.
      std::string rejected{static_cast<char>(code), static_cast<char>(id)};
      rejected += Be16(static_cast<std::uint16_t>(data.size() + 4));
      rejected.append(data);
      Packet(a.protocol, kCodeReject, ++a.id, rejected);
      return;
    }
  }
}

// Acts on the deadlines that have passed by nowMs: resends what went unanswered, or ends the link
// when the tries are used up. Call it when the time from NextTimerMs is reached.
void PppEndpoint::Tick(std::uint64_t nowMs) {
  now_ = nowMs;
  if (phase_ == PppPhase::Ended) return;
  if (terminateDeadline_ && now_ >= *terminateDeadline_) {
    // With maxTerminate at 2, Close sends the first request, the first expiry the second, and the
    // next expiry ends the link. A reason already recorded in end_ is kept.
    if (terminateSends_ >= config_.maxTerminate) return Finish(end_ == PppEnd::None ? PppEnd::LocalClose : end_);
    ++terminateSends_;
    terminateDeadline_ = now_ + config_.restartMs;
    Packet(kProtocolLcp, kTerminateRequest, ++terminateId_, {});
    return;
  }
  for (Automaton* a : {&lcp_, &ipcp_}) {
    // A layer that is already open has nothing to resend, whatever its deadline says.
    if (!a->deadline || now_ < *a->deadline || a->opened) continue;
    if (a->sends >= config_.maxConfigure) return Finish(a == &lcp_ ? PppEnd::LcpTimeout : PppEnd::IpcpFailed);
    SendRequest(*a);
  }
  if (papDeadline_ && now_ >= *papDeadline_) {
    // papSends_ counts PAP requests or CHAP challenges, whichever this end sends.
    if (papSends_ >= config_.maxConfigure) return Finish(PppEnd::AuthFailed);
    if (config_.network) SendChapChallenge();
    else SendPapRequest();
  }
  if (echoDeadline_ && now_ >= *echoDeadline_ && phase_ == PppPhase::Opened) {
    // With an interval of 10 seconds and echoFailures at 3, a silent peer is asked 10, 20 and 30
    // seconds after opening, and the link ends at 40.
    if (echoesUnanswered_ >= config_.echoFailures) return Finish(PppEnd::EchoTimeout);
    SendEchoRequest();
  }
}

// The earliest pending deadline, or nothing when no timer runs. Opened layers are skipped just as
// Tick skips them; otherwise a caller could wake for a deadline that Tick does not act on.
std::optional<std::uint64_t> PppEndpoint::NextTimerMs() const {
  std::optional<std::uint64_t> next;
  for (const std::optional<std::uint64_t>& d :
       {lcp_.opened ? std::nullopt : lcp_.deadline, ipcp_.opened ? std::nullopt : ipcp_.deadline, papDeadline_,
        terminateDeadline_, echoDeadline_}) {
    if (d && (!next || *d < *next)) next = d;
  }
  return phase_ == PppPhase::Ended ? std::nullopt : next;
}

// Returns false while the link is not open; the packet is then not queued, so the caller decides
// what becomes of it.
bool PppEndpoint::SendIp(std::string_view packet) {
  if (phase_ != PppPhase::Opened || !ipcp_.opened) return false;
  Frame(kProtocolIp, packet);
  return true;
}

}  // namespace plat::ras::ppp
