#pragma once
// The independent vCard / vCalendar parsers the versit tests hold our
// writers against, each run as a separate process on a real file:
//  - libvformat, through the test-only program vformat_dump (tests/oracle),
//    whose answer is read back into objects and properties;
//  - python3-gammu (DecodeVCARD, DecodeVCS), through a script whose answer
//    is one "key=hex" line per entry.
// Also a scoped TZ setting for tests that convert UTC times.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "phonemanager/data/tests/PythonOracle.h"
#include "testing/tests/ChildProcess.h"
#include "testing/TempDir.h"

namespace dravinsel::test {

inline std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One property as libvformat read it.
struct VfProperty {
  std::string name;                 // name and parameters, ';'-joined
  std::vector<std::string> values;  // the decoded fields
  int object = 0;                   // index of the object it belongs to
};

struct VfDump {
  bool parsed = false;
  std::string raw;                    // the program's answer, for messages
  std::vector<std::string> objects;   // object types in order of appearance
  std::vector<VfProperty> properties;

  // The properties whose first name string is `name` (in any object, or in
  // objects of that type).
  [[nodiscard]] std::vector<const VfProperty*> Find(const std::string& name, const std::string& objectType = {}) const {
    std::vector<const VfProperty*> found;
    for (const VfProperty& p : properties) {
      const std::string first = p.name.substr(0, p.name.find(';'));
      if (first != name) continue;
      if (!objectType.empty() && objects[static_cast<std::size_t>(p.object)] != objectType) continue;
      found.push_back(&p);
    }
    return found;
  }
};

inline VfDump RunVformat(const nuvtest::TempDir& dir, const std::string& text) {
  const std::filesystem::path file = dir / "oracle.vcf";
  WriteFile(file, text);
  VfDump dump;
  phonesimtest::ChildProcess child({(phonesimtest::ProgramDir() / "vformat_dump").string(), file.string()});
  child.CloseInput();
  dump.raw = child.ReadAll(10000);
  dump.parsed = child.Wait(10000) == 0;
  std::vector<int> open;
  std::size_t start = 0;
  while (start < dump.raw.size()) {
    std::size_t end = dump.raw.find('\n', start);
    if (end == std::string::npos) end = dump.raw.size();
    const std::string line = dump.raw.substr(start, end - start);
    start = end + 1;
    if (line.rfind("OBJECT ", 0) == 0) {
      dump.objects.push_back(line.substr(7));
      open.push_back(static_cast<int>(dump.objects.size()) - 1);
    } else if (line == "END" && !open.empty()) {
      open.pop_back();
    } else if (line.rfind("PROP ", 0) == 0) {
      dump.properties.push_back({line.substr(5), {}, open.empty() ? 0 : open.back()});
    } else if (line.rfind("VAL ", 0) == 0 && !dump.properties.empty()) {
      const std::size_t blank = line.find(' ', 4);
      dump.properties.back().values.push_back(blank == std::string::npos ? "" : FromHex(line.substr(blank + 1)));
    }
  }
  return dump;
}

// One entry of a gammu decoding: its Type and its Value as text (dates as
// "YYYYmmddTHHMMSS").
struct GammuEntry {
  std::string type;
  std::string value;
};

inline constexpr const char* kGammuDecodeScript = R"PY(
import sys, gammu, datetime
legacy = sys.argv[3] == 'ansi'
out = sys.argv[4]
text = open(sys.argv[2], 'rb').read().decode('latin-1' if legacy else sys.argv[3])
try:
    if sys.argv[1] == 'vcard':
        entry = gammu.DecodeVCARD(text)
    else:
        entry = gammu.DecodeVCS(text)
except Exception as e:
    print('ERROR=' + str(e).encode('utf-8').hex())
    sys.exit(0)
if 'Type' in entry:
    print('Type=' + str(entry['Type']).encode('utf-8').hex())
for e in entry['Entries']:
    v = e['Value']
    if isinstance(v, datetime.datetime):
        v = v.strftime('%Y%m%dT%H%M%S')
    elif isinstance(v, bytes):
        v = v.decode('latin-1')
    else:
        v = str(v)
        if legacy:
            # The module hands its library the text as UTF-8, and the library
            # reads a value without CHARSET byte by byte as Latin-1: undo
            # that hand-over, so the value is what the file's bytes say.
            try:
                v = v.encode('latin-1').decode('utf-8')
            except UnicodeError:
                pass
    print(e['Type'] + '=' + v.encode(out, 'replace').hex())
)PY";

// kind "vcard" or "vcs". gammu decodes text, not bytes: `encoding` is the
// Python name of the file's encoding ("utf-8" for the phone forms), or
// "ansi" for our portable forms, whose values are 8-bit bytes without a
// CHARSET. Values come back as bytes of `valueEncoding` (Latin-1 unless
// told; "utf-8" for texts of every script).
inline std::vector<GammuEntry> RunGammuDecode(const nuvtest::TempDir& dir, const std::string& kind,
                                              const std::string& text, const std::string& encoding,
                                              std::string* raw = nullptr, const std::string& valueEncoding = "latin-1") {
  const std::filesystem::path file = dir / "gammu-input.txt";
  WriteFile(file, text);
  const std::string out =
      RunPython(dir, kGammuDecodeScript, kind + " '" + file.string() + "' " + encoding + " " + valueEncoding);
  if (raw != nullptr) *raw = out;
  std::vector<GammuEntry> entries;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    entries.push_back({line.substr(0, eq), FromHex(line.substr(eq + 1))});
  }
  return entries;
}

inline std::vector<std::string> GammuValues(const std::vector<GammuEntry>& entries, const std::string& type) {
  std::vector<std::string> values;
  for (const GammuEntry& e : entries) {
    if (e.type == type) values.push_back(e.value);
  }
  return values;
}

class ScopedTz {
 public:
  explicit ScopedTz(const std::string& zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
  }
  ~ScopedTz() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace dravinsel::test
