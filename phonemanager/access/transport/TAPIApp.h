#pragma once
// CTAPIApp: the phone manager's use of the telephony line interface
// (platform/tapi): initialisation, version negotiation, device capabilities
// and their trace, the COM port behind a modem line, shut-down.
//
//   CTAPIApp app(log);
//   if (!app.Initialize()) return 10;
//   const int line = app.FindDeviceByPermanentID(record.parameter1());   // -1: none
//   const std::uint32_t com = app.GetCOMPort(line);                       // 0: unknown
//
// Initialize tries the event form first (messages on a thread of this
// object, BackTAPI) with API version 0x00020001, at most 16 times: a
// re-initialisation in progress waits 1000 ms and tries again; a provider
// without the event form makes it fall back to the callback form with
// version 0x00010004 (messages then come through the thread's message queue
// of whoever initialised, when it pumps); parameters found too small are
// enlarged to the needed size. Messages carry the id of a live line object
// (CTAPILine's table), never an address: a message for a line that is gone,
// or one that names no line (application messages such as the replies to
// requests), is traced and skipped, and the thread goes on.
//
// Variable-size records (capabilities, identifiers) are buffers from
// ReallocTapiStruct, grown to the size the provider says it needs.
//
// Failure modes: every failing TAPI call is traced as string 10002 with the
// method, the function, the code and the code's text, and gives 0 (or -1,
// or an empty record); registry failures are traced with string 10000. The
// object stays usable. The destructor stops the message thread before it
// shuts TAPI down; it must outlive its line objects.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/tapicall/LineApp.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/resources/ResourceTable.h"
#include "platform/sync/Thread.h"
#include "platform/tapi/TapiTypes.h"

namespace dravinsel {

using TapiRecord = std::vector<std::uint8_t>;

class CTAPIApp {
 public:
  // The start, message and capability rules both programs share
  // (connect/app/tapicall/LineApp.h).
  static constexpr std::uint32_t kApiVersion = nuvtapi::kApiVersion;
  static constexpr std::uint32_t kFallbackApiVersion = nuvtapi::kFallbackApiVersion;

  explicit CTAPIApp(nuvgprs::CLogClient* log, const char* appName = nullptr);
  virtual ~CTAPIApp();
  CTAPIApp(const CTAPIApp&) = delete;
  CTAPIApp& operator=(const CTAPIApp&) = delete;

  int Initialize();
  int NegociateAPIVersion(std::uint32_t device, std::uint32_t* version);
  // The capabilities in *caps (a LineDevCaps record); 0 and an empty record on failure.
  int GetDevCaps(std::uint32_t device, TapiRecord* caps);
  void LogDevCaps(std::uint32_t device, const TapiRecord& caps);
  [[nodiscard]] int FindDeviceByPermanentID(std::uint32_t permanentId);
  int GetIcon(std::uint32_t device, std::shared_ptr<const plat::ResourceImage>* icon);
  [[nodiscard]] std::uint32_t GetCOMPort(std::uint32_t device);
  // The data-modem lines with a COM port, ended by -1 (none: *list empty).
  std::uint32_t EnumModemPorts(std::vector<std::int32_t>* list);
  [[nodiscard]] std::uint32_t GetCOMPortFromPCMCIADriver(std::string_view enumerator, std::string_view driver);
  void ShutDown();

  // Pure.
  [[nodiscard]] static std::uint32_t ParseCOMNumber(std::string_view text);
  [[nodiscard]] static TapiRecord ReallocTapiStruct(const TapiRecord* old, std::uint32_t size, std::uint32_t extra);
  // A capability record's permanent line identifier (0 for a record too
  // short) and line name (empty when it has none or it lies outside).
  [[nodiscard]] static std::uint32_t PermanentLineIdOf(const TapiRecord& caps);
  [[nodiscard]] static std::string LineNameOf(const TapiRecord& caps);
  // The names of the bits set, as the capability trace shows them.
  [[nodiscard]] static std::string BearerModeNames(std::uint32_t modes);
  [[nodiscard]] static std::string MediaModeNames(std::uint32_t modes);

  void LogTapiError(char level, const char* method, const char* api, plat::tapi::LineResult code) const;

  [[nodiscard]] nuvgprs::CLogClient* logger() const noexcept { return log_; }
  [[nodiscard]] std::uint32_t apiVersion() const noexcept { return apiVersion_; }
  [[nodiscard]] std::uint32_t deviceCount() const noexcept { return devices_; }
  [[nodiscard]] plat::tapi::HLineApp lineApp() const noexcept { return lineApp_; }
  // Messages come on this object's thread (event form), else through the
  // thread's queue of whoever initialised.
  [[nodiscard]] bool MessagesOnThread() const noexcept { return thread_ != nullptr; }

 private:
  void BackTAPI(const plat::StopToken& stop, plat::tapi::HLineApp app);
  // Hands one message to its line object (or traces why not).
  void DispatchLineMessage(const plat::tapi::LineMessage& message) const;
  static void LineCallback(std::uint32_t device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t p1,
                           std::uintptr_t p2, std::uintptr_t p3);

  nuvgprs::CLogClient* log_;
  std::string appName_;
  std::uint32_t apiVersion_ = kApiVersion;
  std::uint32_t devices_ = 0;
  plat::tapi::HLineApp lineApp_ = 0;
  plat::Waitable* messageEvent_ = nullptr;
  std::unique_ptr<plat::Thread> thread_;
};

}  // namespace dravinsel
