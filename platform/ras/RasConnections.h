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
// Once connected, the link carries the line's data (the simulated link of
// this machine: it counts what the phone sends and what is sent to it, in
// bytes and in PPP frames) until it is hung up or the far end goes (no
// carrier: message 8193 with error 668, and the connection is gone).
//
// Hang-up stops the dial or the link: DTR is dropped, the modem is told
// "ATH", the port is closed. Until the connection's thread has done that,
// status still reports the connection; after, its handle is invalid (6).
// The dial parameters' password is never kept beyond the dial's own use and
// never traced or written anywhere.
//
// Any thread. Messages go to the notifier through the platform's queues.
#include <cstdint>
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
// (3000 ms) and how long the dial waits for CONNECT (60000 ms), on the
// platform clock; and a link that goes on for `ms` after a hang-up.
struct DialTimings {
  std::uint32_t answerMs = 3000;
  std::uint32_t connectMs = 60000;
  std::uint32_t hangUpLingerMs = 0;
};
void SetDialTimings(const DialTimings& timings);
[[nodiscard]] DialTimings GetDialTimings();

// For tests: sends bytes on a connected link (as the link's peer would get
// them from this side); false when the connection is not connected.
bool SendOnLink(HRASCONN connection, std::string_view bytes);

}  // namespace plat::ras
