/*
 * Owns one open key handle and offers typed reads and writes on top of the regcore calls. Open()
 * and Create() put their result code into the object they return, and a call made while there is
 * no handle answers that code instead of reaching regcore. Typed reads run through Query() and
 * then a regdata decoder; typed writes encode first and then run through Set(). The Query...
 * methods report why a read failed, while the Get... methods replace any failure with the caller's
 * fallback.
 */
#include "platform/registry/RegKey.h"
#include "platform/registry/RegValueBatch.h"

#include <utility>

#include "platform/registry/RegistryCore.h"

namespace plat {

RegKey::~RegKey() { Close(); }

// Taking the handle out of the source leaves a single owner, so it is closed once. The emptied
// source answers err::InvalidHandle from then on.
RegKey::RegKey(RegKey&& other) noexcept
    : key_(std::exchange(other.key_, nullptr)), error_(std::exchange(other.error_, err::InvalidHandle)),
      created_(std::exchange(other.created_, false)) {}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  // Moving an object onto itself must do nothing, since Close() would otherwise release the very
  // handle about to be taken over.
  if (this != &other) {
    // The handle held so far is released first; overwriting key_ directly would leak it.
    Close();
    key_ = std::exchange(other.key_, nullptr);
    error_ = std::exchange(other.error_, err::InvalidHandle);
    created_ = std::exchange(other.created_, false);
  }
  return *this;
}

RegKey RegKey::Open(HKey parent, std::string_view path, RegAccess access) {
  HKey key = nullptr;
  const ErrorCode rc = regcore::Open(parent, path, access, &key);
  return RegKey(key, rc, false);
}

RegKey RegKey::Create(HKey parent, std::string_view path, RegAccess access) {
  HKey key = nullptr;
  bool created = false;
  const ErrorCode rc = regcore::Create(parent, path, access, &key, &created);
  // The flag starts as false, so it reads true only when regcore::Create() has set it.
  return RegKey(key, rc, created);
}

void RegKey::Close() {
  if (key_) (void)regcore::Close(key_);
  // Clearing the handle makes a second Close() harmless, including the one the destructor makes
  // after an explicit call.
  key_ = nullptr;
}

ErrorCode RegKey::Query(std::string_view name, RegValueType* type, RegBytes* data) const {
  if (!key_) return error_;
  return regcore::Query(key_, name, type, data);
}

ErrorCode RegKey::QueryString(std::string_view name, std::string* out) const {
  RegValueType type = 0;
  RegBytes data;
  const ErrorCode rc = Query(name, &type, &data);
  if (rc != err::Success) return rc;
  // An ExpandString is accepted too, but its %NAME% parts come back as written;
  // GetExpandedString() is the method that replaces them. On any failure the caller's string is
  // left untouched.
  if (type != regtype::String && type != regtype::ExpandString) return err::InvalidData;
  *out = regdata::DecodeString(data.data(), data.size());
  return err::Success;
}

namespace {

// A fixed-size number of exactly its type.
template <typename T>
ErrorCode QueryNumber(const RegKey& key, std::string_view name, RegValueType wanted,
                      std::optional<T> (*decode)(const std::uint8_t*, std::size_t), T* out) {
  RegValueType type = 0;
  RegBytes data;
  const ErrorCode rc = key.Query(name, &type, &data);
  if (rc != err::Success) return rc;
  const auto value = decode(data.data(), data.size());
  // Both tests are needed: a Binary value of four bytes decodes as a number but has the wrong
  // type, and a value marked Dword may have been stored with another size.
  if (type != wanted || !value) return err::InvalidData;
  *out = *value;
  return err::Success;
}

}  // namespace

ErrorCode RegKey::QueryDword(std::string_view name, std::uint32_t* out) const {
  return QueryNumber<std::uint32_t>(*this, name, regtype::Dword, regdata::DecodeDword, out);
}

ErrorCode RegKey::QueryQword(std::string_view name, std::uint64_t* out) const {
  return QueryNumber<std::uint64_t>(*this, name, regtype::Qword, regdata::DecodeQword, out);
}

ErrorCode RegKey::QueryMultiString(std::string_view name, std::vector<std::string>* out) const {
  RegValueType type = 0;
  RegBytes data;
  const ErrorCode rc = Query(name, &type, &data);
  if (rc != err::Success) return rc;
  if (type != regtype::MultiString) return err::InvalidData;
  *out = regdata::DecodeMultiString(data.data(), data.size());
  return err::Success;
}

// The type is not looked at, so a value of any type counts. Any failure of the query gives false,
// not just an absent name.
bool RegKey::HasValue(std::string_view name) const { return Query(name, nullptr, nullptr) == err::Success; }

// A value of another type gives the fallback just as a missing one does; callers who must tell the
// two apart use QueryString().
std::string RegKey::GetString(std::string_view name, std::string_view fallback) const {
  std::string value;
  return QueryString(name, &value) == err::Success ? value : std::string(fallback);
}

std::string RegKey::GetExpandedString(std::string_view name, std::string_view fallback) const {
  RegValueType type = 0;
  RegBytes data;
  // Query() is called directly because the type decides what happens next: "%TEMP%" stored as
  // String is returned unchanged, while the same text stored as ExpandString becomes the value of
  // the variable.
  if (Query(name, &type, &data) != err::Success) return std::string(fallback);
  if (type != regtype::String && type != regtype::ExpandString) return std::string(fallback);
  std::string text = regdata::DecodeString(data.data(), data.size());
  return type == regtype::ExpandString ? regdata::ExpandEnvironmentVariables(text) : text;
}

// Widths are not converted: a Qword gives the fallback even when its number would fit into 32
// bits.
std::uint32_t RegKey::GetDword(std::string_view name, std::uint32_t fallback) const {
  std::uint32_t value = 0;
  return QueryDword(name, &value) == err::Success ? value : fallback;
}

std::uint64_t RegKey::GetQword(std::string_view name, std::uint64_t fallback) const {
  std::uint64_t value = 0;
  return QueryQword(name, &value) == err::Success ? value : fallback;
}

std::vector<std::string> RegKey::GetMultiString(std::string_view name, std::vector<std::string> fallback) const {
  std::vector<std::string> value;
  return QueryMultiString(name, &value) == err::Success ? value : fallback;
}

// No type check is made, so the raw bytes of any value are returned; a Dword of 1 written by
// SetDword() comes back as 01 00 00 00.
RegBytes RegKey::GetBinary(std::string_view name, RegBytes fallback) const {
  RegBytes data;
  return Query(name, nullptr, &data) == err::Success ? data : fallback;
}

// The typed setters all end here, which keeps the check for a missing handle in one place. The
// bytes are passed on as given, with no test that they suit the type.
ErrorCode RegKey::Set(std::string_view name, RegValueType type, const RegBytes& data) {
  if (!key_) return error_;
  return regcore::Set(key_, name, type, data.data(), data.size());
}

ErrorCode RegKey::SetString(std::string_view name, std::string_view value) {
  // The terminator is stored with the text, so "abc" takes four bytes and ReadPadding() has
  // nothing to add.
  return Set(name, regtype::String, regdata::EncodeString(value));
}

ErrorCode RegKey::SetExpandString(std::string_view name, std::string_view value) {
  return Set(name, regtype::ExpandString, regdata::EncodeString(value));
}

ErrorCode RegKey::SetDword(std::string_view name, std::uint32_t value) {
  return Set(name, regtype::Dword, regdata::EncodeDword(value));
}

ErrorCode RegKey::SetQword(std::string_view name, std::uint64_t value) {
  return Set(name, regtype::Qword, regdata::EncodeQword(value));
}

ErrorCode RegKey::SetMultiString(std::string_view name, const std::vector<std::string>& items) {
  // Every item is checked before anything is written, so a refused list leaves the stored value as
  // it was. Empty items are allowed and survive a round trip.
  for (const auto& item : items) {
    // An item holding a NUL would come back as two items.
    if (item.find('\0') != std::string::npos) return err::InvalidParameter;
  }
  return Set(name, regtype::MultiString, regdata::EncodeMultiString(items));
}

ErrorCode RegKey::SetBinary(std::string_view name, const RegBytes& data) { return Set(name, regtype::Binary, data); }

ErrorCode RegKey::DeleteValue(std::string_view name) {
  if (!key_) return error_;
  return regcore::DeleteValue(key_, name);
}

ErrorCode RegKey::DeleteSubKey(std::string_view path) {
  if (!key_) return error_;
  return regcore::DeleteKey(key_, path);
}

ErrorCode RegKey::DeleteSubTree(std::string_view path) {
  if (!key_) return error_;
  return regcore::DeleteTree(key_, path);
}

ErrorCode RegKey::Flush() {
  if (!key_) return error_;
  return regcore::Flush(key_);
}

ErrorCode RegKey::EnumSubKey(std::uint32_t index, std::string* name) const {
  if (!key_) return error_;
  return regcore::EnumKey(key_, index, name);
}

ErrorCode RegKey::EnumValue(std::uint32_t index, std::string* name, RegValueType* type, RegBytes* data) const {
  if (!key_) return error_;
  return regcore::EnumValue(key_, index, name, type, data);
}

std::vector<std::string> RegKey::SubKeyNames() const {
  std::vector<std::string> names;
  std::string name;
  // Any result other than success ends the loop, normally err::NoMoreItems past the last index;
  // after another failure the names read so far are returned. Callers who delete subkeys should
  // collect the names here first, because deleting while counting up shifts the indices and skips
  // keys.
  for (std::uint32_t i = 0; EnumSubKey(i, &name) == err::Success; ++i) names.push_back(name);
  return names;
}

std::vector<std::string> RegKey::ValueNames() const {
  std::vector<std::string> names;
  std::string name;
  // The data is not asked for, only the names; the loop ends under the same conditions as in
  // SubKeyNames().
  for (std::uint32_t i = 0; EnumValue(i, &name, nullptr, nullptr) == err::Success; ++i) names.push_back(name);
  return names;
}

}  // namespace plat

namespace plat {

// Works on a bare handle, which stays open and remains the caller's to close.
ErrorCode RegApplyValueChanges(HKey key, std::span<const RegValueChange> changes) {
  return regcore::ApplyValueChanges(key, changes);
}

}  // namespace plat
