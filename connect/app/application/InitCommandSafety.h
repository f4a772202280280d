#pragma once
// Whether the supplementary initialisation commands of a profile that came
// from a file may be kept: every command, separated as the user types them
// ("\r" as two characters, or a real line end), is "AT" followed only by
// settings that prepare a data connection - echo, result codes and DTR/DCD
// handling, S-registers, the packet-data context and its quality of service,
// the data call's bearer and radio link, error reports and registration
// reports. Dialling, answering, hanging up, call forwarding, barring, PIN
// and password commands, messages, and anything unknown make the whole list
// unsafe, since a file must not be able to make every connection call a
// number or change the SIM's locks.
#include <string_view>

namespace nuvgprs {

[[nodiscard]] bool IsSafeInitCommandList(std::string_view commands);

}  // namespace nuvgprs
