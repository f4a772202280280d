// The phone manager's side of the port lock, as a program of its own, so the
// device library's tests meet a real waiter in another process:
//   kvcomml_port_waiter <COM number> <wait ms> <stamp limit ms> [hold]
// With "hold" it then opens the port, as the phone manager does after its
// wait, prints "<answer> <1 when the port opened, else 0>" and keeps the
// port until its standard input ends.
// Exit code: what CWaitSerialMutex::WaitForPort answered (1: the owner's
// mutex came free within the wait; 0: no wait or it ran out), 2 on bad use.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "phonemanager/access/transport/WaitSerialMutex.h"
#include "platform/serial/ComPorts.h"

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "hold") == 0)) return 2;
  const int port = std::atoi(argv[1]);
  const auto waitMs = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto limitMs = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  dravinsel::CWaitSerialMutex waiter(nullptr, port);
  const int answer = waiter.WaitForPort(waitMs, limitMs);
  if (argc == 5) {
    std::unique_ptr<plat::SerialPort> held = plat::OpenComPort(static_cast<std::uint32_t>(port));
    std::printf("%d %d\n", answer, held ? 1 : 0);
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
  }
  return answer;
}
