#pragma once
// The line devices the telephony calls (Tapi.h) offer, and the scripting
// tests use. A line is a modem on a COM port of the machine's port map.
//
// Lines come from three places, read at every initialisation in this order:
// those added here (tests, demonstrations); those declared in HKLM
// "Software\NUV\Platform\TapiLines\<name>" (values "PermanentID" and "COM"
// as DWORDs, "Name", "Provider", "DriverKey" as strings, optional
// "BearerModes", "MediaModes", "MaxRate"); and the modems of the machine, the
// instances of the modem class in HKLM
// "SYSTEM\CurrentControlSet\Control\Class\{4D36E96D-E325-11CE-BFC1-08002BE10318}\<nnnn>"
// as the modem installer writes them: "AttachedTo" names the COM port (a
// modem without one is no line; the text is also the line's
// "comm/datamodem/portname"), "FriendlyName" (else "DriverDesc") the line, the
// instance key is the line's driver key, the 28-byte "DCB" gives the speed a
// data call sets on the port and the maximum rate, and "ID" (4 bytes) the
// permanent line identifier (else 0x00010000 plus the instance number).
//
// A line opened while its COM port is present is watched: when the port goes
// away (the device is unplugged), the line is closed and its owner gets
// LINE_CLOSE. Presence is looked at once a second (a platform wait) while
// such lines are open.
//
//   auto& tapi = plat::tapi::TapiProvider::Instance();
//   tapi.AddLine({.permanentLineId = 0x2A, .name = "Phone modem", .comPort = 3});
//   tapi.ScriptInitialize({plat::tapi::kLineErrReinit});   // the first initialisation asks to wait
//   tapi.Ring(0);                                            // a ring on line 0
//
// Threads: every member may be called from any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/resources/ResourceTable.h"
#include "platform/tapi/TapiTypes.h"

namespace plat::tapi {

enum class CallScript {
  Connects,       // proceeding, then connected with the port's comm handle
  NeverConnects,  // proceeding, nothing more
  Disconnects,    // proceeding, then disconnected
};

struct TapiLineConfig {
  std::uint32_t permanentLineId = 0;
  std::string name;
  std::string provider = "Unimodem";
  std::uint32_t bearerModes = kBearerVoice | kBearerPassThrough;
  std::uint32_t mediaModes = kMediaInteractiveVoice | kMediaDataModem;
  std::uint32_t maxRate = 115200;
  std::uint32_t comPort = 0;           // opened by a pass-through call
  bool answersPortName = true;         // "comm/datamodem/portname" known
  std::string portName;                // its text; empty: "COM<comPort>"
  std::uint32_t dteSpeed = 0;          // set on the port by a data call; 0: leave it
  std::string driverKey;               // below HKLM; empty: none
  std::uint32_t apiVersionLow = 0x00010003;
  std::uint32_t apiVersionHigh = 0x00020002;
  std::optional<ResourceImage> icon;
  CallScript callScript = CallScript::Connects;
};

enum class TapiCall { NegotiateApiVersion, GetDevCaps, Open, MakeCall, Drop, SetCallParams, GetId, GetMessage, GetIcon };

// The line devices the machine declares (the registry's TAPI lines and the
// modem class instances), as the provider finds them; what tests added
// with AddLine is not among them. The dial-up layer finds modems here.
[[nodiscard]] std::vector<TapiLineConfig> MachineModemLines();

class TapiProvider {
 public:
  [[nodiscard]] static TapiProvider& Instance();

  // The index the line gets among the added ones.
  std::uint32_t AddLine(TapiLineConfig line);
  // Added lines, scripts, failures and counters go (open applications stay).
  void Reset();

  // Results for the next initialisations, one each (0: succeed); then
  // they succeed.
  void ScriptInitialize(std::vector<LineResult> results);
  // Whether lineInitializeEx exists (false: kLineErrOperationUnavail).
  void SetExtendedInitialization(bool available);
  // The size the initialisation parameters must have.
  void SetInitParamsNeeded(std::uint32_t size);
  // Extra device-specific bytes after the driver key, to make capability
  // records larger than a caller's first guess.
  void SetDevSpecificPadding(std::uint32_t bytes);
  // The next call of that kind fails with `code`.
  void FailNext(TapiCall call, LineResult code);

  // The network's side. A ring on every open instance of the line.
  void Ring(std::uint32_t device);
  // An incoming call offered to the line's owners; its handle.
  HCall OfferCall(std::uint32_t device);
  // A message as the provider would send it to the application that opened
  // the line, with any callback instance (0 for application messages).
  void PostRawMessage(std::uint32_t device, std::uint32_t messageId, std::uintptr_t instance, std::uintptr_t p1,
                      std::uintptr_t p2, std::uintptr_t p3);
  // The line's instance as lineOpen was given it (0 when not open).
  [[nodiscard]] std::uintptr_t OpenInstance(std::uint32_t device) const;

  // What the applications did.
  [[nodiscard]] int initializeCalls() const;
  [[nodiscard]] int extendedInitializeCalls() const;
  [[nodiscard]] int devCapsCalls() const;
  [[nodiscard]] int openLines() const;
  [[nodiscard]] int drops() const;
  // The bearer mode a call was last given (0: unknown call).
  [[nodiscard]] std::uint32_t CallBearerMode(HCall call) const;
  [[nodiscard]] int initializedApps() const;
  // Whether presence is being watched for an open line now.
  [[nodiscard]] bool WatchingPresence() const;

  // Where the machine's modems are declared.
  static constexpr const char* kModemClassKey =
      "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}";
  static constexpr std::uint32_t kPresenceCheckMs = 1000;

 private:
  TapiProvider() = default;
};

}  // namespace plat::tapi
