/*
 * Turns the name of a mutex, mapping or pipe into the path of the file that stands for it.
 * LocateObject and LocatePipe are the entry points: they split off the prefix, check the name, get
 * the folder of the scope and append what ObjectFileName builds. A bad name is turned down before
 * the folder is asked for, so it never causes one to be made. Name and folder errors come back in
 * the result, with an empty path.
 */
#include "platform/ipc/ObjectName.h"

#include <sys/un.h>

#include <algorithm>
#include <cstdint>
#include <exception>

#include "platform/files/Locations.h"

namespace plat {

namespace {

constexpr std::string_view kGlobalPrefix = "Global\\";
constexpr std::string_view kLocalPrefix = "Local\\";
constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";
constexpr std::size_t kMaxFileName = 255;
// sun_path holds 108 bytes with its terminating NUL.
constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
// The longest hashed head, "pipelock+" with 16 digits and "+", takes 26 bytes, so 40 leaves 14 for
// readable text.
constexpr std::size_t kMinFileNameBudget = 40;

// These texts start the file names, so processes meet on one object only while they agree on them.
std::string_view KindText(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Mutex: return "mutex";
    case ObjectKind::Mapping: return "map";
    case ObjectKind::Pipe: return "pipe";
    case ObjectKind::PipeLock: return "pipelock";
  }
  return "object";
}

bool IsPlain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

std::string Escape(std::string_view rest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(rest.size());
  for (const char ch : rest) {
    // Unsigned keeps the table index within 0..15 for bytes above 0x7F: 0xE9 becomes %E9. '%' is
    // not plain either and becomes %25, so an escape cannot be confused with literal text.
    const auto c = static_cast<unsigned char>(ch);
    if (IsPlain(c)) {
      out += ch;
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

std::uint64_t Fnv1a64(std::string_view kind, std::string_view rest) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  auto feed = [&h](unsigned char c) {
    h ^= c;
    h *= 0x100000001b3ULL;
  };
  for (const char c : kind) feed(static_cast<unsigned char>(c));
  // The zero byte marks where the kind ends; without it "pipe" with "lockx" and "pipelock" with
  // "x" would feed the same bytes.
  feed(0);
  for (const char c : rest) feed(static_cast<unsigned char>(c));
  return h;
}

std::string Hex16(std::uint64_t v) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Filled from the last digit; leading zeros stay, so the width is fixed at 16.
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kHex[v & 0xF];
  return out;
}

ObjectLocation ObjectNameFail(ErrorCode code) { return ObjectLocation{{}, code}; }

// The folder of a scope; LocationPath throws when the folder cannot be made
// or belongs to someone else, which a caller sees as access denied.
std::optional<std::filesystem::path> FolderOf(ObjectScope scope) {
  try {
    return LocationPath(scope == ObjectScope::Machine ? Location::MachineRuntime : Location::Runtime);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The length limit counts the prefix too: after the 7 bytes of "Global\" another 253 pass and 254
// fail.
ErrorCode CheckName(std::string_view whole, std::string_view rest) {
  if (rest.empty()) return err::InvalidName;
  if (whole.size() > kMaxObjectNameLength) return err::FilenameExcedRange;
  return err::Success;
}

}  // namespace

ObjectNameParts SplitObjectName(std::string_view name) noexcept {
  // One prefix at most is removed: "Global\Local\x" keeps "Local\x" as its rest. The rest points
  // into the caller's buffer and must not outlive it.
  if (name.starts_with(kGlobalPrefix)) return {ObjectScope::Machine, name.substr(kGlobalPrefix.size())};
  if (name.starts_with(kLocalPrefix)) return {ObjectScope::User, name.substr(kLocalPrefix.size())};
  return {ObjectScope::User, name};
}

std::optional<std::string> PipeNameRest(std::string_view fullName) {
  if (fullName.size() < kPipePrefix.size()) return std::nullopt;
  std::string folded(fullName);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!std::string_view(folded).starts_with(kPipePrefix)) return std::nullopt;
  return folded.substr(kPipePrefix.size());
}

std::string ObjectFileName(ObjectKind kind, std::string_view rest, std::size_t maxLength) {
  const std::string_view kindText = KindText(kind);
  std::string escaped = Escape(rest);
  // The 1 is the dot. With 255 bytes allowed, a mutex name may escape to 249 bytes before the
  // hashed form takes over.
  if (kindText.size() + 1 + escaped.size() <= maxLength) return std::string(kindText) + "." + escaped;
  std::string hashed = std::string(kindText) + "+" + Hex16(Fnv1a64(kindText, rest)) + "+";
  // The test keeps the subtraction from wrapping below zero. The cut may split a %XX, which does
  // no harm because the hash was taken over the unescaped rest.
  if (hashed.size() < maxLength) hashed += escaped.substr(0, maxLength - hashed.size());
  return hashed;
}

ObjectLocation LocateObject(ObjectKind kind, std::string_view name) {
  const ObjectNameParts parts = SplitObjectName(name);
  if (const ErrorCode e = CheckName(name, parts.rest)) return ObjectNameFail(e);
  const auto folder = FolderOf(parts.scope);
  if (!folder) return ObjectNameFail(err::AccessDenied);
  return ObjectLocation{*folder / ObjectFileName(kind, parts.rest, kMaxFileName), err::Success};
}

ObjectLocation LocatePipe(ObjectKind kind, std::string_view fullName) {
  const auto rest = PipeNameRest(fullName);
  if (!rest) return ObjectNameFail(err::InvalidName);
  if (const ErrorCode e = CheckName(fullName, *rest)) return ObjectNameFail(e);
  const auto folder = FolderOf(ObjectScope::User);
  if (!folder) return ObjectNameFail(err::AccessDenied);
  const std::size_t used = folder->native().size() + 1;
  // Added on the left so that the subtraction below cannot wrap. A folder of 66 bytes just passes
  // with a budget of 40; one of 67 is refused.
  if (used + kMinFileNameBudget > kMaxSocketPath) return ObjectNameFail(err::FilenameExcedRange);
  const std::size_t budget = std::min(kMaxFileName, kMaxSocketPath - used);
  return ObjectLocation{*folder / ObjectFileName(kind, *rest, budget), err::Success};
}

}  // namespace plat
