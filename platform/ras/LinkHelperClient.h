#pragma once
// The dial-up code's side of the link helper (nuvlinkhelper): the helper
// started with a Unix socket as its standard input, the link's values as
// its arguments; its answer with the interface's descriptor; the socket
// kept open for as long as the link lasts. Closing it (the destructor, or
// this process's end) has the helper take the routes and name servers
// back; the destructor waits for that (at most 5 s, then the helper is
// killed).
//
// Where the helper is: the setting HKLM "Software\NUV\Platform\Ras"
// "LinkHelper" (a full path), else "nuvlinkhelper" beside the running
// program. A program file that others could change is not run.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ras/LinkSetup.h"
#include "platform/ras/TunInterface.h"

namespace plat::ras {

class LinkHelperClient {
 public:
  // The helper's path, or nothing with why (missing, or not a trusted
  // place for a program).
  [[nodiscard]] static std::optional<std::string> Find(std::string* why);
  // The link made by the helper at `program`; nothing and why when it did
  // not start, refused or failed (`error`: the errno it gave, EPERM when
  // it lacks its capability; 0 when it gave none).
  [[nodiscard]] static std::unique_ptr<LinkHelperClient> Start(const std::string& program, const LinkRequest& request,
                                                               std::string* why, int* error);
  // The helper's one answer line on `socket` (its line ends taken off;
  // empty when nothing came within `waitMs`) and the descriptor sent with
  // it, or -1.
  [[nodiscard]] static int ReceiveAnswer(int socket, std::uint32_t waitMs, std::string* answer);
  ~LinkHelperClient();
  LinkHelperClient(const LinkHelperClient&) = delete;
  LinkHelperClient& operator=(const LinkHelperClient&) = delete;

  [[nodiscard]] TunInterface& tun() noexcept { return *tun_; }
  [[nodiscard]] const std::string& note() const noexcept { return note_; }

 private:
  LinkHelperClient(int socket, int pid) : socket_(socket), pid_(pid) {}
  int socket_;
  int pid_;
  std::unique_ptr<TunInterface> tun_;
  std::string note_;
};

}  // namespace plat::ras
