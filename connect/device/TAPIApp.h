#pragma once
// CTAPIApp: the connection manager's use of the telephony line interface
// (platform/tapi): initialisation with its retries and its fall-back,
// version negotiation, line capabilities and their trace, the list of line
// devices, icons, shut-down. CTAPISerialDev (TAPISerialDev.h) adds the modem
// queries the device connection and the detection need.
//
//   CTAPISerialDev tapi(log);
//   if (!tapi.Initialize()) return 10;
//   const int device = tapi.FindDeviceByPermanentID(line.parameter1());   // -1: none
//
// Initialize tries the event form (messages on this object's thread,
// BackTAPI) with API version 0x00020001 at most 16 times: a
// re-initialisation in progress (LINEERR_REINIT) waits 1000 ms and tries
// again; a provider without the event form (LINEERR_OPERATIONUNAVAIL) makes
// it fall back to the callback form with version 0x00010004, whose messages
// come through the message queue of the initialising thread when it pumps
// (no thread is started); parameters found too small are enlarged.
//
// Messages name their line object by the id it registered
// (plat/tapi/LineTargets.h), never by its address: a message for an object
// that is gone is traced (10044) and skipped, one that names no object at all
// (the application's own messages, such as replies) is traced (10040) and
// skipped, and an exception of a handler is traced (10040); the thread goes
// on in every case.
//
// Failure modes: every failing TAPI call is traced as 10002 with the method,
// the function, the code and its built-in text, and gives 0 (or -1, or an
// empty record). The destructor stops the message thread before it shuts
// TAPI down; the object must outlive its line objects.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/tapicall/LineApp.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/resources/ResourceTable.h"
#include "platform/sync/Thread.h"
#include "platform/tapi/TapiRecords.h"
#include "platform/tapi/TapiTypes.h"

namespace nuvgprs {

using plat::tapi::TapiRecord;

class CTAPIApp {
 public:
  // The start, message and capability rules both programs share
  // (connect/app/tapicall/LineApp.h).
  static constexpr std::uint32_t kApiVersion = nuvtapi::kApiVersion;
  static constexpr std::uint32_t kFallbackApiVersion = nuvtapi::kFallbackApiVersion;
  static constexpr std::uint32_t kDevCapsFirstSize = nuvtapi::kDevCapsFirstSize;
  // Rounds of growth an identifier record gets at most, so a provider whose
  // stated need keeps growing is not followed for ever.
  static constexpr int kGrowthRounds = nuvtapi::kDevCapsGrowthRounds;

  explicit CTAPIApp(CLogClient* log, const char* appName = nullptr);
  virtual ~CTAPIApp();
  CTAPIApp(const CTAPIApp&) = delete;
  CTAPIApp& operator=(const CTAPIApp&) = delete;

  int Initialize();
  int NegociateAPIVersion(std::uint32_t device, std::uint32_t* version);
  // The line's capabilities (a LineDevCaps record); 0 and an empty record on failure.
  int GetDevCaps(std::uint32_t device, TapiRecord* caps);
  [[nodiscard]] int FindDeviceByPermanentID(std::uint32_t permanentId);
  int GetIcon(std::uint32_t device, std::shared_ptr<const plat::ResourceImage>* icon);
  void LogDevCaps(std::uint32_t device, const TapiRecord& caps);
  // Every line whose capabilities can be read, logged and listed; the list
  // ends with -1, or is emptied when no line was listed. 1 when one was.
  int ListDevices(std::vector<std::int32_t>* list);
  void ShutDown();

  // "COM3", "com3" -> 3; anything else 0.
  [[nodiscard]] static std::uint32_t ParseComPort(std::string_view text) { return plat::tapi::ParseComPort(text); }
  [[nodiscard]] static TapiRecord ReallocTapiStruct(const TapiRecord* old, std::uint32_t minimum, std::uint32_t extra) {
    return plat::tapi::ReallocTapiStruct(old, minimum, extra);
  }

  void LogTapiError(char level, const char* method, const char* api, plat::tapi::LineResult code) const;

  [[nodiscard]] CLogClient* logger() const noexcept { return log_; }
  [[nodiscard]] std::uint32_t apiVersion() const noexcept { return apiVersion_; }
  [[nodiscard]] std::uint32_t lineDevices() const noexcept { return lineDevices_; }
  [[nodiscard]] plat::tapi::HLineApp lineApp() const noexcept { return lineApp_; }
  // Whether messages come on this object's thread (the event form).
  [[nodiscard]] bool HasMessageThread() const noexcept { return thread_ != nullptr; }

 private:
  void BackTAPI(const plat::StopToken& stop, plat::tapi::HLineApp app);
  void BackTAPIMessage(const plat::StopToken& stop, plat::tapi::HLineApp app);
  void DispatchLineMessage(const plat::tapi::LineMessage& message) const;
  static void LineCallback(std::uint32_t device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t p1,
                           std::uintptr_t p2, std::uintptr_t p3);

  CLogClient* log_;
  std::string appName_;
  std::uint32_t apiVersion_ = kApiVersion;
  std::uint32_t lineDevices_ = 0;
  plat::tapi::HLineApp lineApp_ = 0;
  plat::Waitable* tapiEvent_ = nullptr;
  std::unique_ptr<plat::Thread> thread_;
};

}  // namespace nuvgprs
