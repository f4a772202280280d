// libFuzzer target for the INI syntax and the phone manager's INI file
// class. The text is parsed, its key lines are looked up both ways, and the
// file class reads it from disk; then every pair it held is written through
// the file class into a new file, which is closed and opened again: it must
// read back as the same text and give every value that was written, or the
// fuzzer aborts (a value that could add keys or lose its tail is refused by
// the writer, never written wrong).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/inisyntax/IniKeyMap.h"
#include "connect/app/inisyntax/IniSyntax.h"
#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/data/tests/fuzz/FuzzFolder.h"
#include "platform/files/FileContent.h"

namespace {

namespace fs = std::filesystem;
using namespace dravinsel;

void Syntax(std::string_view text) {
  const nuvini::IniParseResult parsed = nuvini::ParseIniText(text);
  nuvini::IniKeyMap map;
  for (const nuvini::IniParsedSection& section : parsed.sections) {
    (void)nuvini::SectionNameFromLine("[" + section.name);
    for (const nuvini::IniPair& pair : section.pairs) {
      map.Set(pair.key, pair.value);
      if (map.Find(pair.key) == nullptr) std::abort();
      (void)map.Find(pair.value, nuvini::IniLookup::Contained);
      (void)nuvini::ParseKeyLine(pair.key + "=" + pair.value);
    }
  }
  if (!map.empty()) map.Remove(map.entries().front().first);
}

struct Written {
  std::string section, key, value;
};

void WrittenThenReadBack(std::string_view text) {
  const fs::path source = fuzzfolder::Folder() / "source.ini";
  const fs::path copy = fuzzfolder::Folder() / "copy.ini";
  std::error_code ec;
  fs::remove(copy, ec);
  fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write, ec);
  if (!plat::WriteWholeFile(source, text)) std::abort();

  CIniFile in(source);
  if (!in.Open(false)) return;
  CIniFile out(copy);
  if (!out.Open(true)) std::abort();
  std::vector<Written> written;
  for (const CIniSection& section : in.sections()) {
    for (const auto& [key, value] : section.values().entries()) {
      if (out.WriteString(section.GetName(), key, value)) written.push_back({section.GetName(), std::string(key), std::string(value)});
    }
  }
  // What the file gives now is what it must give once closed and reopened.
  for (Written& w : written) w.value = out.GetString(w.section, w.key, "\x01missing");
  const std::string before = out.GetText();
  if (!out.Close()) std::abort();
  if (before.empty()) return;  // no section left: the file is deleted
  CIniFile again(copy);
  if (!again.Open(false)) std::abort();
  if (again.GetText() != before || again.IsDamaged()) std::abort();
  for (const Written& w : written) {
    if (again.GetString(w.section, w.key, "\x01missing") != w.value) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzfolder::Prepare("nuv-ini-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Syntax(text);
  WrittenThenReadBack(text);
  return 0;
}
