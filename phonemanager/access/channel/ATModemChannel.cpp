#include "phonemanager/access/channel/ATModemChannel.h"

#include "phonemanager/access/transport/SerialChannel.h"

namespace dravinsel {

int CATModemChannel::Synchronise(bool) { return 0; }
int CATModemChannel::SetEcho(bool on) { return Execute(on ? "E1" : "E0", true); }
int CATModemChannel::Identify(DeviceIdentity* identity) {
  if (identity != nullptr) identity->Clear();
  return 0;
}
int CATModemChannel::IdentifyFlowSafe(DeviceIdentity*) { return 0; }
std::uint32_t CATModemChannel::FaxClassFlags(std::string_view) { return 0; }
int CATModemChannel::RunSynchronise(bool, const SyncPlan&) { return 0; }
CSerialChannel* CATModemChannel::SerialTransport() const { return nullptr; }
bool CATModemChannel::CollectFirstLine(std::string_view, std::string*, std::size_t) { return false; }
bool CATModemChannel::QueryIdentity(std::string_view, std::string*, std::size_t) { return false; }
bool CATModemChannel::QuickPhase(CSerialChannel*, bool, const SyncPlan&) { return false; }
bool CATModemChannel::ProbePhase(CSerialChannel*, bool, const SyncPlan&) { return false; }
bool CATModemChannel::LastPhase(CSerialChannel*, bool, const SyncPlan&) { return false; }
void CATModemChannel::Purge(CSerialChannel*) {}
bool CATModemChannel::WriteSlowAT() { return false; }

}  // namespace dravinsel
