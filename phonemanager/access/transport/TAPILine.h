#pragma once
// CTAPILine: one line device of a CTAPIApp: open, close, call parameters,
// drop, identifier queries, make call. Its messages arrive in the virtual
// OnLineMessage (on the application's message thread, or on the thread that
// pumps the callback form's messages).
//
// Each object has an id in a table of live line objects, guarded by a lock;
// the line is opened with that id as its callback instance, so a message
// finds its object only while it lives. The most derived class calls
// Unregister() first in its destructor: from then on no message reaches the
// object, and one being handled is waited for (unless it is handled on the
// destroying thread itself).
//
// Failure modes: failing TAPI calls are traced (CTAPIApp::LogTapiError,
// level W) and give 0; the object stays usable. Close and Drop take the
// line's lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "connect/app/tapicall/LineApp.h"
#include "phonemanager/access/transport/TAPIApp.h"
#include "platform/tapi/TapiTypes.h"

namespace dravinsel {

class CTAPILine {
 public:
  static constexpr std::uint32_t kIdRecordSize = nuvtapi::kIdRecordSize;
  static constexpr std::uint32_t kIdRecordExtra = nuvtapi::kIdRecordExtra;
  static constexpr std::uint32_t kNoCall = nuvtapi::kNoCall;

  CTAPILine(nuvgprs::CLogClient* log, CTAPIApp* app, std::uint32_t device);
  virtual ~CTAPILine();
  CTAPILine(const CTAPILine&) = delete;
  CTAPILine& operator=(const CTAPILine&) = delete;

  virtual void OnLineMessage(const plat::tapi::LineMessage& message) { (void)message; }

  int Open(std::uint32_t privileges, std::uint32_t mediaModes);
  void Close();
  int SetCallParams(plat::tapi::HCall call, std::uint32_t bearerMode);
  // The request id, 0 on failure.
  plat::tapi::LineResult Drop(plat::tapi::HCall call);
  // An identifier record (VarString) of the line (call kNoCall) or of a call.
  int GetID(TapiRecord* out, const char* deviceClass, std::uint32_t call = kNoCall, std::uint32_t select = kNoCall);
  int MakeCall(const char* destination, plat::tapi::HCall* call, const plat::tapi::LineCallParams* params);
  void LogLineMessage(std::string_view text) const;

  [[nodiscard]] std::uint32_t device() const noexcept { return device_; }
  [[nodiscard]] std::uint32_t apiVersion() const noexcept { return apiVersion_; }
  [[nodiscard]] plat::tapi::HLine lineHandle() const noexcept { return line_.load(); }
  [[nodiscard]] std::uintptr_t id() const noexcept { return id_; }

 protected:
  void Unregister();
  // TAPI closed the line (on the message thread).
  void ForgetLineHandle() noexcept { line_ = 0; }

  std::mutex lock_;
  CTAPIApp* app_;
  nuvgprs::CLogClient* log_;

 private:
  std::uint32_t device_;
  std::uint32_t apiVersion_ = 0;
  std::atomic<plat::tapi::HLine> line_{0};
  std::uintptr_t id_ = 0;
  std::string messageFormat_;
};

}  // namespace dravinsel
