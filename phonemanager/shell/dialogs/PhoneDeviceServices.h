#pragma once
// What the shell's dialogs need of the device object of the current profile
// (the phone access layer's CPhoneDevice). Results of the code operations:
// 1 success; a "+CME ERROR: n" answer gives n << 16 | 2 (CodeKinds.h turns
// it into a message).
#include <string_view>

namespace dravinsel {

class RingWatcherServices;

class PhoneDeviceServices {
 public:
  virtual ~PhoneDeviceServices() = default;
  virtual int ChangeCode(std::string_view facility, std::string_view previousCode, std::string_view newCode) = 0;
  virtual int SetCodeLock(std::string_view facility, bool on, std::string_view code) = 0;
  // The tries left for the code of a kind (CodeKinds.h) after a refusal;
  // -1 when the phone does not tell.
  [[nodiscard]] virtual int GetCodeAttemptsLeft(int kind) {
    (void)kind;
    return -1;
  }
  // True when the poll thread ran and is now paused.
  virtual bool PausePolling() = 0;
  virtual void ResumePolling() = 0;
  [[nodiscard]] virtual bool IsVCardEnabled() = 0;
  // Null when the device has no ring watcher.
  [[nodiscard]] virtual RingWatcherServices* GetRingWatcher() = 0;
};

// The code-entry target of the PIN dialog: the model's information part,
// whose EnterPin sends "+CPIN" with the code, or with a PUK first and the
// code as the new PIN. Codes must never be traced on the way.
class CodeEntryTarget {
 public:
  virtual ~CodeEntryTarget() = default;
  // `puk` null: `code` is the code asked for; otherwise `code` is the new PIN.
  virtual int EnterPin(std::string_view code, const std::string_view* puk) = 0;
};

}  // namespace dravinsel
