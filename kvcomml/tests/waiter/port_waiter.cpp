// The phone manager's side of the port lock, as a program of its own, so the
// device library's tests meet a real waiter in another process:
//   kvcomml_port_waiter <COM number> <wait ms> <stamp limit ms>
// Exit code: what CWaitSerialMutex::WaitForPort answered (1: the owner's
// mutex came free within the wait; 0: no wait or it ran out), 2 on bad use.
#include <cstdlib>
#include <string>

#include "phonemanager/access/transport/WaitSerialMutex.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int port = std::atoi(argv[1]);
  const auto waitMs = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto limitMs = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  dravinsel::CWaitSerialMutex waiter(nullptr, port);
  return waiter.WaitForPort(waitMs, limitMs);
}
