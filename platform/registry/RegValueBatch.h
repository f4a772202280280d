#pragma once
// Several value changes of one key as one transaction: all of them are made,
// or, when one fails, none is and the key keeps every value it had.
//
// This is how a program replaces a numbered set of values (Profile1,
// Profile2, ...) without a window in which a failed write has left half the
// old set and half the new: the new set and the removal of what is no longer
// in it go in together. Removing a value that does not exist is no error.
//
// Rules and error numbers are those of RegKey.h: the key must be open with
// regaccess::SetValue (else err::AccessDenied); a Dword must be 4 bytes and a
// Qword 8 (err::InvalidParameter, nothing changed); database failures give
// err::RegistryIoFailed or err::BadDbFormat, nothing changed.
#include <span>
#include <string>

#include "platform/registry/RegKey.h"

namespace plat {

struct RegValueChange {
  std::string name;
  bool remove = false;  // true: delete the value; type and data unused
  RegValueType type = regtype::Binary;
  RegBytes data;
};

[[nodiscard]] ErrorCode RegApplyValueChanges(HKey key, std::span<const RegValueChange> changes);

}  // namespace plat
