#pragma once
// The privileged steps of a dial-up link on the machine: its TUN interface
// with the agreed addresses, the default route when the entry uses the
// remote network's gateway (taking the place of the machine's own, which
// comes back when the link ends), and the link's name servers handed to
// the machine's resolver (taken back when the link ends).
//
// These need CAP_NET_ADMIN. The dial-up code does them itself when it has
// that right; a desktop user's process does not, and asks the suite's link
// helper (nuvlinkhelper, installed with that one capability) to do them:
// the helper's command line is LinkHelperArguments(), which it reads back
// with ParseLinkHelperArguments() and refuses whatever is not exactly of
// that form. Nothing names an interface: the helper touches only the one it
// made.
//
// The resolver, in this order of preference:
//   - systemd-resolved, where /etc/resolv.conf is its stub: the link's DNS
//     servers over D-Bus (SetLinkDNS), and with the default route the
//     link is the resolver's default too ("~." and SetLinkDefaultRoute);
//     RevertLink at the end.
//   - Debian's resolvconf, where /etc/resolv.conf is its file: `resolvconf
//     -a <interface>` with the name servers, `-d` at the end.
//   - else /etc/resolv.conf itself: the link's name servers first, the
//     rest of the file after them; at the end the saved file comes back
//     byte for byte, unless someone else has written it meanwhile (theirs
//     is then kept).
// A resolver that cannot be told does not stop the link (addresses still
// work); resolverNote() says why.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ras/TunInterface.h"

namespace plat::ras {

struct LinkRequest {
  std::uint32_t local = 0;  // host order
  std::uint32_t peer = 0;
  std::uint16_t mtu = 1500;
  bool defaultRoute = false;
  std::uint32_t dns1 = 0, dns2 = 0;  // 0: none
  friend bool operator==(const LinkRequest&, const LinkRequest&) = default;
};

// A dotted quad of four decimal numbers 0-255 without leading zeros, signs
// or spaces ("10.64.0.2"); anything else is refused.
[[nodiscard]] bool ParseIpv4(std::string_view text, std::uint32_t* address);
// An address a host may hold or send to: not 0.0.0.0/8, loopback,
// link-local, multicast, reserved or the broadcast address.
[[nodiscard]] bool IsHostAddress(std::uint32_t address);
// Why the request cannot be a link ("" when it can): addresses that are
// not host addresses or equal, an MTU outside 128-16384, a second name
// server without a first.
[[nodiscard]] std::string CheckLinkRequest(const LinkRequest& request);

// "--local A --peer B --mtu N [--default-route] [--dns A [--dns B]]".
[[nodiscard]] std::vector<std::string> LinkHelperArguments(const LinkRequest& request);
// The arguments after the program's name; nothing (and why) for anything
// else: an unknown, repeated or missing option, a value of another form, a
// request CheckLinkRequest refuses.
[[nodiscard]] std::optional<LinkRequest> ParseLinkHelperArguments(const std::vector<std::string_view>& arguments,
                                                                  std::string* why);

class LinkSetup {
 public:
  // The interface (named "nuvppp<n>", owned by `owner`), its routes and
  // name servers; nothing with why (and the errno) when the interface or
  // its default route could not be made (what was done is undone).
  [[nodiscard]] static std::unique_ptr<LinkSetup> Bring(const LinkRequest& request, unsigned owner, std::string* why,
                                                        int* error);
  // Name servers taken back, the link's default route removed and the one
  // it took the place of put back, the interface closed.
  ~LinkSetup();
  LinkSetup(const LinkSetup&) = delete;
  LinkSetup& operator=(const LinkSetup&) = delete;

  [[nodiscard]] TunInterface& tun() noexcept { return *tun_; }
  [[nodiscard]] const std::string& resolverNote() const noexcept { return resolverNote_; }

 private:
  struct SavedRoute {
    std::string device;
    std::uint32_t gateway = 0;  // host order; 0: on the device
    std::uint32_t metric = 0;
  };
  enum class Resolver { None, Resolved, Resolvconf, File };

  LinkSetup() = default;
  bool TakeDefaultRoute(int* error);
  void GiveBackDefaultRoute();
  void TellResolver(const LinkRequest& request);
  void TakeBackResolver();

  std::unique_ptr<TunInterface> tun_;
  bool defaultRoute_ = false;
  std::vector<SavedRoute> saved_;
  Resolver resolver_ = Resolver::None;
  std::string savedResolvConf_, writtenResolvConf_;
  std::string resolverNote_;
};

}  // namespace plat::ras
