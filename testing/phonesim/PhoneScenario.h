#pragma once
// A simulated phone described in a text file: its identity, SIM, phone
// books, messages, network, calls, timing and quirks. The format is the one
// testing/phonesim/README.md documents (INI-like sections, "key = value",
// comma-separated lists with optional double quotes); examples are in
// testing/phonesim/scenarios/.
//
// Failure modes: Parse() gives nullopt with a message naming the line for an
// unknown section or key, a value of the wrong kind, a message that has no
// PDU form, or a position outside its storage; Load() also for a file it
// cannot read. A scenario is taken whole or not at all.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "testing/phonesim/PhoneSettings.h"
#include "testing/phonesim/PhoneState.h"

namespace nuvtest {

struct PhoneScenario {
  PhoneState state;
  PhoneSettings settings;

  [[nodiscard]] static std::optional<PhoneScenario> Parse(std::string_view text, std::string* error = nullptr);
  [[nodiscard]] static std::optional<PhoneScenario> Load(const std::filesystem::path& file, std::string* error = nullptr);
};

}  // namespace nuvtest
