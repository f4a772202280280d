#pragma once
// One family of AT commands of the simulated phone (line settings,
// identity, SIM security, phone book, messages, network, calls). The phone
// (StatefulPhone.h) asks each family in turn; the first that knows the
// command answers it. A further family, such as the maker's object-store
// commands, is added with StatefulPhone::AddFamily without touching the
// others.
//
// Execute() returns false when the command is not the family's; otherwise
// it fills the reply (information lines and final result) and may change
// the phone's state and the line's session. A family never throws on bad
// input from the host: it answers ERROR, +CME ERROR or +CMS ERROR.
#include <cstddef>
#include <string_view>
#include <utility>

#include "testing/phonesim/AtCommandLine.h"
#include "testing/phonesim/CommandContext.h"
#include "testing/phonesim/Reply.h"

namespace nuvtest {

class CommandFamily {
 public:
  virtual ~CommandFamily() = default;
  [[nodiscard]] virtual bool Execute(const AtCommand& command, CommandContext& context, Reply& reply) = 0;
};

// A family's table of command names and member handlers.
template <class Family>
using Handler = void (Family::*)(const AtCommand&, CommandContext&, Reply&);
template <class Family>
using HandlerEntry = std::pair<std::string_view, Handler<Family>>;

// Runs the handler named like the command; false when the table has none.
template <class Family, std::size_t N>
[[nodiscard]] bool Dispatch(Family& family, const HandlerEntry<Family> (&table)[N], const AtCommand& command,
                            CommandContext& context, Reply& reply) {
  for (const auto& [name, handler] : table) {
    if (command.name == name) {
      (family.*handler)(command, context, reply);
      return true;
    }
  }
  return false;
}

}  // namespace nuvtest
