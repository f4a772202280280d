#pragma once
// CTAPILine: one line device of a CTAPIApp: open, close, call parameters,
// drop, make call, identifier queries. Its messages arrive in the virtual
// OnLineMessage, on the application's message thread (or on the thread that
// pumps the callback form's messages).
//
// The object registers with the live receivers of line messages
// (platform/tapi/LineTargets.h) and opens its line with that id as the
// callback instance; the most derived class calls StopMessages() first in
// its destructor, so no message reaches a part of the object that is being
// taken down, and one being handled on another thread is waited for.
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
#include "connect/device/TAPIApp.h"
#include "platform/tapi/TapiTypes.h"

namespace nuvgprs {

class CTAPILine {
 public:
  static constexpr std::uint32_t kIdRecordSize = nuvtapi::kIdRecordSize;
  static constexpr std::uint32_t kIdRecordExtra = nuvtapi::kIdRecordExtra;
  static constexpr std::uint32_t kNoCall = nuvtapi::kNoCall;

  CTAPILine(CLogClient* log, CTAPIApp* app, std::uint32_t device);
  virtual ~CTAPILine();
  CTAPILine(const CTAPILine&) = delete;
  CTAPILine& operator=(const CTAPILine&) = delete;

  virtual void OnLineMessage(const plat::tapi::LineMessage& message) { (void)message; }

  int Open(std::uint32_t privileges, std::uint32_t mediaModes);
  void Close();
  int SetCallParams(plat::tapi::HCall call, std::uint32_t bearerMode);
  // The request id, 0 after a failure.
  plat::tapi::LineResult Drop(plat::tapi::HCall call);
  // TAPI's result: a request id, or a negative error (traced at W).
  plat::tapi::LineResult MakeCall(plat::tapi::HCall* call, const char* destination,
                                  const plat::tapi::LineCallParams* params);
  // An identifier (a VarString record) of the line (call kNoCall) or of a call.
  int GetID(TapiRecord* out, const char* deviceClass, std::uint32_t call = kNoCall, std::uint32_t select = kNoCall);

  [[nodiscard]] std::uint32_t device() const noexcept { return device_; }
  [[nodiscard]] std::uint32_t apiVersion() const noexcept { return apiVersion_; }
  [[nodiscard]] plat::tapi::HLine lineHandle() const noexcept { return line_.load(); }
  // The callback instance the line is opened with.
  [[nodiscard]] std::uintptr_t messageTarget() const noexcept { return target_; }

 protected:
  // A line message through the line's format (10006, level I 2).
  void TraceLineMessage(std::string_view text) const;
  // From here on no message reaches this object (waits for one being handled).
  void StopMessages();
  // TAPI closed the line (on the message thread).
  void ForgetLineHandle() noexcept { line_ = 0; }

  std::mutex lock_;
  CTAPIApp* app_;
  CLogClient* log_;

 private:
  std::uint32_t device_;
  std::uint32_t apiVersion_ = 0;
  std::atomic<plat::tapi::HLine> line_{0};
  std::uintptr_t target_ = 0;
  std::string messageFormat_;
};

}  // namespace nuvgprs
