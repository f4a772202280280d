// Profile and shortcut files: golden files of every length written by an
// independent Python struct script, our exports read back by that script,
// bad files refused with nothing changed, the import's name rules, the
// files dropped for import, and the operator database (checked against
// crudini's reading of it).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "connect/app/application/InitCommandSafety.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "platform/core/SystemVersion.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;

// The dial-up phone book until the dial-up wrappers exist: entries by name.
class FakePhoneBook : public IDialUpEntries {
 public:
  // On an unknown name the caller's entry is left untouched. Names are compared exactly, case
  // included.
  bool GetEntry(std::string_view name, DialUpEntry& entry) override {
    const auto it = entries.find(std::string(name));
    if (it == entries.end()) return false;
    entry = it->second;
    return true;
  }
  // Adds an empty entry only when the name is new, so an existing entry keeps its values; SetEntry
  // is what overwrites. With failCreate set nothing is added, which lets a test see what an import
  // does when the phone book refuses.
  bool CreateOrUpdateEntry(const CONNPROFILE& profile) override {
    if (failCreate) return false;
    entries.try_emplace(std::string(ProfileText(profile.szName)));
    return true;
  }
  bool SetEntry(std::string_view name, const DialUpEntry& entry) override {
    entries[std::string(name)] = entry;
    return true;
  }
  std::map<std::string, DialUpEntry> entries;
  bool failCreate = false;
};

// Stands in for the user: it records what the application shows or asks and answers from fields
// the test sets beforehand. By default the answers are no and the file dialog is cancelled.
// Counters and lists grow over the whole test, so a test either clears them or compares with an
// earlier count.
class FilesTestHost : public IAppHost {
 public:
  void ShowMessageRes(std::uint32_t stringId, const std::string& text) override {
    messages.push_back(stringId);
    texts.push_back(text);
  }
  void Beep() override { ++beeps; }
  // The list is replaced at each question and stays as it was when none is asked, so only
  // droppedAsked tells whether a new question came.
  bool ConfirmDroppedImport(const std::vector<DroppedFileSummary>& files) override {
    listed = files;
    ++droppedAsked;
    return acceptDropped;
  }
  int droppedAsked = 0;
  bool ConfirmMissingProgram(const std::string& target) override {
    ++missingAsked;
    return acceptMissing;
  }
  // Keeps the string id alone; the system error code that comes with it is not recorded.
  void ShowErrorRes(std::uint32_t stringId, std::uint32_t error) override { errors.push_back(stringId); }
  // An empty optional means the user cancelled. The chosen path stays set, so one assignment
  // serves several dialogs in a row.
  std::optional<fs::path> AskFileName(const FileDialogRequest& request) override {
    requests.push_back(request);
    return chosen;
  }
  bool ConfirmExportSecrets(const std::string& profileName) override {
    ++secretQuestions;
    return allowSecrets;
  }
  void RebuildShortCutButtons() override { ++buttonRebuilds; }
  std::vector<std::uint32_t> messages;
  std::vector<std::string> texts;
  std::vector<std::uint32_t> errors;
  std::vector<FileDialogRequest> requests;
  std::optional<fs::path> chosen;
  int secretQuestions = 0;
  bool allowSecrets = false;
  int buttonRebuilds = 0;
  std::vector<DroppedFileSummary> listed;
  int beeps = 0;
  int missingAsked = 0;
  bool acceptDropped = false;
  bool acceptMissing = false;
};

// InitProfile comes first because the kind, the name and the access point are written over its
// defaults. GPRS profiles get a plain access point; a test that cares about that field overwrites
// it afterwards.
CONNPROFILE FileProfile(std::uint32_t kind, std::string_view name) {
  CONNPROFILE p;
  InitProfile(p);
  p.dwType = kind;
  SetProfileText(p.szName, name);
  if (kind == kProfileGprs) SetProfileText(p.szAPN, "internet");
  return p;
}

// The record starts zeroed, so its type is 0 unless a test sets one, as those for companion
// programs do.
SHORTCUTINFO FileShortCut(std::string_view name, std::string_view target) {
  SHORTCUTINFO s{};
  SetProfileText(s.szName, name);
  SetProfileText(s.szTarget, target);
  return s;
}

// The string serves only as a byte container; it keeps its length, so zero bytes inside the file
// survive.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = nuvtest::ReadWholeFile(path);
  return {text.begin(), text.end()};
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  nuvtest::WriteWholeFile(path, bytes.data(), bytes.size());
}

// Has the Python script decode the file, so an export is not checked by the code that wrote it.
// Each line is split at its first equals sign, so a value may hold others, and lines without one
// are skipped. Asking the returned map for a field the script did not print gives an empty string.
std::map<std::string, std::string> ScriptFields(const fs::path& file, const fs::path& scratch) {
  const auto run = nuvtest::RunOracle({"/usr/bin/python3", PROFILE_GOLDEN_SCRIPT, "readfile", file.string()}, scratch);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, std::string> fields;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

std::string DottedAddress(const std::array<std::uint8_t, 4>& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

class ProfileFilesTest : public nuvtest::DataRootFixture {
 protected:
  // The base class goes first because dataRoot() is needed for the folders. The program path names
  // a file that is not created here; it tells the application which folder it runs from, and thus
  // where the bundled profiles folder lies.
  void SetUp() override {
    DataRootFixture::SetUp();
    programDir_ = dataRoot() / "install" / "bin";
    fs::create_directories(programDir_ / "profiles");
    app_.emplace(nullptr, &host_);
    app_->SetProgramPath(programDir_ / "NUVGPRS");
    app_->SetDialUpEntries(&phoneBook_);
    scratch_ = dataRoot() / "scratch";
    fs::create_directories(scratch_);
  }
  // The application goes before the base class takes down the data root it works in.
  void TearDown() override {
    app_.reset();
    DataRootFixture::TearDown();
  }
  // Copies the names in list order, so a comparison checks the order of the profiles as well as
  // their presence.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < app_->GetProfileCount(); ++i) names.emplace_back(ProfileText(app_->GetProfile(i).szName));
    return names;
  }
  // Returns the path it was given so that the call can stand directly as an argument of an import.
  fs::path WriteProfileFile(const fs::path& path, const CONNPROFILE& p, const PhoneBookTrailer& t = {}) {
    WriteBytes(path, FormatProfileFile(p, t));
    return path;
  }

  // The application keeps pointers to the phone book and the host. Both are declared before it, so
  // they are destroyed after it.
  FakePhoneBook phoneBook_;
  FilesTestHost host_;
  std::optional<CNUVGPRSApp> app_;
  fs::path programDir_;
  fs::path scratch_;
};

TEST_F(ProfileFilesTest, GoldenFilesOfEveryLengthReadAsTheScriptSays) {
  const auto run = nuvtest::RunOracle({"/usr/bin/python3", PROFILE_GOLDEN_SCRIPT, "files", scratch_.string()}, scratch_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // For each length the script has written the file itself, the record expected from reading it
  // and, for kind 1, the values of its trailer. The file size is checked first, so a script that
  // disagrees about a length stops the test there.
  for (const std::size_t length : kProfileFileLengths) {
    for (const int kind : {1, 3}) {
      const std::string stem = std::to_string(length) + "-" + std::to_string(kind);
      const fs::path file = scratch_ / (stem + ".nuvgprs");
      ASSERT_EQ(fs::file_size(file), length);
      CONNPROFILE read;
      DialUpEntry entry;
      entry.values.winsAlt = {9, 9, 9, 9};
      ASSERT_TRUE(app_->ReadProfileFile(file, read, &entry)) << stem;
      const auto expected = ReadBytes(scratch_ / (stem + ".expected"));
      const auto ours = ProfileBytes(read);
      // Comparing the raw records covers each field at once, and the offset in the message leads
      // to the first one that differs.
      const auto diff = std::mismatch(ours.begin(), ours.end(), expected.begin());
      EXPECT_EQ(diff.first, ours.end()) << stem << ": first difference at offset " << (diff.first - ours.begin());
      EXPECT_EQ(app_->GetProfileFileName(file), std::string(ProfileText(read.szName))) << stem;
      if (kind != 1) continue;
      std::map<std::string, std::string> trailer;
      std::istringstream lines(nuvtest::ReadWholeFile(scratch_ / (stem + ".trailer")));
      for (std::string line; std::getline(lines, line);) trailer[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
      EXPECT_EQ(entry.values.phoneNumber, trailer["number"]) << stem;
      EXPECT_EQ(std::to_string(entry.values.options), trailer["options"]) << stem;
      EXPECT_EQ(DottedAddress(entry.values.ipAddress), trailer["address0"]) << stem;
      EXPECT_EQ(DottedAddress(entry.values.dnsAlt), trailer["address2"]) << stem;
      EXPECT_EQ(DottedAddress(entry.values.winsAlt), length == 5032 ? "9.9.9.9" : trailer["address4"])
          << stem << ": a 5032-byte file keeps the entry's own last address";
    }
  }
}

TEST_F(ProfileFilesTest, ExportedFilesReadByTheScriptWithoutSecretsUnlessAsked) {
  // The order of the three additions gives the indexes used below: 0 is Work, 1 is Cafe and 2 is
  // NoEntry. Only Work gets a phone-book entry; Cafe is a WLAN profile and exports without one.
  CONNPROFILE gprs = FileProfile(kProfileGprs, "Work");
  SetProfileText(gprs.szPassword, "Secret1");
  app_->AddProfile(gprs);
  CONNPROFILE wlan = FileProfile(kProfileWlan, "Cafe");
  wlan.wlan.bWepEnabled = 1;
  wlan.wlan.dwWepKeyLength = 5;
  SetProfileText(wlan.wlan.szWepKey2, "abcde");
  wlan.wlan.dwWepKeyIndex = 1;
  wlan.wlan.bIpSettings = 1;
  SetProfileText(wlan.wlan.szIpAddress, "192.168.0.7");
  app_->AddProfile(wlan);
  app_->AddProfile(FileProfile(kProfileGprs, "NoEntry"));
  DialUpEntry entry;
  entry.values.phoneNumber = "*99***1#";
  entry.values.dns = {8, 8, 4, 4};
  // The options in the file's trailer come from this security block: 0x10 set here must read back
  // as 16.
  entry.security.dwfOptions = 0x10;
  phoneBook_.entries["Work"] = entry;

  // Each profile is exported both ways. Leaving the secrets out blanks the password and the key
  // text only; the key's length and index and the addresses still go out.
  for (const bool secrets : {false, true}) {
    const fs::path work = scratch_ / (secrets ? "work-secrets.nuvgprs" : "work.nuvgprs");
    const fs::path cafe = scratch_ / (secrets ? "cafe-secrets.nuvgprs" : "cafe.nuvgprs");
    ASSERT_TRUE(app_->ExportProfile(0, work, secrets));
    ASSERT_TRUE(app_->ExportProfile(1, cafe, secrets));
    auto fields = ScriptFields(work, scratch_);
    EXPECT_EQ(fields["signature"], "NUVG");
    EXPECT_EQ(fields["length"], "5036");
    EXPECT_EQ(fields["szName"], "Work");
    EXPECT_EQ(fields["szAPN"], "internet");
    EXPECT_EQ(fields["szPassword"], secrets ? "Secret1" : "");
    EXPECT_EQ(fields["trailer.number"], "*99***1#");
    EXPECT_EQ(fields["trailer.options"], "16");
    EXPECT_EQ(fields["trailer.address1"], "8.8.4.4");
    fields = ScriptFields(cafe, scratch_);
    EXPECT_EQ(fields["dwWepKeyLength"], "0") << "the record's copy holds no key block";
    EXPECT_EQ(fields["trailer.keyLength"], "5");
    EXPECT_EQ(fields["trailer.key2"], secrets ? "abcde" : "");
    EXPECT_EQ(fields["trailer.keyIndex"], "1");
    EXPECT_EQ(fields["trailer.ipAddress"], "192.168.0.7");
    // A file that carries a password is the user's alone to read, even
    // where it replaces an older one that others could read.
    for (const fs::path& file : {work, cafe}) {
      // With secrets no group or other permission bit may remain; without them at least one is
      // expected, which shows that the restriction belongs to the secrets and not to exports in
      // general.
      const auto others = fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all);
      EXPECT_EQ(others == fs::perms::none, secrets) << file;
    }
  }
  // Puts a file that others can read under the target name before exporting again, to prove that
  // the new file does not take over the permissions of the one it replaces.
  fs::permissions(scratch_ / "work.nuvgprs", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  fs::rename(scratch_ / "work.nuvgprs", scratch_ / "work-secrets.nuvgprs");
  ASSERT_TRUE(app_->ExportProfile(0, scratch_ / "work-secrets.nuvgprs", true));
  EXPECT_EQ(fs::status(scratch_ / "work-secrets.nuvgprs").permissions() & fs::perms::others_all, fs::perms::none);
  // No .part file may stay beside the finished export.
  EXPECT_FALSE(fs::exists(scratch_ / "work-secrets.nuvgprs.part"));
  // A GPRS profile cannot be written without its phone-book entry, and the failed export must not
  // leave a file behind.
  EXPECT_FALSE(app_->ExportProfile(2, scratch_ / "noentry.nuvgprs", false)) << "its phone-book entry is missing";
  EXPECT_FALSE(fs::exists(scratch_ / "noentry.nuvgprs"));

  app_->AddShortCut(FileShortCut("Browser", "/usr/bin/firefox"));
  ASSERT_TRUE(app_->ExportShortCut(0, scratch_ / "browser.nuvlnk"));
  EXPECT_EQ(fs::file_size(scratch_ / "browser.nuvlnk"), 608u);
  auto fields = ScriptFields(scratch_ / "browser.nuvlnk", scratch_);
  EXPECT_EQ(fields["signature"], "NUVL");
  EXPECT_EQ(fields["szTarget"], "/usr/bin/firefox");
}

TEST_F(ProfileFilesTest, BadFilesAreRefusedWithNothingChanged) {
  app_->AddProfile(FileProfile(kProfileGprs, "Kept"));
  // Saved at once so that the list on disk can be compared after the refusals, not only the one in
  // memory.
  ASSERT_TRUE(app_->SaveProfiles());
  const fs::path good = WriteProfileFile(scratch_ / "good.nuvgprs", FileProfile(kProfileGprs, "New"));
  const auto bytes = ReadBytes(good);
  // The contents are cut or altered from one good 5036-byte file, so each case differs from an
  // accepted file in a single respect. The changed signature, for one, keeps the right length and
  // spoils only the fourth byte.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> content;
  } cases[] = {
      {"empty", {}},
      {"the signature only", {'N', 'U', 'V', 'G'}},
      {"truncated", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 2000)},
      {"one byte short of 5036 and no known length", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1)},
      {"one byte over", [&] { auto b = bytes; b.push_back(0); return b; }()},
      {"a foreign signature", [&] { auto b = bytes; b[3] = 'X'; return b; }()},
      {"a shortcut file", FormatShortCutFile(FileShortCut("S", "x"))},
      {"much too long", std::vector<std::uint8_t>(3 << 20, 'N')},
  };
  for (const Case& c : cases) {
    const fs::path file = scratch_ / "bad.nuvgprs";
    WriteBytes(file, c.content);
    EXPECT_FALSE(app_->ImportProfileFile(file, true, false, nullptr)) << c.what;
    EXPECT_EQ(app_->GetProfileFileName(file), "") << c.what;
    // The same bytes under the same name are offered as a shortcut too. The content decides and
    // not the extension: only the case holding a shortcut file, with its exact size, is taken.
    EXPECT_EQ(app_->ImportShortcutFile(file, true), c.content.size() == kShortCutFileSize) << c.what;
  }
  ASSERT_EQ(app_->ShortCuts().size(), 1u) << "the shortcut file, as a shortcut";
  // Removes the one shortcut that was rightly taken, so that the list can be expected empty at the
  // end.
  app_->ShortCuts().clear();
  EXPECT_FALSE(app_->ImportProfileFile(scratch_ / "missing.nuvgprs", true, false, nullptr));
  EXPECT_FALSE(app_->ImportProfileFile(scratch_, true, false, nullptr)) << "a folder";
  EXPECT_EQ(Names(), std::vector<std::string>{"Kept"});
  // A second application reads the list back from disk and must find only the profile saved at the
  // start.
  CNUVGPRSApp reader(nullptr, nullptr);
  ASSERT_TRUE(reader.LoadProfiles());
  EXPECT_EQ(reader.GetProfileCount(), 1);

  // A shortcut file read whole but of the wrong size is refused without a
  // sound; only one that cannot be opened beeps.
  host_.beeps = 0;
  for (const std::size_t size : {std::size_t{607}, std::size_t{609}, std::size_t{0}, std::size_t{3} << 20}) {
    auto shortcut = FormatShortCutFile(FileShortCut("S", "x"));
    // Cuts or pads with zeros a shortcut file that was valid at 608 bytes, so the size is all that
    // is wrong with it.
    shortcut.resize(size, 0);
    WriteBytes(scratch_ / "bad.nuvlnk", shortcut);
    EXPECT_FALSE(app_->ImportShortcutFile(scratch_ / "bad.nuvlnk", false)) << size;
  }
  EXPECT_EQ(host_.beeps, 0);
  EXPECT_FALSE(app_->ImportShortcutFile(scratch_ / "missing.nuvlnk", false));
  EXPECT_FALSE(app_->ImportShortcutFile(scratch_, false)) << "a folder";
  // One beep for the missing file and one for the folder, neither of which can be opened as a
  // file.
  EXPECT_EQ(host_.beeps, 2);
  EXPECT_TRUE(app_->ShortCuts().empty());
}

// An access point that is not one (it would change the command line to
// the phone) keeps the file out, and the user is told which field; every
// other refusal says what was wrong with the file.
TEST_F(ProfileFilesTest, AFilesUnsafeAccessPointIsRefusedNamingTheField) {
  CONNPROFILE planted = FileProfile(kProfileGprs, "Planted");
  // The quote would close the quoted access point early, and the rest would then reach the phone
  // as further parameters and a second command, +CFUN=0.
  SetProfileText(planted.szAPN, "x\",0,0;+CFUN=0");
  phoneBook_.entries.clear();
  const fs::path file = WriteProfileFile(scratch_ / "planted.nuvgprs", planted);
  // Called directly and not interactively, the import only returns false. The single message
  // expected after the dialog below also proves that nothing was shown here.
  EXPECT_FALSE(app_->ImportProfileFile(file, false, false, nullptr));
  EXPECT_EQ(app_->GetProfileCount(), 0);
  EXPECT_TRUE(phoneBook_.entries.empty()) << "no dial-up entry made for it";

  host_.chosen = file;
  // The dialog version takes its path from the host's chosen file and turns the refusal into
  // message 1541, whose text quotes the access point as it stands in the file. No system error is
  // shown, since the file itself could be read.
  app_->ImportProfileWithDialog();
  ASSERT_EQ(host_.messages, std::vector<std::uint32_t>{1541});
  EXPECT_NE(host_.texts.back().find("access point \"x\",0,0;+CFUN=0\""), std::string::npos) << host_.texts.back();
  EXPECT_TRUE(host_.errors.empty());

  // Dropped, the refusal is shown before the user decides.
  fs::copy_file(file, plat::LocationPath(plat::Location::Temp) / "planted.nuvgprs");
  // False looks for profile files and true for shortcut files. The host declines by default, so
  // the refusal must already be in the list that is put to the user.
  app_->ImportDroppedFiles(false);
  ASSERT_EQ(host_.listed.size(), 1u);
  EXPECT_NE(host_.listed[0].refusal.find("access point"), std::string::npos) << host_.listed[0].refusal;
  EXPECT_EQ(app_->GetProfileCount(), 0);
  host_.messages.clear();
  host_.texts.clear();

  // The access points operators give go in.
  for (const char* apn : {"internet", "web.vodafone.de", "internet.t-mobile", "orange-mib", "INTERNET.GPRS"}) {
    // The access point doubles as the profile's name, so each pass brings a new name and no import
    // is taken for a duplicate.
    CONNPROFILE good = FileProfile(kProfileGprs, apn);
    SetProfileText(good.szAPN, apn);
    EXPECT_TRUE(app_->ImportProfileFile(WriteProfileFile(scratch_ / "good.nuvgprs", good), false, false, nullptr)) << apn;
  }

  struct Case {
    const char* what;
    std::vector<std::uint8_t> content;
    // A fragment to look for in the message, so the rest of the wording can change without
    // breaking the test.
    const char* told;
  } const cases[] = {
      {"not a connection file", {'N', 'U', 'V', 'X'}, "not a connection file"},
      {"a CDMA connection", FormatProfileFile(FileProfile(kProfileCdma, "Cdma"), {}), "CDMA"},
      {"no name", FormatProfileFile(FileProfile(kProfileWlan, ""), {}), "no name"},
  };
  for (const Case& c : cases) {
    host_.messages.clear();
    host_.texts.clear();
    WriteBytes(scratch_ / "bad.nuvgprs", c.content);
    host_.chosen = scratch_ / "bad.nuvgprs";
    app_->ImportProfileWithDialog();
    ASSERT_EQ(host_.messages, std::vector<std::uint32_t>{1541}) << c.what;
    EXPECT_NE(host_.texts.back().find(c.told), std::string::npos) << c.what << ": " << host_.texts.back();
  }
}

TEST_F(ProfileFilesTest, ImportsFollowTheNameRulesAndNeverReplaceAProfile) {
  // The additions give index 0 to Office, 1 to office 2 and 2 to Locked. Index 0 and the final
  // list of names below rely on this order.
  app_->AddProfile(FileProfile(kProfileWlan, "Office"));
  app_->AddProfile(FileProfile(kProfileWlan, "office 2"));
  CONNPROFILE locked = FileProfile(kProfileWlan, "Locked");
  locked.bReadOnly = 1;
  app_->AddProfile(locked);
  const fs::path office = WriteProfileFile(scratch_ / "o.nuvgprs", FileProfile(kProfileWlan, "Office"));
  // Differs from the user's Office only in case and in being read-only, so it must be treated as
  // the same name.
  CONNPROFILE readOnlyFile = FileProfile(kProfileWlan, "OFFICE");
  readOnlyFile.bReadOnly = 1;
  const fs::path officeRo = WriteProfileFile(scratch_ / "ro.nuvgprs", readOnlyFile);
  const fs::path lockedFile = WriteProfileFile(scratch_ / "l.nuvgprs", FileProfile(kProfileWlan, "Locked"));
  const fs::path fresh = WriteProfileFile(scratch_ / "f.nuvgprs", FileProfile(kProfileWlan, "Fresh"));

  int index = 99;
  // Interactive, so a taken name gets a number: Office exists, office 2 takes the number 2 when
  // case is ignored, and 3 is free.
  EXPECT_TRUE(app_->ImportProfileFile(office, true, false, &index));
  EXPECT_EQ(Names().back(), "Office 3") << "the first free number, names compared without case";
  // Not interactive, so nothing is added or renamed. The call still returns true and sets the
  // index to the profile that already has the name, here 0.
  EXPECT_TRUE(app_->ImportProfileFile(office, false, false, &index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(host_.messages.empty()) << "refused without a message";
  EXPECT_TRUE(app_->ImportProfileFile(officeRo, false, false, nullptr));
  EXPECT_EQ(app_->GetProfile(0).bReadOnly, 0u) << "a read-only file does not replace the user's profile";
  // The third argument asks for a read-only import. Such an import is not given a number when its
  // name is taken but is declined with a message, even interactively: 1521 when the existing
  // profile is read-only, as Locked is, and 1517 when it is the user's own, as Office is. Both
  // calls return true.
  EXPECT_TRUE(app_->ImportProfileFile(lockedFile, true, true, nullptr));
  EXPECT_EQ(host_.messages, std::vector<std::uint32_t>{1521});
  EXPECT_TRUE(app_->ImportProfileFile(officeRo, true, true, nullptr));
  EXPECT_EQ(host_.messages.back(), 1517u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Office", "office 2", "Locked", "Office 3"}));
  // The file does not carry the read-only mark itself; the profile gets it from the argument.
  EXPECT_TRUE(app_->ImportProfileFile(fresh, false, true, nullptr));
  EXPECT_EQ(app_->GetProfile(4).bReadOnly, 1u);
}

TEST_F(ProfileFilesTest, ADialUpFileRecreatesItsEntry) {
  CONNPROFILE gsm = FileProfile(kProfileGsmData, "Data call");
  gsm.dwDataCallType = 1;
  // A value outside the known encryption types, to show that the entry receives 3 in its place.
  gsm.dwEncryptionType = 7;
  gsm.bRequirePAP = 0;
  PhoneBookTrailer trailer;
  trailer.phoneNumber = "+33612345678";
  trailer.dns = {80, 10, 246, 2};
  trailer.dnsAlt = {80, 10, 246, 129};
  // The trailer sets the PAP bit while the profile says PAP is not required. The import must clear
  // that bit from the profile and let the unrelated bit 0x1 through.
  trailer.options = kRaseoRequirePAP | 0x1;
  const fs::path file = WriteProfileFile(scratch_ / "gsm.nuvgprs", gsm, trailer);
  ASSERT_TRUE(app_->ImportProfileFile(file, false, false, nullptr));
  const DialUpEntry& entry = phoneBook_.entries.at("Data call");
  EXPECT_EQ(entry.values.phoneNumber, "+33612345678");
  EXPECT_EQ(DottedAddress(entry.values.dns), "80.10.246.2");
  EXPECT_EQ(DottedAddress(entry.values.dnsAlt), "80.10.246.129");
  EXPECT_EQ(entry.security.dwEncryptionType, 3u) << "an unknown encryption type is applied as 3";
  EXPECT_FALSE(entry.security.dwfOptions & kRaseoRequirePAP) << "the profile's security flags win";
  EXPECT_TRUE(entry.security.dwfOptions & 0x1);
  EXPECT_EQ(app_->GetProfile(0).dwDataCallType, 1u);

  // When the phone book refuses the entry the import must fail as a whole, so the list still holds
  // one profile.
  phoneBook_.failCreate = true;
  CONNPROFILE other = FileProfile(kProfileGprs, "Other");
  EXPECT_FALSE(app_->ImportProfileFile(WriteProfileFile(scratch_ / "x.nuvgprs", other), false, false, nullptr));
  EXPECT_EQ(app_->GetProfileCount(), 1);
  phoneBook_.failCreate = false;

  CONNPROFILE cdma = FileProfile(kProfileCdma, "Cdma");
  app_->AddProfile(cdma);
  phoneBook_.entries["Cdma"] = {};
  ASSERT_TRUE(app_->ExportProfile(1, scratch_ / "cdma.nuvgprs", false)) << "a CDMA profile can be exported";
  // Removed before the import, so that a clash of names cannot be what keeps the file out.
  app_->RemoveProfileAt(1);
  EXPECT_FALSE(app_->ImportProfileFile(scratch_ / "cdma.nuvgprs", true, false, nullptr)) << "but not imported";
}

// Before Windows XP a profile file needs its device and its modem first:
// a phone is detected when none is recorded, the modem of its kind is
// declared; a user who is no administrator of an NT system imports only
// interactively, and a dropped file waits while another sets up.
TEST_F(ProfileFilesTest, BeforeWindowsXpAnImportSetsUpTheDeviceAndTheModemFirst) {
  // The last two numbers are how often detection and declaration must have run. An administrator
  // on Windows 2000 without a recorded phone gets one detection, and one declaration only if a
  // phone was found. With a phone recorded only the declaration runs. Without administrator rights
  // a dropped file is refused before detection, while an interactive import goes in with neither
  // step.
  struct Case {
    const char* name;
    plat::SystemVersion system;
    bool administrator;
    bool interactive;
    int lineType;       // the recorded line's type
    bool detects;       // the controller's detection finds a phone
    bool result;
    int detections;
    int declarations;
  } const cases[] = {
      {"Windows XP: nothing to set up", plat::SystemVersion::WindowsXp(), true, false, 0, false, true, 0, 0},
      {"Windows 2000, no device, none found", {true, 5, 0}, true, false, 0, false, false, 1, 0},
      {"Windows 2000, no device, one found", {true, 5, 0}, true, false, 0, true, true, 1, 1},
      {"Windows 2000, a phone recorded", {true, 5, 0}, true, false, 4, false, true, 0, 1},
      {"Windows 2000, no administrator, dropped", {true, 5, 0}, false, false, 0, true, false, 0, 0},
      {"Windows 2000, no administrator, interactive", {true, 5, 0}, false, true, 0, true, true, 0, 0},
      {"Windows 98, no administrator needed", plat::SystemVersion::Windows98(), false, false, 4, false, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The version is shared state outside the application object, so it is set before the new
    // application is built and put back to Windows XP after the loop.
    plat::SystemVersion::SetCurrent(c.system);
    // Replaces the previous application, so each case starts with an empty list; the wiring that
    // SetUp did has to be repeated.
    app_.emplace(nullptr, &host_);
    app_->SetProgramPath(programDir_ / "NUVGPRS");
    app_->SetDialUpEntries(&phoneBook_);
    app_->SetAdministrator(c.administrator);
    app_->GetLine().SetTypeAndName(c.lineType, "Phone");
    int detections = 0;
    int declarations = 0;
    bool nestedRefused = false;
    // Runs in the middle of the import of Office. The second import it starts must be refused
    // while the first is under way, and its file must not show up in the final names. The phone is
    // recorded on the line only when the case says one is found.
    app_->SetDeviceDetectionRun([&] {
      ++detections;
      // A file dropped meanwhile waits for this one.
      nestedRefused = !app_->ImportProfileFile(scratch_ / "nested.nuvgprs", false, false, nullptr);
      if (c.detects) app_->GetLine().SetTypeAndName(4, "Phone");
      return c.detects;
    });
    // Receives the record being imported, before the profile is in the list, so the modem can be
    // matched to its kind.
    app_->SetModemDeclarationRun([&](const CONNPROFILE& record) {
      ++declarations;
      EXPECT_EQ(ProfileText(record.szName), "Office");
      return 12325;
    });
    (void)WriteProfileFile(scratch_ / "nested.nuvgprs", FileProfile(kProfileGprs, "Nested"));
    const fs::path file = WriteProfileFile(scratch_ / "office.nuvgprs", FileProfile(kProfileGprs, "Office"));
    EXPECT_EQ(app_->ImportProfileFile(file, c.interactive, false, nullptr), c.result);
    EXPECT_EQ(detections, c.detections);
    EXPECT_EQ(declarations, c.declarations);
    // The flag means something only if detection ran, since the nested import is tried nowhere
    // else.
    if (detections > 0) EXPECT_TRUE(nestedRefused);
    EXPECT_EQ(Names(), c.result ? std::vector<std::string>{"Office"} : std::vector<std::string>{});
    // The phone book outlives the application, so the entry for Office would otherwise carry over
    // into the next case.
    phoneBook_.entries.clear();
  }
  plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
}

TEST_F(ProfileFilesTest, InitCommandsOutsideTheSafeSetKeepAFileOut) {
  // The lists separate commands by a backslash and an r written out as two characters, or by real
  // line ends; both must be recognised, or a command behind one would go unchecked. One bad
  // command spoils the list: ATE0 alone is harmless, but the ATH after it hangs up. A dial command
  // joined by a semicolon counts too, and a command without its AT prefix is refused.
  const std::vector<std::pair<const char*, bool>> cases{
      {"", true},
      {"AT+CGDCONT=1,\"IP\",\"internet\"", true},
      {"ATE0V1&D2&C1S0=0\\rAT+CGQREQ=1,0,0,0,0,31", true},
      {"at+cbst=71,0,1\\rAT+CRLP?\r\nAT+CMEE=1", true},
      {"AT+CCFC=0,3,\"+339012345\"", false},
      {"AT+CLCK=\"SC\",0,\"1234\"", false},
      {"AT+CPWD=\"SC\",\"0000\",\"1234\"", false},
      {"ATD+339012345;", false},
      {"AT+CGDCONT=1,\"IP\";D123", false},
      {"ATE0\\rATH", false},
      {"AT+CMGS=\"123\"", false},
      {"AT^SYSCFG=2,2", false},
      {"+CGDCONT=1", false},
  };
  for (const auto& [commands, safe] : cases) EXPECT_EQ(IsSafeInitCommandList(commands), safe) << commands;
  // A WLAN profile, to show that the commands are checked whatever the kind of connection.
  CONNPROFILE p = FileProfile(kProfileWlan, "Forwarder");
  SetProfileText(p.szInitCommands, "AT+CCFC=0,3,\"+339012345\"");
  EXPECT_FALSE(app_->ImportProfileFile(WriteProfileFile(scratch_ / "fw.nuvgprs", p), true, false, nullptr));
  EXPECT_EQ(app_->GetProfileCount(), 0);
}

TEST_F(ProfileFilesTest, AShortcutIsReplacedOnlyWhenTheNewOneGoesIn) {
  app_->AddShortCut(FileShortCut("Mail", "/usr/bin/mutt"));
  const fs::path file = scratch_ / "mail.nuvlnk";
  // The program does not exist, and an interactive import therefore asks first. The host declines
  // by default, so the old target must stay; the call still returns true, because the file was
  // valid and the user has decided.
  WriteBytes(file, FormatShortCutFile(FileShortCut("Mail", "/opt/missing/bin/mailer -new")));
  EXPECT_TRUE(app_->ImportShortcutFile(file, true)) << "declined at the question: taken, nothing changed";
  EXPECT_EQ(host_.missingAsked, 1);
  ASSERT_EQ(app_->ShortCuts().size(), 1u);
  EXPECT_EQ(ProfileText(app_->ShortCuts()[0].szTarget), "/usr/bin/mutt");
  // Without the user there is no question: the shortcut of the same name is replaced, not added
  // beside the old one, even though its program is missing.
  EXPECT_TRUE(app_->ImportShortcutFile(file, false)) << "not asked without the user";
  ASSERT_EQ(app_->ShortCuts().size(), 1u);
  EXPECT_EQ(ProfileText(app_->ShortCuts()[0].szTarget), "/opt/missing/bin/mailer -new");
  // The test does not save by itself, so a second application finding the shortcut proves that the
  // import wrote the list to disk.
  CNUVGPRSApp reader(nullptr, nullptr);
  ASSERT_TRUE(reader.LoadShortCuts());
  EXPECT_EQ(reader.ShortCuts().size(), 1u);

  SHORTCUTINFO companion = FileShortCut("Phone manager", "x");
  // This type marks a companion program. The file is well formed and has the right size, so the
  // type alone gets it refused.
  companion.dwType = 0x10001;
  WriteBytes(file, FormatShortCutFile(companion));
  EXPECT_FALSE(app_->ImportShortcutFile(file, false)) << "companion entries never come from a file";
}

TEST_F(ProfileFilesTest, DroppedFilesAreListedAndImportedOnlyOnceTheUserAgrees) {
  const fs::path temp = plat::LocationPath(plat::Location::Temp);
  CONNPROFILE dropped = FileProfile(kProfileGprs, "Dropped");
  SetProfileText(dropped.szProxyAddress, "proxy.example");
  dropped.dwProxyPort = 8080;
  SetProfileText(dropped.szInitCommands, "AT+CGDCONT=1,\"IP\",\"web\"");
  // One file goes into the drop folder and one beside the program, because the two are treated
  // differently after an import. The bundled one has its extension in capitals and must be found
  // all the same.
  const fs::path inTemp = WriteProfileFile(temp / "dropped.nuvgprs", dropped, {});
  const fs::path inProgram = WriteProfileFile(programDir_ / "bundled.NUVGPRS", FileProfile(kProfileWlan, "Bundled"));
  WriteBytes(temp / "junk.nuvgprs", {1, 2, 3});

  app_->ImportDroppedFiles(false);
  EXPECT_EQ(app_->GetProfileCount(), 0) << "the user said no";
  EXPECT_TRUE(fs::exists(inTemp));
  ASSERT_EQ(host_.listed.size(), 3u);
  // Finds a file's summary by path, so the checks do not depend on the order of the list. A file
  // that was not listed gives an empty summary, whose name then fails the comparison.
  const auto listed = [&](const fs::path& file) {
    const auto found = std::find_if(host_.listed.begin(), host_.listed.end(),
                                    [&](const DroppedFileSummary& s) { return s.path == file.string(); });
    return found != host_.listed.end() ? *found : DroppedFileSummary{};
  };
  EXPECT_EQ(listed(inTemp).name, "Dropped");
  EXPECT_EQ(listed(inTemp).accessPoint, "internet");
  EXPECT_EQ(listed(inTemp).proxy, "proxy.example:8080");
  EXPECT_EQ(listed(inTemp).initCommands, "AT+CGDCONT=1,\"IP\",\"web\"");
  EXPECT_TRUE(listed(inTemp).refusal.empty());
  EXPECT_EQ(listed(inProgram).name, "Bundled");
  // A file that is no profile is listed with its reason, then kept aside
  // whole so that no later start offers it again.
  EXPECT_NE(listed(temp / "junk.nuvgprs").refusal.find("not a connection file"), std::string::npos);
  EXPECT_NE(listed(temp / "junk.nuvgprs").refusal.find("junk.nuvgprs.refused"), std::string::npos);
  EXPECT_FALSE(fs::exists(temp / "junk.nuvgprs"));
  EXPECT_EQ(nuvtest::ReadWholeFile(temp / "junk.nuvgprs.refused"), std::string("\1\2\3", 3));

  host_.acceptDropped = true;
  // The files were left in place after the refusal, so the same call offers them again and now
  // imports both.
  app_->ImportDroppedFiles(false);
  EXPECT_EQ(host_.listed.size(), 2u) << "the refused file is not asked about again";
  EXPECT_EQ(app_->GetProfileCount(), 2);
  EXPECT_FALSE(fs::exists(inTemp)) << "imported from the drop folder: deleted";
  EXPECT_TRUE(fs::exists(inProgram)) << "the program's own are kept";
  EXPECT_TRUE(fs::exists(temp / "junk.nuvgprs.refused"));
  // The program's own file stays where it is and its profile exists: the
  // next starts have nothing to ask.
  const int asked = host_.droppedAsked;
  app_->ImportDroppedFiles(false);
  EXPECT_EQ(host_.droppedAsked, asked) << "asked again about " << host_.listed.size() << " files";
  EXPECT_EQ(app_->GetProfileCount(), 2);

  WriteBytes(temp / "tool.nuvlnk", FormatShortCutFile(FileShortCut("Tool", "/usr/bin/tool --x")));
  WriteBytes(programDir_ / "bundled.nuvlnk", FormatShortCutFile(FileShortCut("Bundled tool", "/usr/bin/bundled")));
  app_->ImportDroppedFiles(true);
  ASSERT_EQ(host_.listed.size(), 2u);
  // The drop folder's file comes first in the list, before the program's own.
  EXPECT_EQ(host_.listed[0].target, "/usr/bin/tool --x");
  EXPECT_EQ(app_->ShortCuts().size(), 2u);
  EXPECT_FALSE(fs::exists(temp / "tool.nuvlnk"));
  // Held as the program's file has it: not offered again; changed: offered.
  app_->ImportDroppedFiles(true);
  // The one question counted here is that of the previous import. The tool's file has been deleted
  // since, and the bundled shortcut matches the one held.
  EXPECT_EQ(host_.droppedAsked, asked + 1);
  // The same name with another target: the file is offered again and marked as replacing the
  // shortcut held.
  WriteBytes(programDir_ / "bundled.nuvlnk", FormatShortCutFile(FileShortCut("Bundled tool", "/usr/bin/bundled2")));
  app_->ImportDroppedFiles(true);
  EXPECT_EQ(host_.droppedAsked, asked + 2);
  ASSERT_EQ(host_.listed.size(), 1u);
  EXPECT_TRUE(host_.listed[0].replaces);
}

TEST_F(ProfileFilesTest, TheUserCommandsAskForTheFileAndForTheSecrets) {
  CONNPROFILE wlan = FileProfile(kProfileWlan, "Cafe");
  wlan.wlan.bWepEnabled = 1;
  SetProfileText(wlan.wlan.szWepKey1, "k1k1k");
  app_->AddProfile(wlan);
  // The host has no file chosen yet, which counts as a cancelled dialog. The file is asked for
  // before the secrets, so no question about secrets may follow.
  EXPECT_FALSE(app_->ExportProfileWithDialog(0)) << "cancelled";
  ASSERT_EQ(host_.requests.size(), 1u);
  EXPECT_TRUE(host_.requests[0].save);
  EXPECT_EQ(host_.requests[0].filter, "Connection NUVGPRS (*.nuvgprs)|*.nuvgprs||");
  EXPECT_EQ(host_.requests[0].defaultExtension, ".nuvgprs");
  EXPECT_EQ(host_.requests[0].initialName, "Cafe");
  EXPECT_EQ(host_.secretQuestions, 0);

  for (const bool allow : {false, true}) {
    host_.allowSecrets = allow;
    // Both passes write to the same path, so the second also replaces the first export. The
    // question about secrets comes once per export, hence two in all.
    host_.chosen = scratch_ / "cafe.nuvgprs";
    ASSERT_TRUE(app_->ExportProfileWithDialog(0));
    CONNPROFILE read;
    ASSERT_TRUE(app_->ReadProfileFile(scratch_ / "cafe.nuvgprs", read, nullptr));
    EXPECT_EQ(ProfileText(read.wlan.szWepKey1), allow ? "k1k1k" : "") << allow;
  }
  EXPECT_EQ(host_.secretQuestions, 2);

  // Importing the same file again: interactive, so renamed; then sorted.
  app_->AddProfile(FileProfile(kProfileGprs, "Zgprs"));
  app_->ImportProfileWithDialog();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Zgprs", "Cafe", "Cafe 2"}));
  EXPECT_EQ(host_.requests.back().initialName, "*.nuvgprs");
  EXPECT_FALSE(host_.requests.back().save);
  EXPECT_EQ(host_.requests.back().initialFolder, fs::path(app_->GetProfilesFolder())) << "no install value: beside the program";
  // The suite's folder holds it as "profiles": found whatever its case.
  fs::create_directories(scratch_ / "suite" / "profiles");
  ASSERT_EQ(plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Dravinsel\\Install")
                .SetString("CommonPath", (scratch_ / "suite").string()),
            0u);
  // Cancelling is enough here, because only the folder the dialog starts in is of interest.
  host_.chosen.reset();
  app_->ImportProfileWithDialog();
  EXPECT_EQ(host_.requests.back().initialFolder, scratch_ / "suite" / "profiles");
  host_.chosen = scratch_ / "cafe.nuvgprs";
  host_.chosen = scratch_ / "missing.nuvgprs";
  app_->ImportProfileWithDialog();
  // A file that cannot be opened is reported as a system error through the other host call, not as
  // message 1541.
  EXPECT_EQ(host_.errors, std::vector<std::uint32_t>{1518});

  // An export that writes nothing says why: a dial-up profile without its
  // entry, a file that cannot be written.
  host_.messages.clear();
  app_->AddProfile(FileProfile(kProfileGprs, "No entry"));
  host_.chosen = scratch_ / "no entry.nuvgprs";
  // The profile just added is last in the list, so the count less one is its index.
  EXPECT_FALSE(app_->ExportProfileWithDialog(app_->GetProfileCount() - 1));
  EXPECT_FALSE(fs::exists(scratch_ / "no entry.nuvgprs"));
  host_.chosen = scratch_ / "no such folder" / "cafe.nuvgprs";
  // Index 1 is Cafe after the sorting. A WLAN profile needs no phone-book entry, so the missing
  // folder is the only thing that can stop this export. The two causes have their own messages,
  // 1531 for the entry and 1532 for the file.
  EXPECT_FALSE(app_->ExportProfileWithDialog(1));
  EXPECT_EQ(host_.messages, (std::vector<std::uint32_t>{1531, 1532}));

  // The target is a program that exists, so the interactive import further down does not ask about
  // a missing one; the host would decline that question and the shortcut would stay out.
  app_->AddShortCut(FileShortCut("Web", "/bin/sh -c true"));
  host_.chosen = scratch_ / "web.nuvlnk";
  ASSERT_TRUE(app_->ExportShortCutWithDialog(0));
  EXPECT_EQ(host_.requests.back().filter, "Shortcut NUVLNK (*.nuvlnk)|*.nuvlnk||");
  app_->ShortCuts().clear();
  app_->ImportShortCutWithDialog();
  EXPECT_EQ(app_->ShortCuts().size(), 1u);
  // Only the import has the buttons rebuilt; adding and exporting the shortcut did not.
  EXPECT_EQ(host_.buttonRebuilds, 1);

  // A shortcut file refused for what it holds says what was wrong with it,
  // never a system error that is none; a file that is gone is the system's.
  SHORTCUTINFO companion = FileShortCut("Phone manager", "x");
  companion.dwType = 0x10001;
  std::vector<std::uint8_t> tooLong = FormatShortCutFile(FileShortCut("Long", "x"));
  // One byte more than the 608 of a valid file.
  tooLong.push_back(0);
  struct Refused {
    const char* what;
    std::vector<std::uint8_t> content;
    const char* told;
  } const refused[] = {
      {"609 bytes", tooLong, "not a shortcut file"},
      {"a profile file", FormatProfileFile(FileProfile(kProfileWlan, "Cafe"), {}), "not a shortcut file"},
      {"a companion program", FormatShortCutFile(companion), "companion"},
  };
  for (const Refused& c : refused) {
    // All three records are emptied for each case, so the single message expected belongs to this
    // file and an error left from earlier cannot hide a wrong route.
    host_.messages.clear();
    host_.texts.clear();
    host_.errors.clear();
    WriteBytes(scratch_ / "bad.nuvlnk", c.content);
    host_.chosen = scratch_ / "bad.nuvlnk";
    app_->ImportShortCutWithDialog();
    EXPECT_TRUE(host_.errors.empty()) << c.what;
    ASSERT_EQ(host_.messages, std::vector<std::uint32_t>{1541}) << c.what;
    EXPECT_NE(host_.texts.back().find(c.told), std::string::npos) << c.what << ": " << host_.texts.back();
    EXPECT_EQ(app_->ShortCuts().size(), 1u) << c.what;
  }
  host_.messages.clear();
  host_.chosen = scratch_ / "gone.nuvlnk";
  app_->ImportShortCutWithDialog();
  // The loop cleared the errors last, so this one comes from the missing file.
  EXPECT_EQ(host_.errors, std::vector<std::uint32_t>{1518});
  EXPECT_TRUE(host_.messages.empty());
}

// ---- the operator database ----

class OperatorDatabaseTest : public ProfileFilesTest {
 protected:
  // Writes four bundled profiles and the database that refers to them. The sections are country
  // codes, the keys in them network codes, and Default is the fallback at both levels. WLAN
  // profiles are used because they need no phone-book entry. File names differ from profile names,
  // so the checks show that the names come out of the files.
  void SetUp() override {
    ProfileFilesTest::SetUp();
    host_.acceptDropped = true;
    const fs::path folder = programDir_ / "profiles";
    for (const auto& [file, kind, name] : std::vector<std::tuple<const char*, std::uint32_t, const char*>>{
             {"op-01-a.nuvgprs", kProfileWlan, "Op 01 A"},
             {"op-01-b.nuvgprs", kProfileWlan, "Op 01 B"},
             {"op-default.nuvgprs", kProfileWlan, "Op country"},
             {"world.nuvgprs", kProfileWlan, "World"}}) {
      WriteProfileFile(folder / file, FileProfile(kind, name));
    }
    std::ofstream(folder / "profiles.inf") << "; operator profiles\r\n"
                                              "[208]\r\n"
                                              "01=op-01-a.nuvgprs,op-01-b.nuvgprs\r\n"
                                              "Default=op-default.nuvgprs\r\n"
                                              "Name01=Op 01 A,Op 01 B\r\n"
                                              "10=missing.nuvgprs,../world.nuvgprs,op-default.nuvgprs\r\n"
                                              "20=missing.nuvgprs\r\n"
                                              "[Default]\r\n"
                                              "Default=world.nuvgprs\r\n"
                                              "[Operators]\r\n"
                                              "20801=Orange F,x,01\r\n";
  }
  // Asks the crudini tool for the same key in the same file, as a second opinion on how the
  // database reads. A failing exit stands for a missing key, and the line ends are trimmed because
  // the values end in a carriage return and a newline.
  std::string Crudini(const std::string& section, const std::string& key) {
    const auto run = nuvtest::RunOracle(
        {"/usr/bin/crudini", "--get", (programDir_ / "profiles" / "profiles.inf").string(), section, key}, scratch_);
    if (run.exitCode != 0) return "<missing>";
    std::string out = run.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
};

TEST_F(OperatorDatabaseTest, TheSimsNetworkCountryOrTheDefaultListIsImported) {
  // An IMSI starts with three digits of country and then the network. 20801 finds key 01 in
  // section 208 and brings both its files. 20899 has no key 99, so the Default of section 208
  // serves. 310 has no section, so the Default section does. A network that is listed, as 20820
  // is, does not fall back to the country's list even when none of its files exist.
  struct Case {
    const char* imsi;
    std::vector<std::string> names;
    bool result;
  } cases[] = {
      {"208011234567890", {"Op 01 A", "Op 01 B"}, true},
      {"208991234567890", {"Op country"}, true},
      {"310150123456789", {"World"}, true},
      {"20810", {"Op country"}, true},   // a missing file and one outside the folder are skipped
      {"20820123", {}, false},           // every listed file missing: nothing was imported
      {"", {}, false},
  };
  for (const Case& c : cases) {
    // A new application for each case starts with an empty list, so the names are those of this
    // import alone.
    app_.emplace(nullptr, &host_);
    app_->SetProgramPath(programDir_ / "NUVGPRS");
    EXPECT_EQ(app_->ImportOperatorProfiles(c.imsi), c.result) << c.imsi;
    EXPECT_EQ(Names(), c.names) << c.imsi;
    if (c.names.empty()) continue;
    EXPECT_EQ(app_->Settings().defaultConn, 0) << "the first imported is the default";
    // One automatic operator name is recorded for each profile imported.
    EXPECT_EQ(app_->AutoOperatorNames().size(), c.names.size()) << c.imsi;
  }
  // What the import looked up reads the same with crudini.
  EXPECT_EQ(Crudini("208", "01"), "op-01-a.nuvgprs,op-01-b.nuvgprs");
  EXPECT_EQ(Crudini("208", "Default"), "op-default.nuvgprs");
  EXPECT_EQ(Crudini("Default", "Default"), "world.nuvgprs");
  // The database has no key 99, which confirms that the second case above went through the
  // country's Default.
  EXPECT_EQ(Crudini("208", "99"), "<missing>");
}

TEST_F(OperatorDatabaseTest, ASecondImportForTheSimLeavesTheUsersProfilesAlone) {
  ASSERT_TRUE(app_->ImportOperatorProfiles("20801"));
  // A reference into the application's own list, so the comment changes in place. It is not used
  // once another profile has been added; the last check looks the profile up again by name.
  CONNPROFILE& mine = *app_->FindProfile("Op 01 B");
  SetProfileText(mine.szComment, "changed by the user");
  app_->AddProfile(FileProfile(kProfileWlan, "Mine"));
  ASSERT_TRUE(app_->SaveProfiles());
  // Both listed names exist already, so nothing is added or overwritten, and the call still counts
  // as a success. Neither the changed comment nor the user's own profile may be touched.
  EXPECT_TRUE(app_->ImportOperatorProfiles("20801")) << "the listed profiles exist";
  EXPECT_EQ(Names(), (std::vector<std::string>{"Op 01 A", "Op 01 B", "Mine"}));
  EXPECT_EQ(ProfileText(app_->FindProfile("Op 01 B")->szComment), "changed by the user");
}

}  // namespace
}  // namespace nuvgprs
