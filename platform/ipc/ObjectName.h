#pragma once
// Names of named kernel objects (mutexes, file mappings, pipes) and the files
// that stand for them.
//
// Each named object of the suite is a file in a runtime folder. A name may
// hold any bytes at all: backslashes, slashes, "..", spaces, NUL bytes. The
// functions here turn a name into one file name inside its folder:
//
//   - "Global\" in front of a name puts the object into the machine-wide
//     runtime folder (Location::MachineRuntime), shared by the users of the
//     machine; "Local\" is the same as no prefix: the user's own runtime
//     folder (Location::Runtime, mode 0700). Both prefixes are matched as
//     written; anything else is part of the name.
//   - The file name is "<kind>.<name>" with every byte outside [A-Za-z0-9_.-]
//     written as %XX, so distinct names give distinct files and no name can
//     leave the folder ("..\..\x" becomes "mutex...%5C..%5Cx"). When that is
//     longer than the folder allows (255 bytes, or what is left of the 107
//     bytes of a socket path), the file name becomes "<kind>+<64-bit hash of
//     the whole name>+<as much of the escaped name as fits>". The '+' never
//     appears in the escaped form, so the two forms never meet.
//   - Object names are case-sensitive; pipe names are not (they are folded
//     to lower case first).
//
// Failures: an empty name gives err::InvalidName (123); a name over 260
// bytes (the longest name the callers' platform accepted) gives
// err::FilenameExcedRange (206); a pipe name that does not start with
// "\\.\pipe\" gives err::InvalidName; a runtime folder that cannot be made or
// is not ours gives err::AccessDenied (5).
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Errors.h"

namespace plat {

enum class ObjectKind { Mutex, Mapping, Pipe, PipeLock };
enum class ObjectScope { User, Machine };

inline constexpr std::size_t kMaxObjectNameLength = 260;

struct ObjectNameParts {
  ObjectScope scope = ObjectScope::User;
  std::string_view rest;  // the name without its "Global\" or "Local\" prefix
};

// Pure: splits off the "Global\" or "Local\" prefix.
[[nodiscard]] ObjectNameParts SplitObjectName(std::string_view name) noexcept;

// Pure: the part of "\\.\pipe\NAME" after the prefix (the prefix is matched
// without regard to case), folded to lower case; nothing when the name is
// not a pipe of this machine.
[[nodiscard]] std::optional<std::string> PipeNameRest(std::string_view fullName);

// Pure: the file name of one object (see above); maxLength is at least 40.
[[nodiscard]] std::string ObjectFileName(ObjectKind kind, std::string_view rest, std::size_t maxLength);

struct ObjectLocation {
  std::filesystem::path path;  // empty when error is set
  ErrorCode error = err::Success;
};

// The file of a named mutex or mapping ("Global\X", "Local\X", "X"), in its
// runtime folder (made on first use).
[[nodiscard]] ObjectLocation LocateObject(ObjectKind kind, std::string_view name);

// The socket (ObjectKind::Pipe) or lock file (ObjectKind::PipeLock) of the
// pipe "\\.\pipe\NAME", in the user's runtime folder; the path always fits
// into a Unix-domain socket address.
[[nodiscard]] ObjectLocation LocatePipe(ObjectKind kind, std::string_view fullName);

}  // namespace plat
