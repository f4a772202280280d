/*
 * Fills a fixed list of model drivers and searches it from the front, by maker and designation to
 * get a reference number, or by that number to get the driver itself.
 */
#include "kvcomml/drivers/DriverTable.h"

namespace kvcomml {

// The order is part of the behaviour: FindDriver stops at the first match, so moving a line can
// change which driver a phone gets when two of them serve it.
CDriverTable::CDriverTable() {
  m_Drivers.push_back(std::make_unique<MARVO_M01>());
  m_Drivers.push_back(std::make_unique<MARVO_M02>());
  m_Drivers.push_back(std::make_unique<MARVO_M03>());
  m_Drivers.push_back(std::make_unique<MARVO_M04>());
  m_Drivers.push_back(std::make_unique<MARVO_M05>());
  m_Drivers.push_back(std::make_unique<MARVO_M06>());
  m_Drivers.push_back(std::make_unique<MARVO_M07>());
  m_Drivers.push_back(std::make_unique<MARVO_M08>());
  m_Drivers.push_back(std::make_unique<MARVO_M09>());
  m_Drivers.push_back(std::make_unique<MARVO_M10>());
  m_Drivers.push_back(std::make_unique<MARVO_M11>());
  m_Drivers.push_back(std::make_unique<MARVO_M12>());
  m_Drivers.push_back(std::make_unique<MARVO_M13>());
  m_Drivers.push_back(std::make_unique<MARVO_M14>());
  m_Drivers.push_back(std::make_unique<MARVO_M15>());
  m_Drivers.push_back(std::make_unique<MARVO_M16>());
  m_Drivers.push_back(std::make_unique<MARVO_M17>());
}

bool CDriverTable::FindDriver(std::string maker, std::string designation, std::uint32_t& reference) const {
  for (const auto& driver : m_Drivers) {
    if (driver->Serves(maker, designation)) {
      reference = driver->GetReference();
      return true;
    }
  }
  return false;
}

// Clears `driver` before searching, so a stale pointer never survives a failed look-up. The
// pointer handed out is valid only while the table lives.
bool CDriverTable::GetDriver(std::uint32_t reference, CPhoneDriver*& driver) const {
  driver = nullptr;
  for (const auto& candidate : m_Drivers) {
    if (candidate->GetReference() == reference) {
      driver = candidate.get();
      return true;
    }
  }
  return false;
}

}  // namespace kvcomml
