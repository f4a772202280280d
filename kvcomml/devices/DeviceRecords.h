#pragma once
// Small pieces the session, device and channel code share: writing an
// error record (cbSize 268, the code, the extra number, no text; nothing
// for a null record) and the process-wide reference counters of devices and
// channels (seeded with the millisecond tick count when still 0, then
// counting up by 1, skipping 0; safe from any thread).
#include <cstdint>
#include <mutex>

#include "kvcomml/KvsExports.h"

namespace DeviceManagment {

inline void SetKvsError(KvsErrorRecord* error, std::uint32_t code, std::uint32_t extError = 0) {
  if (error == nullptr) return;
  error->cbSize = sizeof(KvsErrorRecord);
  error->Error = code;
  error->ExtError = extError;
  error->AddInfo[0] = '\0';
}

class CTickSeededCounter {
 public:
  std::uint32_t Next();

 private:
  std::mutex m_Mutex;
  std::uint32_t m_Value = 0;
};

}  // namespace DeviceManagment
