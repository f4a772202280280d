#include "kvcomml/KvcLog.h"

#include <cstdarg>
#include <cstdio>

#include "commserver/frameworklib/Log.h"

namespace kvcomml {

const char* LogComponentOf(std::uint64_t category) {
  switch (category) {
    case kLogKvsApi: return "KVSAPI";
    case kLogCallback: return "CALLBACK";
    case kLogDetect: return "DETECT";
    case kLogSerial: return "SERIAL";
    case kLogAtAnal: return "ATANAL";
    case kLogIop: return "IOP";
    default: return "KVCOMML";
  }
}

std::string MaskedSerialNumber(const std::string& serial) {
  if (serial.size() <= 4) return serial;
  return std::string(serial.size() - 4, '*') + serial.substr(serial.size() - 4);
}

void KvcLog(std::uint32_t severity, std::uint64_t category, const char* context, const char* format, ...) {
  using System::Diagnostics::FLog;
  if (!FLog::Enabled(severity, category)) return;
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  FLog::Put(severity, category, LogComponentOf(category), context != nullptr && *context != '\0' ? context : "-",
            message);
}

}  // namespace kvcomml
