#include "kvcomml/at/InputAnalyzerBase.h"

#include <utility>

#include "kvcomml/KvcLog.h"

namespace DeviceManagment {

std::string AnalyzerStateNames(std::uint64_t state) {
  if (state == States_Unknown) return "Unknown";
  static constexpr std::pair<std::uint64_t, const char*> kNamedStates[] = {
      {States_Failed, "Failed"},
      {States_CmdMode, "CmdMode"},
      {States_Error, "Error"},
      {States_ProcessFinished, "ProcessFinished"},
      {States_Processing, "Processing"},
      {States_Stop, "Stop"},
      {States_Succeed, "Succeed"},
      {States_UnsolicitedCmdMode, "UnsolicitedCmdMode"},
      {States_InitMode, "InitMode"},
      {States_Timeout, "Timeout"},
      {States_ChannelLost, "ChannelLost"},
  };
  std::string names;
  for (const auto& [value, name] : kNamedStates) {
    if (!StateHolds(state, value)) continue;
    if (!names.empty()) names += " + ";
    names += name;
  }
  return names;
}

void CInputAnalyzerBase::put_State(std::uint64_t state) {
  m_State.store(state);
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, "-", "CInputAnalyzerBase::put_State - %s",
                  AnalyzerStateNames(state).c_str());
}

}  // namespace DeviceManagment
