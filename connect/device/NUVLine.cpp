/*
 * Keeps one device record in memory and moves it to and from an open registry key. Loads and
 * stores pass through a LineValues struct, and the numeric parameters live as 32-bit words at the
 * start of the raw parameter block. Setters and store share the changed flag: the setters raise
 * it, and a store counts a change only while it is up. What the words mean depends on the device
 * type, so the type has to be set before a port is set or read.
 */
#include "connect/device/NUVLine.h"

#include <cstring>

namespace nuvgprs {
namespace {

// Title and DevName keep 127 characters and their terminator.
std::string CutLineText(std::string_view text) { return std::string(text.substr(0, nuvline::kTextSize - 1)); }

}  // namespace

// Copies the bytes out because the block is a byte array that need not be aligned for 32-bit
// access. The index counts words, not bytes, and must stay below 32 for the 128-byte block.
std::uint32_t CNUVLine::Word(std::size_t index) const noexcept {
  std::uint32_t value = 0;
  std::memcpy(&value, params_.data() + index * sizeof value, sizeof value);
  return value;
}

void CNUVLine::SetWord(std::size_t index, std::uint32_t value) noexcept {
  std::memcpy(params_.data() + index * sizeof value, &value, sizeof value);
}

int CNUVLine::Reset() {
  changed_ = false;
  changeCounter_ = 0;
  functions_ = static_cast<std::int32_t>(kDefaultFunctions);
  title_.clear();
  icon_ = nullptr;
  devType_ = nuvline::kTypeCleared;
  devName_.clear();
  params_.fill(0);
  devType_ = nuvline::kTypeNone;
  return 0;
}

// The change counter is left alone because it describes the last load of this record, not the
// contents being copied.
void CNUVLine::Copy(const CNUVLine& other) {
  DestroyIcon();
  changed_ = false;
  functions_ = other.functions_;
  title_ = other.title_;
  devType_ = other.devType_;
  devName_ = other.devName_;
  params_ = other.params_;
  icon_ = other.icon_;
}

int CNUVLine::CopyFrom(const CNUVLine& other) {
  (void)Reset();
  Copy(other);
  return 0;
}

// The source must be a different record: CopyFrom resets this one before reading the other, so
// assigning a record to itself would wipe it.
int CNUVLine::Assign(const CNUVLine& other) {
  if (HoldsDevice()) changed_ = true;
  DestroyIcon();
  devType_ = nuvline::kTypeCleared;
  const int result = CopyFrom(other);
  // Set again here because Copy, run inside CopyFrom, has just cleared the flag.
  changed_ = true;
  return result;
}

void CNUVLine::SetTitle(std::string_view title) {
  if (title != title_) changed_ = true;
  title_ = CutLineText(title);
}

// Drops the icon, so SetIcon has to come after this call. The parameter block keeps its old
// contents until one of the device setters overwrites it.
void CNUVLine::SetTypeAndName(std::int32_t type, std::string_view name) {
  DestroyIcon();
  devType_ = type;
  devName_ = CutLineText(name);
  changed_ = true;
}

void CNUVLine::ClearDevice() {
  if (HoldsDevice()) changed_ = true;
  DestroyIcon();
  devType_ = nuvline::kTypeCleared;
}

// A TAPI line keeps its permanent identifier in word 0, so its port goes to word 1. With port 5, a
// COM record gets word 0 = 5, while a TAPI record keeps word 0 and gets word 1 = 5.
void CNUVLine::SetPort(std::uint32_t port) {
  if (devType_ == nuvline::kTypeCom) SetWord(0, port);
  if (devType_ == nuvline::kTypeTapi) SetWord(1, port);
  changed_ = true;
}

std::uint32_t CNUVLine::GetPort() const {
  if (devType_ == nuvline::kTypeCom) return Word(0);
  if (devType_ == nuvline::kTypeTapi) return Word(1);
  return 0;
}

void CNUVLine::SetTapiDevice(std::uint32_t permanentId, std::uint32_t port) {
  if (Word(0) != permanentId) changed_ = true;
  SetWord(0, permanentId);
  SetWord(1, port);
}

void CNUVLine::SetIrdaDevice(std::uint32_t index) {
  if (Word(0) != index) changed_ = true;
  SetWord(0, index);
}

void CNUVLine::SetComDevice(std::uint32_t port, std::uint32_t dteSpeed) {
  if (Word(0) != port || Word(1) != dteSpeed) changed_ = true;
  SetWord(0, port);
  SetWord(1, dteSpeed);
}

// Replaces all 128 bytes, including the two words that parameter1 and parameter2 read.
void CNUVLine::SetParamBlock(const ParamBlock& block) {
  if (block != params_) changed_ = true;
  params_ = block;
}

plat::ErrorCode CNUVLine::Serialize(plat::HKey key, bool load) { return load ? Load(key) : Store(key); }

plat::ErrorCode CNUVLine::Load(plat::HKey key) {
  ClearDevice();
  std::uint32_t changes = 0;
  if (nuvline::ReadChanges(key, &changes) == plat::err::Success) changeCounter_ = changes;
  // Types without values of their own keep the block as it was.
  nuvline::LineValues values;
  // ClearDevice leaves the block untouched, so these words are still the earlier ones and serve as
  // defaults for the load.
  values.parameter1 = Word(0);
  values.parameter2 = Word(1);
  const plat::ErrorCode error = nuvline::LoadValues(key, &values);
  if (error != plat::err::Success) {
    (void)Reset();
    return error;
  }
  devType_ = values.devType;
  title_ = std::move(values.title);
  functions_ = static_cast<std::int32_t>(values.functions);
  devName_ = std::move(values.devName);
  SetWord(0, values.parameter1);
  SetWord(1, values.parameter2);
  return plat::err::Success;
}

plat::ErrorCode CNUVLine::Store(plat::HKey key) {
  nuvline::LineValues values;
  values.devType = devType_;
  values.title = title_;
  values.functions = static_cast<std::uint32_t>(functions_);
  values.devName = devName_;
  values.parameter1 = Word(0);
  values.parameter2 = Word(1);
  if (plat::ErrorCode e = nuvline::StoreValues(key, values)) return e;
  // The values are written either way; an unchanged record just leaves the stored counter as it
  // is.
  if (!changed_) return plat::err::Success;
  if (plat::ErrorCode e = nuvline::CountChange(key)) return e;
  changed_ = false;
  return plat::err::Success;
}

}  // namespace nuvgprs
