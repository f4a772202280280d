#pragma once
// CNUVLine: the phone manager's device line record: which communication
// device a profile uses (a COM port, a TAPI modem line, an IrDA device, a
// controller and channel), its title, name and icon, and its registry form
// (NUVLineRegistryForm.h, shared with the connection manager).
//
//   CNUVLine line;
//   line.SetTypeAndName(nuvline::kTypeCom, "Phone on COM3");
//   line.SetPort(3);
//   line.SetParameters(3, 115200);             // DevPort, DevDTESpeed
//   if (line.Save(key) != 0) ...               // the registry's error number
//
// Device types: -1 none (after Reset), 0 cleared (after Clear), 1 TAPI modem
// line (DevID, DevPort), 2 controller and channel (DevControler,
// DevChannel), 3 IrDA (DevPort), 4 COM port (DevPort, DevDTESpeed). A
// record is valid when its type is neither -1 nor 0. Bit 31 of the
// functions means the record must not be opened.
//
// Failure modes: Load and Save give the registry's Win32 number (2 for a
// missing value, 234 for a text over 127 characters); a failed load leaves
// the record reset, never half read; a failed save keeps the changed flag,
// so the next good save still counts the change.
#include <cstdint>
#include <memory>
#include <string>

#include "connect/app/lineform/NUVLineRegistryForm.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceTable.h"

namespace dravinsel {

class CNUVLine {
 public:
  // The device's icon, shared by copies of the record (it never changes).
  using Icon = std::shared_ptr<const plat::ResourceImage>;
  static constexpr std::uint32_t kDefaultFunctions = 3;
  static constexpr std::uint32_t kNotToBeOpened = 0x80000000u;

  CNUVLine() { Reset(); }
  CNUVLine(const CNUVLine& other) {
    Reset();
    Copy(other);
  }
  CNUVLine& operator=(const CNUVLine& other) {
    if (this != &other) Assign(other);
    return *this;
  }
  virtual ~CNUVLine() { DestroyIcon(); }

  // --- virtual operations ------------------------------------------------
  // Reset, then Copy.
  virtual void Assign(const CNUVLine& source);
  // The registry form; 0 or the registry's error number.
  virtual plat::ErrorCode LoadSave(plat::HKey key, bool load);
  plat::ErrorCode Load(plat::HKey key) { return LoadSave(key, true); }
  plat::ErrorCode Save(plat::HKey key) { return LoadSave(key, false); }
  // Clear, Assign, and the record counts as changed.
  virtual void AssignChanged(const CNUVLine& source);

  // --- record operations -------------------------------------------------
  void Reset();
  void DestroyIcon() { icon_.reset(); }
  // Everything but the change counter; the changed flag ends cleared.
  void Copy(const CNUVLine& source);
  // Marks a valid record changed, drops the icon, type 0.
  void Clear();
  void SetTypeAndName(std::int32_t type, std::string_view name);
  // Type 4: DevPort; type 1: DevPort (the second parameter); else 0.
  [[nodiscard]] std::uint32_t GetPort() const;
  void SetPort(std::uint32_t port);
  // COM1 <-> COM2 for types 4 and 1; other ports and types stay.
  void TogglePort();
  [[nodiscard]] bool IsValid() const noexcept { return values_.devType != nuvline::kTypeNone && values_.devType != 0; }

  // Values the callers fill (the add-device wizard, the device object).
  void SetTitle(std::string_view title);
  void SetFunctions(std::uint32_t functions);
  void SetParameters(std::uint32_t first, std::uint32_t second);
  void SetIcon(Icon icon) { icon_ = std::move(icon); }

  [[nodiscard]] bool changed() const noexcept { return changed_; }
  [[nodiscard]] std::uint32_t changeCounter() const noexcept { return changeCounter_; }
  [[nodiscard]] std::uint32_t functions() const noexcept { return values_.functions; }
  [[nodiscard]] bool MustNotOpen() const noexcept { return (values_.functions & kNotToBeOpened) != 0; }
  [[nodiscard]] const std::string& title() const noexcept { return values_.title; }
  [[nodiscard]] const Icon& icon() const noexcept { return icon_; }
  [[nodiscard]] std::int32_t devType() const noexcept { return values_.devType; }
  [[nodiscard]] const std::string& devName() const noexcept { return values_.devName; }
  [[nodiscard]] std::uint32_t parameter1() const noexcept { return values_.parameter1; }
  [[nodiscard]] std::uint32_t parameter2() const noexcept { return values_.parameter2; }
  // The COM port's DTE speed (type 4), 0 when none is stored.
  [[nodiscard]] std::uint32_t dteSpeed() const noexcept {
    return values_.devType == nuvline::kTypeCom ? values_.parameter2 : 0;
  }
  [[nodiscard]] const nuvline::LineValues& values() const noexcept { return values_; }

 private:
  plat::ErrorCode LoadFrom(plat::HKey key);
  plat::ErrorCode SaveTo(plat::HKey key);

  bool changed_ = false;
  std::uint32_t changeCounter_ = 0;
  nuvline::LineValues values_;
  Icon icon_;
};

}  // namespace dravinsel
