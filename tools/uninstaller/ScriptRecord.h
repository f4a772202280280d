#pragma once
// The uninstall script's records: the journal the installer writes as
// "Dezinst32.spt" in the install folder, one fixed 336-byte record per change
// it made to the machine, each stored behind its 32-bit little-endian length
// L (1 to 336; the bytes from L on read as zero). No header; the file ends
// where a length can no longer be read.
//
//   offset size  field
//   0      2     kind (ScriptKind)
//   2      2     reserved
//   4      260   path of a folder or file (kinds 2 and 3 may run on to 331);
//                kind 1: the time stamp text "YYYYMMDDhhmmss"
//   4      4     root key (0x80000000 classes, ..01 user, ..02 machine, ..03 users)
//   8      260   subkey under the root                         (kinds 4, 5, 7)
//   264    4     shared-library count when recorded            (kind 6)
//   268    64    value name                                    (kind 5)
//   332    4     flags (ScriptFlags); kind 1: a free value
//
// Everything here is pure: bytes in, records and texts out, so the reader of
// this outside file is tested on tables and fuzzed. Texts are read up to
// their NUL or the end of their field, never beyond the record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uninstaller {

inline constexpr std::size_t kScriptRecordSize = 336;
inline constexpr std::uint32_t kScriptMaxLength = 336;
inline constexpr char kScriptFileName[] = "Dezinst32.spt";

enum ScriptKind : std::uint16_t {
  kScriptNone = 0,
  kScriptStart = 1,
  kScriptCreateDir = 2,
  kScriptCreateFile = 3,
  kScriptCreateRegKey = 4,
  kScriptCreateRegValue = 5,
  kScriptSharedFile = 6,
  kScriptCreateRegTree = 7,
};

namespace scriptflag {
inline constexpr std::uint32_t DelayIfInUse = 1;
inline constexpr std::uint32_t SelfRegister = 2;
inline constexpr std::uint32_t NoUnInstall = 4;  // CF_NoUnInstall
inline constexpr std::uint32_t Service = 8;
inline constexpr std::uint32_t SelfRegisterToo = 16;
}  // namespace scriptflag

// The predefined root keys as the records store them.
inline constexpr std::uint32_t kScriptRootClasses = 0x80000000u;
inline constexpr std::uint32_t kScriptRootUser = 0x80000001u;
inline constexpr std::uint32_t kScriptRootMachine = 0x80000002u;
inline constexpr std::uint32_t kScriptRootUsers = 0x80000003u;

struct SCRIPTRECORD {
  std::array<std::uint8_t, kScriptRecordSize> bytes{};

  [[nodiscard]] std::uint16_t Kind() const;
  [[nodiscard]] std::uint32_t Flags() const;
  // Kinds 1, 2, 3, 6: the text at offset 4 (kinds 2 and 3 up to offset 331,
  // the others within their 260 bytes).
  [[nodiscard]] std::string Path() const;
  [[nodiscard]] std::uint32_t Root() const;
  [[nodiscard]] std::string SubKey() const;
  [[nodiscard]] std::uint32_t Count() const;
  [[nodiscard]] std::string ValueName() const;

  void SetKind(std::uint16_t kind);
  void SetFlags(std::uint32_t flags);
  // Cut to the field (and to `limit` characters); the rest stays zero.
  void SetPath(std::string_view path, std::size_t limit);
  void SetRoot(std::uint32_t root);
  void SetSubKey(std::string_view subKey);
  void SetCount(std::uint32_t count);
  void SetValueName(std::string_view name);
};

// "None" ... "CreateRegTree", "???" above 7.
[[nodiscard]] std::string_view ScriptKindName(std::uint16_t kind);
// The detail of a Do or Undo line: the path, "%08x\%s" for a key,
// "%08x\%s:%s" for a value, "%s (Ref = %lu)" for a shared file, "%08x\%s\*"
// for a tree, with " (Flags = %X)" when the flags are not zero.
[[nodiscard]] std::string ScriptRecordDetail(const SCRIPTRECORD& record);

// What reading a script's bytes met.
enum class ScriptReadProblem {
  ShortLength,  // fewer than four bytes left for a length (load failed, reading ended)
  BadLength,    // 0 or above 336: "Bad script file format" (load failed, reading stopped)
  ShortRecord,  // fewer bytes left than the length says (load failed)
};

struct ScriptReadResult {
  std::vector<SCRIPTRECORD> records;  // the whole records read before any stop
  std::vector<ScriptReadProblem> problems;
  [[nodiscard]] bool ok() const { return problems.empty(); }
};

[[nodiscard]] ScriptReadResult ReadScriptBytes(std::string_view bytes);
// The stored form of records (each written with the full length 336).
[[nodiscard]] std::string WriteScriptBytes(const std::vector<SCRIPTRECORD>& records);

// What Unify compares: kind, flags and the target folded to upper case (the
// same root and subkey for keys and trees, root, subkey and value name for
// values, the path for the rest). Kinds 0, 1 and 6 have no key: each stands
// for itself (a shared file's entry is one increment of its count).
[[nodiscard]] bool ScriptRecordMerges(const SCRIPTRECORD& record);
[[nodiscard]] std::string ScriptUnifyKey(const SCRIPTRECORD& record);

// Removes every record that a later record of the same key repeats, so each
// target keeps only its last entry, in place; the number removed.
std::size_t UnifyScriptRecords(std::vector<SCRIPTRECORD>& records);

}  // namespace uninstaller
