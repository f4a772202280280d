/*
 * Turns the raw bytes, bit masks and port names of the telephony calls into plain values. A caller
 * sizes a buffer, lets a line call fill it, and passes the same buffer back to get a larger one if
 * the answer did not fit; texts are then read from it by offset and size. The functions share no
 * state.
 */
#include "platform/tapi/TapiRecords.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "platform/tapi/TapiTypes.h"

namespace plat::tapi {
namespace {

struct ModeBitName {
  std::uint32_t bit;
  const char* name;
};

// Names come out in table order, not bit order, and each brings its own trailing space. A bit
// without an entry adds nothing.
std::string NamesOfModeBits(std::uint32_t modes, std::initializer_list<ModeBitName> names) {
  std::string text;
  for (const ModeBitName& n : names) {
    if ((modes & n.bit) != 0) text += n.name;
  }
  return text;
}

}  // namespace

// The old record only supplies its neededSize; its contents are not carried over, so the caller
// must ask again. With minimum 2300, a neededSize of 2412 gives 2412 bytes and one of 900 gives
// 2300.
TapiRecord ReallocTapiStruct(const TapiRecord* old, std::uint32_t minimum, std::uint32_t extra) {
  std::uint32_t total = minimum + extra;
  if (old != nullptr && old->size() >= sizeof(VarRecordHead)) {
    VarRecordHead head{};
    std::memcpy(&head, old->data(), sizeof head);
    total = std::max(minimum, head.neededSize);
  }
  // Leaves room for the size field written below, even when 0 was asked for.
  total = std::max<std::uint32_t>(total, sizeof(VarRecordHead));
  TapiRecord record(total, 0);
  std::memcpy(record.data(), &total, sizeof total);
  return record;
}

std::string RecordText(const TapiRecord& record, std::uint32_t offset, std::uint32_t size) {
  // Testing offset first keeps the subtraction from wrapping; offset + size could wrap and pass a
  // bad range.
  if (size == 0 || offset > record.size() || size > record.size() - offset) return {};
  const char* text = reinterpret_cast<const char*>(record.data()) + offset;
  return std::string(text, strnlen(text, size));
}

std::uint32_t ParseComPort(std::string_view text) {
  if (text.size() < 4) return 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if ((text[i] | 0x20) != "com"[i]) return 0;
  }
  std::uint32_t number = 0;
  for (const char c : text.substr(3)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked at every digit, so a long digit string cannot overflow: "COM256" goes 2, 25, 256 and
    // gives 0.
    if (number > 255) return 0;
  }
  return number;
}

std::string BearerModeNames(std::uint32_t modes) {
  return NamesOfModeBits(modes, {{kBearerAltSpeechData, "AltSpeechData "},
                                 {kBearerData, "Data "},
                                 {kBearerMultiUse, "MultiUse "},
                                 {kBearerNonCallSignaling, "NonCallSignaling "},
                                 {kBearerPassThrough, "PassThrough "},
                                 {kBearerRestrictedData, "RestrictedData "},
                                 {kBearerSpeech, "Speech "},
                                 {kBearerVoice, "Voice "}});
}

std::string MediaModeNames(std::uint32_t modes) {
  return NamesOfModeBits(modes, {{kMediaAutomatedVoice, "AutomatedVoice "},
                                 {kMediaDataModem, "DataModem "},
                                 {kMediaAdsi, "ADSI "},
                                 {kMediaDigitalData, "DigitalData "},
                                 {kMediaG3Fax, "G3Fax "},
                                 {kMediaG4Fax, "G4Fax "},
                                 {kMediaInteractiveVoice, "InteractiveVoice "},
                                 {kMediaMixed, "Mixed "},
                                 {kMediaTdd, "TDD "},
                                 {kMediaTeletex, "Teletex "},
                                 {kMediaVideo, "Video "},
                                 {kMediaVideotex, "Videotex "},
                                 {kMediaVoiceView, "VoiceView "},
                                 {kMediaUnknown, "Unknown "}});
}

std::optional<std::uint32_t> DriverDcbBaudRate(const std::vector<std::uint8_t>& dcb) {
  if (dcb.size() < kDriverDcbSize) return std::nullopt;
  std::uint32_t length = 0;
  std::memcpy(&length, dcb.data(), sizeof length);
  // A longer buffer passes too, provided its leading length field says 28.
  if (length != kDriverDcbSize) return std::nullopt;
  std::uint32_t rate = 0;
  std::memcpy(&rate, dcb.data() + 4, sizeof rate);
  return rate;
}

}  // namespace plat::tapi
