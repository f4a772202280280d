#pragma once
// CNUVLine: the connection manager's record of the one communication device
// in use, the line: the kind of port it is reached through, the port's
// parameters, a title, a display name and an icon. The application keeps the
// current line and loads and stores it in the registry; the add-device
// wizard fills it from a detection result; the device connection opens it;
// the status poller moves its COM port. The registry form (value names,
// types, which values each type keeps, the change counter) is the one the
// phone manager and the diagnostic wizard read too
// (connect/app/lineform/NUVLineRegistryForm.h).
//
//   CNUVLine line;
//   line.SetTypeAndName(nuvline::kTypeCom, "Phone on COM3");
//   line.SetComDevice(3, 115200);              // DevPort, DevDTESpeed
//   if (plat::ErrorCode e = line >> key) ...   // store; 0 or the registry's error
//   if (plat::ErrorCode e = line << key) ...   // load
//
// Device types (DevType): -1 none (after Reset), 0 cleared, 1 TAPI modem line
// (parameter 1 DevID, the line's permanent identifier; parameter 2 DevPort,
// its COM port), 2 controller and channel, 3 IrDA (parameter 1 the device's
// index in the IrDA list), 4 COM port (DevPort, DevDTESpeed, 0 for the port's
// default), 7 wireless LAN adapter (the whole parameter block: the adapter's
// text, which the registry does not keep). A negative Functions value means
// the device connection opens nothing.
//
// The changed flag is set by every setter that changes something, cleared by
// Copy and by a successful store; a store of a changed record raises Changes
// by one, the change counter is what the last load read.
//
// Failure modes: loads and stores give the registry's Win32 numbers (2 for a
// missing value, 234 for a text of 128 bytes or more, 13 for a value of the
// wrong type). A failed load leaves an empty record (DevType -1), never a
// half-read one; a failed store keeps the changed flag, so the next good store
// still counts the change. Nothing is logged here.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "connect/app/lineform/NUVLineRegistryForm.h"
#include "platform/core/Errors.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceTable.h"

namespace nuvgprs {

class CNUVLine {
 public:
  // The device's icon; a copy of the record holds the same picture.
  using Icon = std::shared_ptr<const plat::ResourceImage>;
  static constexpr std::int32_t kTypeWirelessLan = 7;
  static constexpr std::uint32_t kDefaultFunctions = 3;
  static constexpr std::size_t kParamBlockSize = 128;
  using ParamBlock = std::array<std::uint8_t, kParamBlockSize>;

  CNUVLine() { (void)Reset(); }
  CNUVLine(const CNUVLine& other) {
    (void)Reset();
    Copy(other);
  }
  CNUVLine& operator=(const CNUVLine& other) {
    if (this != &other) (void)Assign(other);
    return *this;
  }
  virtual ~CNUVLine() { DestroyIcon(); }

  // --- virtual operations, in their order --------------------------------
  // Reset, then Copy; 0.
  virtual int CopyFrom(const CNUVLine& other);
  // The registry form: a load when `load`, else a store; 0 or the registry's
  // error. The caller opens and closes the key.
  [[nodiscard]] virtual plat::ErrorCode Serialize(plat::HKey key, bool load);
  // Load.
  virtual plat::ErrorCode operator<<(plat::HKey key) { return Serialize(key, true); }
  // Store.
  virtual plat::ErrorCode operator>>(plat::HKey key) { return Serialize(key, false); }
  // Marks the record changed when it held a device, drops the icon, type 0,
  // CopyFrom, and the record ends changed.
  virtual int Assign(const CNUVLine& other);

  // --- record operations -------------------------------------------------
  // Fresh values (see the header); forgets the icon without releasing it.
  int Reset();
  void DestroyIcon() { icon_.reset(); }
  // Everything but the change counter; the changed flag ends cleared.
  void Copy(const CNUVLine& other);
  void SetTitle(std::string_view title);
  void SetTypeAndName(std::int32_t type, std::string_view name);
  // Drops the icon and sets type 0; changed only when it held a device.
  void ClearDevice();
  // Type 4: parameter 1; type 1: parameter 2; always marks changed.
  void SetPort(std::uint32_t port);
  // Type 4: parameter 1; type 1: parameter 2; otherwise 0.
  [[nodiscard]] std::uint32_t GetPort() const;
  // The wizard's setters, called after SetTypeAndName.
  void SetTapiDevice(std::uint32_t permanentId, std::uint32_t port);  // changed when the identifier differs
  void SetIrdaDevice(std::uint32_t index);
  void SetComDevice(std::uint32_t port, std::uint32_t dteSpeed);
  void SetParamBlock(const ParamBlock& block);
  void SetIcon(Icon icon) { icon_ = std::move(icon); }

  [[nodiscard]] bool changed() const noexcept { return changed_; }
  [[nodiscard]] std::uint32_t changeCounter() const noexcept { return changeCounter_; }
  [[nodiscard]] std::int32_t functions() const noexcept { return functions_; }
  [[nodiscard]] const std::string& title() const noexcept { return title_; }
  [[nodiscard]] const Icon& icon() const noexcept { return icon_; }
  [[nodiscard]] std::int32_t devType() const noexcept { return devType_; }
  [[nodiscard]] const std::string& devName() const noexcept { return devName_; }
  [[nodiscard]] const ParamBlock& paramBlock() const noexcept { return params_; }
  [[nodiscard]] std::uint32_t parameter1() const noexcept { return Word(0); }
  [[nodiscard]] std::uint32_t parameter2() const noexcept { return Word(1); }
  // Whether the record names a device (DevType neither -1 nor 0).
  [[nodiscard]] bool HoldsDevice() const noexcept { return devType_ != nuvline::kTypeNone && devType_ != nuvline::kTypeCleared; }

 private:
  [[nodiscard]] std::uint32_t Word(std::size_t index) const noexcept;
  void SetWord(std::size_t index, std::uint32_t value) noexcept;
  plat::ErrorCode Load(plat::HKey key);
  plat::ErrorCode Store(plat::HKey key);

  bool changed_ = false;
  std::uint32_t changeCounter_ = 0;
  std::int32_t functions_ = static_cast<std::int32_t>(kDefaultFunctions);
  std::string title_;
  Icon icon_;
  std::int32_t devType_ = nuvline::kTypeNone;
  std::string devName_;
  ParamBlock params_{};
};

}  // namespace nuvgprs
