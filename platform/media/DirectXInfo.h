#pragma once
// What the programs ask about the multimedia runtime: its diagnostic
// provider and the versions of its system files.
//
// The diagnostic provider (CLSID_DxDiagProvider, made through the class
// registry) answers the root container, its "DxDiag_SystemInfo" child and
// in it "dwDirectXVersionMajor", "dwDirectXVersionMinor" (unsigned 32-bit)
// and "szDirectXVersionLetter" (a string). On this platform the answer is
// configured: 9.0c unless SetDirectXDiagnostics says otherwise; an
// unavailable provider cannot be created (REGDB_E_CLASSNOTREG).
//
// File versions come from a table (empty by default: no file of the
// runtime has version information here); tests fill it. SystemDirectory()
// is the folder the runtime's files are looked for in.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace plat {

inline constexpr CLSID CLSID_DxDiagProvider = ParseGuid("{A65B8071-3BFE-4213-9A5B-491DA4461CA7}");
inline constexpr HRESULT CO_E_NOTINITIALIZED = HResultOf(0x800401F0);

struct DxDiagInitParams {
  std::uint32_t dwSize = 16;
  std::uint32_t dwDxDiagHeaderVersion = 111;
  std::int32_t bAllowWHQLChecks = 0;
  void* pReserved = nullptr;
};

struct IDxDiagContainer : IUnknown {
  static constexpr IID kIid = ParseGuid("{7D0F462F-4064-4862-BC7F-933E5058C10F}");
  virtual HRESULT GetChildContainer(const char16_t* name, IDxDiagContainer** child) = 0;
  virtual HRESULT GetProp(const char16_t* name, Variant* value) = 0;
};

struct IDxDiagProvider : IUnknown {
  static constexpr IID kIid = ParseGuid("{9C6B4CB0-23F8-49CC-A3ED-45A55000A6D2}");
  // The header version must be 111; calls before it answer CO_E_NOTINITIALIZED.
  virtual HRESULT Initialize(const DxDiagInitParams* params) = 0;
  virtual HRESULT GetRootContainer(IDxDiagContainer** root) = 0;
};

struct DirectXDiagnostics {
  bool available = true;
  std::uint32_t major = 9;
  std::uint32_t minor = 0;
  std::u16string letter = u"c";
};

// Replaces the provider's answer; returns the previous one.
DirectXDiagnostics SetDirectXDiagnostics(DirectXDiagnostics diagnostics);

[[nodiscard]] std::u16string SystemDirectory();
// Replaces the table of file versions (full path → major.minor.build.revision
// packed as four 16-bit parts, most significant first); returns the previous one.
std::map<std::u16string, std::uint64_t> SetFileVersions(std::map<std::u16string, std::uint64_t> versions);
// The version of a file, or false when it has no version information.
[[nodiscard]] bool GetFileVersion(std::u16string_view path, std::uint64_t& version);

// major.minor.build.revision packed as GetFileVersion gives it.
[[nodiscard]] constexpr std::uint64_t PackFileVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t build,
                                                      std::uint16_t revision) {
  return (std::uint64_t{major} << 48) | (std::uint64_t{minor} << 32) | (std::uint64_t{build} << 16) | revision;
}

}  // namespace plat
