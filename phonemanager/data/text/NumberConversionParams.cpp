/*
 * Holds one process-wide record behind a mutex that every read and write takes. The two setters
 * lock separately, so a reader between them can see the new code with the old display choice.
 */
#include "phonemanager/data/text/NumberConversionParams.h"

#include <mutex>

namespace dravinsel {
namespace {

std::mutex g_numberConversionParamsMutex;
NumberConversionParams g_params;

}  // namespace

NumberConversionParams GetNumberConversionParams() {
  std::lock_guard lock(g_numberConversionParamsMutex);
  return g_params;
}

void SetNumberConversionCode(std::string_view code) {
  std::lock_guard lock(g_numberConversionParamsMutex);
  g_params.internationalCode = std::string(code.substr(0, NumberConversionParams::kMaxCodeLength));
}

void SetNumberDisplay(NumberDisplay display) {
  std::lock_guard lock(g_numberConversionParamsMutex);
  g_params.display = display;
}

}  // namespace dravinsel
