#pragma once
// CDriverTable: the seventeen model drivers, made in model order (so their
// references follow each other) and owned by the table; callers get plain
// pointers and never free a driver. Read-only after construction: both
// look-ups may run on any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvcomml/drivers/ModelDriver.h"

namespace kvcomml {

class CDriverTable {
 public:
  CDriverTable();
  // The first driver, in model order, that serves the maker (compared
  // exactly) and designation; `reference` is left as it was without one.
  bool FindDriver(std::string maker, std::string designation, std::uint32_t& reference) const;
  // The driver with `reference`; `driver` is null without one.
  bool GetDriver(std::uint32_t reference, CPhoneDriver*& driver) const;
  [[nodiscard]] std::size_t Count() const { return m_Drivers.size(); }
  [[nodiscard]] CModelDriver* At(std::size_t index) const { return m_Drivers[index].get(); }

 private:
  std::vector<std::unique_ptr<CModelDriver>> m_Drivers;
};

}  // namespace kvcomml
