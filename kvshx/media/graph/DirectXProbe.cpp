/*
 * Finds the installed DirectX version and packs it into one comparable number. ProbeDirectXVersion
 * asks the DxDiag provider first and, unless that yields major, minor and letter, infers the
 * version from the file versions of DirectX libraries in the system directory. Both readers return
 * the three parts through pointers that may be null, and PackDirectXVersion joins them. Nothing is
 * cached, so each call probes anew.
 */
#include "kvshx/media/graph/DirectXProbe.h"

#include <string>

#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/media/DirectXInfo.h"

namespace kvshx {
namespace {

constexpr std::uint64_t DxFileVersion(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  return plat::PackFileVersion(a, b, c, d);
}

// One threshold row: the file, the versions that make it hold (a second,
// for files whose major version 5 line has thresholds of its own), and
// the runtime version it gives.
struct DxFileRow {
  const char16_t* file;
  // Lowest packed file version for which the row holds; where atLeastMajor5 is set, it applies to
  // files of major version 4 alone.
  std::uint64_t atLeast;
  std::uint64_t atLeastMajor5;  // 0: one threshold whatever the major version
  std::uint32_t major;
  std::uint32_t minor;
  char16_t letter;
};

constexpr DxFileRow kDxFileRows[] = {
    {u"ddraw.dll", DxFileVersion(4, 2, 0, 95), 0, 1, 0, u' '},
    {u"ddraw.dll", DxFileVersion(4, 3, 0, 1096), 0, 2, 0, u' '},
    {u"ddraw.dll", DxFileVersion(4, 4, 0, 68), 0, 3, 0, u' '},
    {u"d3drg8x.dll", DxFileVersion(4, 4, 0, 70), 0, 3, 0, u'a'},
    {u"ddraw.dll", DxFileVersion(4, 5, 0, 155), 0, 5, 0, u' '},
    {u"ddraw.dll", DxFileVersion(4, 6, 0, 318), 0, 6, 0, u' '},
    {u"ddraw.dll", DxFileVersion(4, 6, 0, 436), 0, 6, 1, u' '},
    {u"dplayx.dll", DxFileVersion(4, 6, 3, 518), 0, 6, 1, u'a'},
    {u"ddraw.dll", DxFileVersion(4, 7, 0, 700), 0, 7, 0, u' '},
    {u"dinput.dll", DxFileVersion(4, 7, 0, 716), 0, 7, 0, u'a'},
    {u"ddraw.dll", DxFileVersion(4, 8, 0, 400), DxFileVersion(5, 1, 2258, 400), 8, 0, u' '},
    {u"d3d8.dll", DxFileVersion(4, 8, 1, 881), DxFileVersion(5, 1, 2600, 881), 8, 1, u' '},
    {u"d3d8.dll", DxFileVersion(4, 8, 1, 901), DxFileVersion(5, 1, 2600, 901), 8, 1, u'a'},
    {u"mpg2splt.ax", DxFileVersion(6, 3, 1, 885), 0, 8, 1, u'b'},
    {u"dpnet.dll", DxFileVersion(4, 9, 0, 134), DxFileVersion(5, 2, 3677, 134), 8, 2, u' '},
};

// A plain comparison would let any 5.x file pass a 4.x threshold, so rows with two thresholds
// compare each major line with its own. A d3d8.dll of 5.1.2600.881 meets the 8.1 row but not 8.1a,
// which wants 5.1.2600.901. In such a row other major versions never hold.
bool DxRowHolds(const DxFileRow& row, std::uint64_t version) {
  if (row.atLeastMajor5 == 0) return version >= row.atLeast;
  // The first of the four version parts sits in the top 16 bits.
  const std::uint64_t major = version >> 48;
  return (major == 4 && version >= row.atLeast) || (major == 5 && version >= row.atLeastMajor5);
}

// False leaves version unchanged, and covers a missing file as well as one whose version cannot be
// read.
bool SystemFileVersion(const std::u16string& directory, const char16_t* file, std::uint64_t& version) {
  const std::u16string path = directory + u"/" + file;
  return plat::Succeeded(ReadFileVersion(path.c_str(), &version));
}

}  // namespace

// 8.1b gives 0x80102: 8 * 0x10000 + 1 * 0x100 + 2. Either case of a letter ranks 1 to 26; a space,
// a null or any other character ranks 0, so 9.0 without a letter is 0x90000 and sorts below 9.0a.
// Minor must stay below 256 or it would carry into the major part.
std::uint32_t PackDirectXVersion(std::uint32_t major, std::uint32_t minor, char16_t letter) {
  const char16_t lower = letter >= u'A' && letter <= u'Z' ? static_cast<char16_t>(letter + 32) : letter;
  const std::uint32_t rank = lower >= u'a' && lower <= u'z' ? static_cast<std::uint32_t>(lower - u'a' + 1) : 0;
  return major * 0x10000 + minor * 0x100 + rank;
}

plat::HRESULT ProbeDirectXVersion(std::uint32_t* packed) {
  if (packed != nullptr) *packed = 0;
  std::uint32_t major = 0, minor = 0;
  char16_t letter = u' ';
  // The file versions are read only when DxDiag fails, and they overwrite all three values, so
  // parts that DxDiag had already stored do not get mixed in.
  if (plat::Failed(ReadDxDiagVersion(&major, &minor, &letter)) &&
      plat::Failed(ReadDirectXFileVersions(&major, &minor, &letter))) {
    // The file reading answers S_OK in every case today; kept for a reader that could fail.
    return plat::E_FAIL;
  }
  if (packed != nullptr) *packed = PackDirectXVersion(major, minor, letter);
  return plat::S_OK;
}

plat::HRESULT ReadDxDiagVersion(std::uint32_t* major, std::uint32_t* minor, char16_t* letter) {
  // A thread that already has COM answers S_FALSE, a success that still needs its matching
  // CoUninitialize. After a failure there is nothing to balance, and the query is tried all the
  // same.
  const bool comStarted = plat::Succeeded(plat::CoInitialize(nullptr));
  bool gotMajor = false, gotMinor = false, gotLetter = false;
  {
    // The inner block releases these interfaces before CoUninitialize below, after which releasing
    // them could call into an unloaded library.
    plat::ComPtr<plat::IDxDiagProvider> provider;
    plat::ComPtr<plat::IDxDiagContainer> root;
    plat::ComPtr<plat::IDxDiagContainer> system;
    plat::DxDiagInitParams params;
    if (plat::Succeeded(plat::CreateInstance(plat::CLSID_DxDiagProvider, provider)) &&
        plat::Succeeded(provider->Initialize(&params)) && plat::Succeeded(provider->GetRootContainer(root.Put())) &&
        plat::Succeeded(root->GetChildContainer(u"DxDiag_SystemInfo", system.Put()))) {
      plat::Variant value;
      // A property counts only with the expected type; the flag is set even when the caller passed
      // null for that part.
      if (plat::Succeeded(system->GetProp(u"dwDirectXVersionMajor", &value)) && value.vt == plat::VarType::UI4) {
        if (major != nullptr) *major = value.ulVal;
        gotMajor = true;
      }
      if (plat::Succeeded(system->GetProp(u"dwDirectXVersionMinor", &value)) && value.vt == plat::VarType::UI4) {
        if (minor != nullptr) *minor = value.ulVal;
        gotMinor = true;
      }
      if (plat::Succeeded(system->GetProp(u"szDirectXVersionLetter", &value)) && value.vt == plat::VarType::Bstr) {
        // An empty letter string is a valid answer, a release without a letter, and is stored as a
        // null character.
        if (letter != nullptr) *letter = value.bstrVal.empty() ? u'\0' : value.bstrVal[0];
        gotLetter = true;
      }
    }
  }
  if (comStarted) plat::CoUninitialize();
  // All three parts are required. On E_FAIL some outputs may already have been written.
  return gotMajor && gotMinor && gotLetter ? plat::S_OK : plat::E_FAIL;
}

// Returns S_OK in each case; 0.0 with a space for the letter means that no system directory or no
// known file was found.
plat::HRESULT ReadDirectXFileVersions(std::uint32_t* major, std::uint32_t* minor, char16_t* letter) {
  std::uint32_t foundMajor = 0, foundMinor = 0;
  char16_t foundLetter = u' ';
  const std::u16string directory = plat::SystemDirectory();
  if (!directory.empty()) {
    bool anyRow = false;
    for (const DxFileRow& row : kDxFileRows) {
      std::uint64_t version = 0;
      if (!SystemFileVersion(directory, row.file, version) || !DxRowHolds(row, version)) continue;
      foundMajor = row.major;
      foundMinor = row.minor;
      foundLetter = row.letter;
      anyRow = true;
    }
    std::uint64_t d3d9 = 0;
    // The presence of d3d9.dll with a readable version is enough for 9.0, whatever that version
    // is, and overrides the table's result. No letter is derived for 9.0 here.
    if (SystemFileVersion(directory, u"d3d9.dll", d3d9)) {
      foundMajor = 9;
      foundMinor = 0;
      foundLetter = u' ';
    } else if (!anyRow) {
      foundMajor = 0;
      foundMinor = 0;
      foundLetter = u' ';
    }
  }
  if (major != nullptr) *major = foundMajor;
  if (minor != nullptr) *minor = foundMinor;
  if (letter != nullptr) *letter = foundLetter;
  return plat::S_OK;
}

// The output is written on success only, so a caller's initial value survives a failure.
plat::HRESULT ReadFileVersion(const char16_t* path, std::uint64_t* version) {
  if (path == nullptr || version == nullptr) return plat::E_INVALIDARG;
  std::uint64_t found = 0;
  if (!plat::GetFileVersion(path, found)) return plat::E_FAIL;
  *version = found;
  return plat::S_OK;
}

}  // namespace kvshx
