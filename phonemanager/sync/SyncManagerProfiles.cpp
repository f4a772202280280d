// The profile store of CSyncManager: the profile list in the registry, the
// values of a profile's section, creation, deletion and moves, the profile
// and backup files, caller groups, ring tones and remembered codes.
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <string>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/device/PhoneProfileKeys.h"
#include "phonemanager/access/device/VirtualPhoneDevice.h"
#include "phonemanager/data/cmdline/GSMSyncCommandLineInfo.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exportfile/ExportFileWriter.h"
#include "phonemanager/data/registry/RegKeyAccess.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/ProfileManageDlg.h"
#include "phonemanager/shell/dialogs/SecretProfileCodes.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/clock/LocaleDates.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/Conversion.h"
#include "platform/text/StringUtil.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

namespace fs = std::filesystem;

namespace {

// Sections of the program's own settings, opened through CAppProfile. The values of a single
// profile live elsewhere, in the section that SectionPath names.
constexpr std::string_view kSettings = "Settings";
constexpr std::string_view kPath = "Path";
// Caller groups and ring tones share the profile's section with its other values. The prefix alone
// tells them apart, and the rest of the value name is the id used as map key.
constexpr std::string_view kCallerGroupPrefix = "CG_";
constexpr std::string_view kRingTonePrefix = "RT_";
// Separates a ring tone's label from its identifier in one stored text, as in "Bell<LIST=12>".
// LoadRingTones splits at this mark and SaveRingTones writes it.
constexpr std::string_view kListOpen = "<LIST=";
constexpr std::size_t kMaxTableText = 260;

// The code kinds a profile can remember (SecretProfileCodes names them).
constexpr int kRememberedKinds[] = {kCodeSimPin, kCodePhonePin, kCodeSimPin2, kCodeSimPuk, kCodeSimPuk2};

CAppProfile App() { return CAppProfile(); }

// A file of the data folder; nothing without a folder, so that no bare name
// is looked for, written or removed in whatever folder the program runs in.
fs::path DataFile(const fs::path& folder, const std::string& name) {
  // An empty result means "no file" to the callers, which test for it before they read or write.
  if (folder.empty()) return {};
  return folder / name;
}

// Files are named by the profile number, not by the list index, so they need no renaming when
// profiles move in the list. The results are dropped: a file that was never written is no reason
// to stop a removal.
void RemoveProfileFiles(const fs::path& folder, int number, bool isVirtual) {
  if (folder.empty()) return;
  (void)CExportFileWriter::DeleteExportFile(folder / plat::Format("Profile_%d.dvz", number));
  (void)CExportFileWriter::DeleteExportFile(folder / plat::Format("Backup_%d.dvz", number));
  if (isVirtual) {
    std::error_code ec;
    // The overload with an error code reports a failed removal there instead of throwing.
    fs::remove(folder / CVirtualPhoneDevice::IniFileName(number), ec);
  }
}

}  // namespace

// --- list ---------------------------------------------------------------------

int CSyncManager::LoadProfileList() {
  // Reads the list state from the registry into the members and returns the default index. Until
  // this has run the count may be negative, which the creating, removing and managing methods take
  // as "not loaded yet".
  const CAppProfile app = App();
  noDisplayProfileHelp_ = app.GetProfileInt(kSettings, "NoDisplayProfileHelp", 0) != 0;
  manualSelectProfile_ = app.GetProfileInt(kSettings, "ManualSelectProfile", 1) != 0;
  const int stored = app.GetProfileInt(kSettings, "NumberProfile", 0);
  // The list is the run of named sections from index 0: a larger stored
  // count (a removal not yet saved) or a section without a name ends it.
  int count = 0;
  while (count < stored) {
    const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, SectionPath(count));
    // With a stored count of 4 and sections 0, 1 and 3, the run stops at the missing index 2 and
    // the count becomes 2. CreateProfileSection writes a name into each new section, so an empty
    // one marks a section that is not a usable profile.
    if (!key || key.GetString("Name").empty()) break;
    ++count;
  }
  numberProfile_ = count;
  newProfile_ = count == 0;
  defaultProfile_ = app.GetProfileInt(kSettings, "DefaultProfile", 0);
  // A stored default of 5 in a list of 3 falls back to 0. An empty list gives 0 as well, so a
  // default of 0 does not prove that a profile exists; ResolveIndex also checks the count.
  if (defaultProfile_ < 0 || defaultProfile_ >= count) defaultProfile_ = 0;
  return defaultProfile_;
}

// Writes the list state held in the members. The result of each write is tested before `ok`, so
// that one failed write does not keep the later ones from being tried.
bool CSyncManager::SaveProfileSettings() {
  CAppProfile app = App();
  bool ok = app.WriteProfileInt(kSettings, "NoDisplayProfileHelp", noDisplayProfileHelp_ ? 1 : 0) == 0;
  ok = app.WriteProfileInt(kSettings, "ManualSelectProfile", manualSelectProfile_ ? 1 : 0) == 0 && ok;
  ok = app.WriteProfileInt(kSettings, "DefaultProfile", defaultProfile_) == 0 && ok;
  // A negative count means the list was not loaded; it is stored as 0.
  ok = app.WriteProfileInt(kSettings, "NumberProfile", std::max(numberProfile_, 0)) == 0 && ok;
  return ok;
}

bool CSyncManager::IsAutoProfileSelection() const {
  return numberProfile_ > 0 && !manualSelectProfile_ && defaultProfile_ >= 0;
}

// Turns an index argument into a usable one: -1 stands for the default profile, and what lies
// outside the list comes back as -1. With 3 profiles and default 2, -1 gives 2, 1 gives 1 and 3
// gives -1. While the list is not loaded the count is negative, so every index is refused.
int CSyncManager::ResolveIndex(int index) const {
  if (index == -1) index = defaultProfile_;
  return index >= 0 && index < numberProfile_ ? index : -1;
}

// Builds the path without checking the index. CreateProfileSection relies on that, since it needs
// the section one past the end of the list.
std::string CSyncManager::SectionPath(int index) const {
  return plat::Format("%s\\Profile_%d", kAppRegistryKey, index);
}

// --- values ---------------------------------------------------------------------

std::string CSyncManager::GetProfileString(std::string_view name, int index) const {
  index = ResolveIndex(index);
  if (index < 0) return {};
  return plat::RegKey::Open(plat::HKeyCurrentUser, SectionPath(index)).GetString(name);
}

// An index outside the list gives 0, whatever default was passed; the default applies only to a
// value missing from a profile of the list. Callers for which 0 is a meaningful answer must check
// the index themselves, as the file path methods do.
int CSyncManager::GetProfileInt(std::string_view name, int index, int defaultValue) const {
  index = ResolveIndex(index);
  if (index < 0) return 0;
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, SectionPath(index));
  // The registry holds unsigned 32-bit values. A -1 is stored as 4294967295 and the cast turns it
  // back into -1, which the number type map uses for "not mapped".
  return static_cast<int>(key.GetDword(name, static_cast<std::uint32_t>(defaultValue)));
}

bool CSyncManager::WriteProfileString(std::string_view name, std::string_view value, int index) {
  index = ResolveIndex(index);
  if (index < 0) return false;
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, SectionPath(index));
  return key && key.SetString(name, value) == plat::err::Success;
}

// Works on the default profile only. The aim is that the value is absent afterwards, so a missing
// section and a missing value both count as success.
bool CSyncManager::DeleteProfileValue(std::string_view name) {
  const int index = ResolveIndex(-1);
  if (index < 0) return false;
  plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, SectionPath(index), plat::regaccess::AllAccess);
  if (!key) return true;
  const plat::ErrorCode result = key.DeleteValue(name);
  return result == plat::err::Success || result == plat::err::FileNotFound;
}

bool CSyncManager::WriteProfileInt(std::string_view name, int value, int index) {
  index = ResolveIndex(index);
  if (index < 0) return false;
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, SectionPath(index));
  return key && key.SetDword(name, static_cast<std::uint32_t>(value)) == plat::err::Success;
}

int CSyncManager::GetProfileNumber(int index) const { return GetProfileInt("ProfileNumber", index, 0); }
bool CSyncManager::IsVirtualProfile(int index) const { return GetProfileInt("Virtual", index, 0) == 1; }
std::string CSyncManager::GetProfileName(int index) const { return GetProfileString("Name", index); }
std::string CSyncManager::GetProfileManufacturer(int index) const {
  return GetProfileString(profilekey::kProfileManufacturer, index);
}
std::string CSyncManager::GetProfileModel(int index) const { return GetProfileString(profilekey::kProfileModel, index); }
std::string CSyncManager::GetProfileComment(int index) const { return GetProfileString("ProfileComment", index); }

// The user's own text wins; without one, the stored serial value stands in for it. GetSIMText does
// the same with the subscriber value.
std::string CSyncManager::GetPhoneText(int index) const {
  std::string text = GetProfileString("PhoneComment", index);
  return text.empty() ? GetProfileString(profilekey::kProfileSerial, index) : text;
}

std::string CSyncManager::GetSIMText(int index) const {
  std::string text = GetProfileString("SIMComment", index);
  return text.empty() ? GetProfileString(profilekey::kProfileSubscriber, index) : text;
}

bool CSyncManager::IsContactIncremental(int index) const {
  // The inner read supplies the default of the outer one: the Enabled value decides when it is
  // stored, otherwise the Compatible value does, and with neither the answer is no. A stored
  // Enabled of 0 therefore switches the feature off even where Compatible is 1. Events and tasks
  // follow the same rule.
  return GetProfileInt("PSContactEnabled", index, GetProfileInt("PSContactCompatible", index, 0)) != 0;
}
bool CSyncManager::IsEventIncremental(int index) const {
  return GetProfileInt("PSEventEnabled", index, GetProfileInt("PSEventCompatible", index, 0)) != 0;
}
bool CSyncManager::IsTaskIncremental(int index) const {
  return GetProfileInt("PSTaskEnabled", index, GetProfileInt("PSTaskCompatible", index, 0)) != 0;
}

bool CSyncManager::ProfileTypeMatches(int index, std::string_view type) const {
  // Virtual profiles fit every type, and an empty type accepts every profile. A real profile
  // without a stored type matches only that empty type.
  if (IsVirtualProfile(index) || type.empty()) return true;
  const std::string stored = GetProfileString("ProfileType", index);
  return !stored.empty() && stored == type;
}

// --- creation, deletion, moves ------------------------------------------------------

// Writes a whole new section at index numberProfile_ and only then counts
// it: a failure removes what was written and changes no list value. The
// next profile number is taken first, so a number once handed out is never
// given again even when the program stops half-way.
bool CSyncManager::CreateProfileSection(bool isVirtual, const CNUVLine* line) {
  if (numberProfile_ < 0) (void)LoadProfileList();
  const int index = numberProfile_;
  const std::string section = SectionPath(index);
  CAppProfile app = App();
  // The number and the index are separate. With three profiles and a stored ProfileNumber of 4,
  // the new section is Profile_3, its number is 4, its default name is "Profile 4" and the stored
  // value becomes 5. The number names the files, so reusing one could give a new profile the data
  // of a removed one.
  const int number = app.GetProfileInt(kSettings, "ProfileNumber", 0);
  if (app.WriteProfileInt(kSettings, "ProfileNumber", number + 1) != 0) return false;
  // A section left beyond the count by an earlier removal is not this profile's.
  (void)CRegKeyAccess::DeleteTree(plat::HKeyCurrentUser, section);
  bool ok = false;
  {
    // The key lives in this inner block, so that it is released before a failed section is deleted
    // below.
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, section);
    ok = static_cast<bool>(key);
    // Once a write has failed, `ok` short-circuits the remaining ones, so the calls below can
    // follow one another without a check after each.
    const auto text = [&](std::string_view name, std::string_view value) {
      ok = ok && key.SetString(name, value) == plat::err::Success;
    };
    const auto integer = [&](std::string_view name, int value) {
      ok = ok && key.SetDword(name, static_cast<std::uint32_t>(value)) == plat::err::Success;
    };
    text("Name", texts_.name.empty() ? plat::Format("Profile %d", number) : texts_.name);
    text("ProfileComment", texts_.profileComment);
    text("PhoneComment", texts_.phoneComment);
    text("SIMComment", texts_.simComment);
    integer("Virtual", isVirtual ? 1 : 0);
    integer("ProfileNumber", number);
    // A virtual profile takes its memory sizes from capacities_ and a fixed device name. A real
    // one gets the type given on the command line and the connection line instead.
    if (isVirtual) {
      integer(profilekey::kMemSmsSim.name, capacities_.simMessages);
      integer(profilekey::kMemSmsPhone.name, capacities_.phoneMessages);
      integer(profilekey::kMemTelSim.name, capacities_.simPhonebook);
      integer(profilekey::kMemTelPhone.name, capacities_.phonePhonebook);
      text("DevName", LoadText(synctext::kVirtualDevName));
    } else {
      // Without a command line an empty type is stored, and ProfileTypeMatches then lists the
      // profile only when no type is asked for.
      text("ProfileType", commandLine_ != nullptr ? commandLine_->GetProfileType() : std::string());
      if (ok && line != nullptr) {
        CNUVLine copy = *line;
        ok = copy.Save(key.handle()) == plat::err::Success;
      }
    }
  }
  if (!ok) {
    (void)CRegKeyAccess::DeleteTree(plat::HKeyCurrentUser, section);
    return false;
  }
  // The new section lies right behind the last one, so raising the count by one is enough to make
  // it part of the list. It also becomes the default profile.
  numberProfile_ = index + 1;
  defaultProfile_ = index;
  newProfile_ = true;
  return SaveProfileSettings();
}

// The line comes from the registry key named on the command line if that can be opened and loaded,
// otherwise from the wizard. A missing shell or a wizard that does not succeed ends the creation
// before a profile number is used up.
bool CSyncManager::CreateProfile() {
  CNUVLine line;
  bool haveLine = false;
  if (commandLine_ != nullptr && commandLine_->GetLineKeyRoot() != nullptr) {
    const plat::RegKey key = commandLine_->OpenRegLineKey();
    haveLine = key && line.Load(key.handle()) == plat::err::Success;
  }
  if (!haveLine) {
    if (shell_ == nullptr || !shell_->RunAddDeviceWizard(line)) return false;
  }
  return CreateProfileSection(false, &line);
}

bool CSyncManager::CreateVirtualProfile() { return CreateProfileSection(true, nullptr); }

bool CSyncManager::SelectOrCreateVirtualProfile() {
  // The current phone data is reset before the default index changes under it.
  ResetPhoneData();
  if (numberProfile_ < 0) (void)LoadProfileList();
  for (int i = 0; i < numberProfile_; ++i) {
    if (IsVirtualProfile(i)) {
      // The first virtual profile in list order is reused. The choice is made in memory only; this
      // path does not save the settings.
      defaultProfile_ = i;
      return true;
    }
  }
  // CreateProfileSection takes its texts and sizes from these members, so they have to be filled
  // before the call. Whatever they held before is replaced.
  texts_ = {LoadText(synctext::kDemoName), LoadText(synctext::kDemoComment), LoadText(synctext::kDemoPhone),
            LoadText(synctext::kDemoSim)};
  capacities_ = VirtualCapacities{};
  return CreateVirtualProfile();
}

// Deletes one section and nothing more: the count stays and later sections do not move up.
// RemoveProfile is the method that also closes the gap. Only negative indexes are refused, so a
// section beyond the count can be deleted too.
bool CSyncManager::DeleteProfile(int index, bool withFiles) {
  if (index == -1) index = defaultProfile_;
  if (index < 0) return false;
  const std::string section = SectionPath(index);
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, section);
  if (!key) return false;
  if (withFiles) {
    // The number and the virtual flag decide which files belong to the profile. They are stored in
    // the section, so they must be read before it is deleted.
    RemoveProfileFiles(GetDataFolder(), static_cast<int>(key.GetDword("ProfileNumber", 0)),
                       key.GetDword("Virtual", 0) == 1);
  }
  // The remembered codes go with the profile.
  for (const int kind : kRememberedKinds) {
    (void)secrets_.Remove(section + "/" + std::string(GetPinStateName(kind)));
  }
  return CRegKeyAccess::DeleteTree(plat::HKeyCurrentUser, section) == plat::err::Success;
}

// Replaces the target section and its remembered codes with those of the source, which stays as it
// is. Neither index is checked against the count.
bool CSyncManager::CopyProfileSection(int from, int to) {
  if (from < 0 || to < 0 || from == to) return false;
  const std::string target = SectionPath(to);
  (void)CRegKeyAccess::DeleteTree(plat::HKeyCurrentUser, target);
  if (CRegKeyAccess::CopyTree(plat::HKeyCurrentUser, SectionPath(from), nullptr, target) != plat::err::Success) {
    return false;
  }
  // The codes are kept by section name: they follow the section.
  const std::string source = SectionPath(from);
  // Each code of the target is removed even if the source has none of that kind; otherwise the
  // copied profile would keep a code of the one it replaced.
  for (const int kind : kRememberedKinds) {
    const std::string state(GetPinStateName(kind));
    (void)secrets_.Remove(target + "/" + state);
    if (const std::optional<std::string> code = secrets_.Get(source + "/" + state)) {
      (void)secrets_.Put(target + "/" + state, *code);
    }
  }
  return true;
}

// The name a removed profile's section has between the change that takes it
// out of the list and the deletion of its contents.
std::string CSyncManager::RemovedSectionName(int index) { return plat::Format("RemovedProfile_%d", index); }

bool CSyncManager::RemoveProfileSections(const std::vector<int>& removed) {
  // Success with nothing to do: ManageProfiles calls this after every confirmed dialog, whether or
  // not a profile was marked.
  if (removed.empty()) return true;
  // Every section keeps its place until one registry change takes the
  // removed ones out and moves each later one down over the gaps: a refused
  // change leaves the list, its count and every file as they were, and no
  // profile is left beyond the count where a new one would replace it.
  std::vector<std::string> names;
  std::vector<plat::SubKeyRename> renames;
  // The list must be loaded by now, because a negative count would turn into a huge size here.
  // Both callers see to that. Each profile adds at most two names, so the strings are not
  // reallocated while the list is built.
  names.reserve(2 * static_cast<std::size_t>(numberProfile_));
  std::vector<std::pair<int, int>> moves;  // from, to
  int gone = 0;
  // With four profiles and {1} removed, Profile_0 is skipped, Profile_1 becomes RemovedProfile_1,
  // Profile_2 becomes Profile_1 and Profile_3 becomes Profile_2. `moves` then holds (2,1) and
  // (3,2), and `gone` is 1.
  for (int i = 0; i < numberProfile_; ++i) {
    const bool removing = std::find(removed.begin(), removed.end(), i) != removed.end();
    // Profiles before the first removed one keep their index and need no rename.
    if (!removing && gone == 0) continue;
    names.push_back(plat::Format("Profile_%d", i));
    if (removing) {
      const std::string parked = RemovedSectionName(i);
      // Left by a removal whose last step failed: it was already taken out.
      (void)CRegKeyAccess::DeleteTree(plat::HKeyCurrentUser, plat::Format("%s\\%s", kAppRegistryKey, parked));
      names.push_back(parked);
      ++gone;
    } else {
      names.push_back(plat::Format("Profile_%d", i - gone));
      moves.emplace_back(i, i - gone);
    }
  }
  // The names lie in pairs, old then new. The renames keep index order, so a name is vacated by an
  // earlier entry before a later entry takes it.
  for (std::size_t k = 0; k + 1 < names.size(); k += 2) renames.push_back({names[k], names[k + 1]});
  const plat::ErrorCode rc = CRegKeyAccess::RenameSubKeys(plat::HKeyCurrentUser, kAppRegistryKey, renames);
  if (rc != plat::err::Success) {
    if (log_ != nullptr) {
      nuvgprs::LogTrace(log_, 'E', 0, plat::Format("Profiles not removed: the registry refused the change (%u)", rc));
    }
    return false;
  }
  // The remembered codes are kept by section name: the removed ones go, the
  // moved ones follow their sections (in index order, so that no code is
  // overwritten before it moved).
  for (const int i : removed) {
    // This has to come before the moves: a later profile may take over a removed index, and
    // clearing that index afterwards would delete the code just moved there.
    for (const int kind : kRememberedKinds) (void)secrets_.Remove(SectionPath(i) + "/" + std::string(GetPinStateName(kind)));
  }
  for (const auto& [from, to] : moves) {
    for (const int kind : kRememberedKinds) {
      const std::string state(GetPinStateName(kind));
      const std::string source = SectionPath(from) + "/" + state;
      const std::string target = SectionPath(to) + "/" + state;
      (void)secrets_.Remove(target);
      // A moved profile without a code of this kind leaves none at its new index, since the target
      // was cleared first.
      if (const std::optional<std::string> code = secrets_.Get(source)) (void)secrets_.Put(target, *code);
      (void)secrets_.Remove(source);
    }
  }
  // Files go only after the registry change has succeeded. A profile still in the list therefore
  // never loses its files to a refused removal.
  const fs::path folder = GetDataFolder();
  for (const int i : removed) {
    const std::string parked = plat::Format("%s\\%s", kAppRegistryKey, RemovedSectionName(i));
    {
      // The section was renamed, so its number and virtual flag are now read under the parked
      // name. The block releases the key before the tree is deleted.
      const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, parked);
      RemoveProfileFiles(folder, static_cast<int>(key.GetDword("ProfileNumber", 0)), key.GetDword("Virtual", 0) == 1);
    }
    (void)CRegKeyAccess::DeleteTree(plat::HKeyCurrentUser, parked);
  }
  // Only the member changes here; the caller saves it. If the program stops before that, the
  // stored count is too large, and LoadProfileList ends the list at the first missing section.
  numberProfile_ -= gone;
  return true;
}

// Removes one profile with its files and codes and closes the gap. Unlike other methods it does
// not take -1 for the default profile.
bool CSyncManager::RemoveProfile(int index) {
  if (numberProfile_ < 0) (void)LoadProfileList();
  if (index < 0 || index >= numberProfile_) return false;
  // The open profile's device is let go first: what it writes on leaving
  // goes into its own section, not into the one that moves to its index.
  if (index == defaultProfile_) ResetPhoneData();
  if (!RemoveProfileSections({index})) return false;
  const int current = defaultProfile_;
  // With default 3, removing 1 gives 2, so the same profile stays the default. If the default
  // itself is removed, its index now belongs to the next profile, or 0 is taken when it was the
  // last.
  if (defaultProfile_ > index) --defaultProfile_;
  if (defaultProfile_ >= numberProfile_) defaultProfile_ = 0;
  // The open profile's device follows its section to the new index.
  if (device_ != nullptr && defaultProfile_ != current) device_->SetProfile(this, defaultProfile_);
  return SaveProfileSettings();
}

// --- management ---------------------------------------------------------------------

namespace {

// The registry names of the management dialog's read choices and
// incremental flags, in the dialog's order.
constexpr std::string_view kManagedReadKeys[4] = {"LoadPBKey", "LoadSMSKey", "LoadEVKey", "LoadTDKey"};
constexpr std::string_view kManagedIncrementalKeys[3] = {"PSContactEnabled", "PSEventEnabled", "PSTaskEnabled"};

}  // namespace

// Shows the profiles of the wanted type, then applies the edits, the removals and the choice of
// profile, in that order. Returns true only when the user asked to load a profile; defaultProfile_
// then names the one to load.
bool CSyncManager::ManageProfiles() {
  if (RefuseWhenBusy()) return false;
  if (numberProfile_ < 0) (void)LoadProfileList();
  const std::string type = commandLine_ != nullptr ? commandLine_->GetProfileType() : std::string();
  // Maps dialog entries to list indexes. If profile 1 of three is of another type, entries 0 and 1
  // stand for profiles 0 and 2.
  std::vector<int> listed;
  for (int i = 0; i < numberProfile_; ++i) {
    if (ProfileTypeMatches(i, type)) listed.push_back(i);
  }
  CProfileManageDlg dlg(frame_, frame_ != nullptr ? frame_->MainWindow() : nullptr);
  dlg.SetProfileCount(static_cast<int>(listed.size()));
  for (std::size_t k = 0; k < listed.size(); ++k) {
    const int i = listed[k];
    const int entry = static_cast<int>(k);
    dlg.SetProfileEntry(entry, i, GetProfileName(i), GetPhoneText(i), GetSIMText(i), GetProfileComment(i),
                        GetProfileInt(kManagedReadKeys[0], i), GetProfileInt(kManagedReadKeys[1], i),
                        GetProfileInt(kManagedReadKeys[2], i), GetProfileInt(kManagedReadKeys[3], i),
                        IsContactIncremental(i) ? 1 : 0, IsEventIncremental(i) ? 1 : 0, IsTaskIncremental(i) ? 1 : 0);
    ProfileManageEntry* e = dlg.GetProfileEntry(entry);
    e->manufacturer = GetProfileManufacturer(i);
    e->model = GetProfileModel(i);
  }
  // The current profile stays a profile of the list: it is kept within the
  // whole list, not the listed part, which skips profiles of other types.
  if (defaultProfile_ >= numberProfile_) defaultProfile_ = std::max(numberProfile_ - 1, 0);
  for (std::size_t k = 0; k < listed.size(); ++k) {
    // If the current profile is of another type it is not listed, and no entry is selected here.
    if (listed[k] == defaultProfile_) (void)dlg.SelectProfileEntry(static_cast<int>(k));
  }
  dlg.m_manualSelect = manualSelectProfile_ ? 1 : 0;
  // Lets the dialog read further values by list index. The lambda holds `this`, which outlives the
  // local dialog.
  dlg.m_profileValue = [this](int index, std::string_view name, int defaultValue) {
    return GetProfileInt(name, index, defaultValue);
  };
  if (document_ != nullptr) dlg.m_saveModified = [this] { return document_->SaveModified(); };
  const int result = dlg.DoModal();
  // Leaving the dialog in another way stops here, before any edit, removal or setting has been
  // written.
  if (result != plat::ui::IDOK && result != CProfileManageDlg::kIdLoadProfile) return false;

  manualSelectProfile_ = dlg.m_manualSelect != 0;
  (void)SaveProfileSettings();
  // Turns the entries back into list order. A profile that was not shown keeps a null pointer, so
  // it is neither edited nor removed below.
  std::vector<const ProfileManageEntry*> byIndex(static_cast<std::size_t>(numberProfile_), nullptr);
  int chosen = defaultProfile_;
  for (int k = 0; k < dlg.GetProfileCount(); ++k) {
    const ProfileManageEntry* e = dlg.GetProfileEntry(k);
    if (e->profileIndex >= 0 && e->profileIndex < numberProfile_) byIndex[static_cast<std::size_t>(e->profileIndex)] = e;
    if (e->current) chosen = e->profileIndex;
  }
  // The profile open at this moment is kept apart from the chosen one: the device belongs to the
  // open one until another is loaded.
  const int open = defaultProfile_;
  std::vector<int> removed;
  for (int i = 0; i < numberProfile_; ++i) {
    const ProfileManageEntry* e = byIndex[static_cast<std::size_t>(i)];
    // The open profile is never removed here, even if it is marked as deleted; its edits are still
    // written. All edits use the old indexes, so they must be done before the sections move.
    if (e != nullptr && e->deleted && i != open) {
      removed.push_back(i);
    } else if (e != nullptr && e->modified) {
      (void)WriteProfileString("Name", e->name, i);
      (void)WriteProfileString("PhoneComment", e->phoneText, i);
      (void)WriteProfileString("SIMComment", e->simText, i);
      (void)WriteProfileString("ProfileComment", e->description, i);
      for (std::size_t r = 0; r < 4; ++r) (void)WriteProfileInt(kManagedReadKeys[r], e->readChoices[r], i);
      for (std::size_t r = 0; r < 3; ++r) (void)WriteProfileInt(kManagedIncrementalKeys[r], e->incremental[r], i);
    }
  }
  // Each index below `i` that was removed moves `i` one place down.
  const auto after = [&removed](int i) {
    return i - static_cast<int>(std::count_if(removed.begin(), removed.end(), [i](int r) { return r < i; }));
  };
  int openAfter = open;
  int chosenAfter = chosen;
  if (RemoveProfileSections(removed)) {
    openAfter = after(open);
    chosenAfter = after(chosen);
  } else {
    // Nothing was removed or moved: every profile is still where it was.
    Inform(synctext::kProfilesNotRemoved, plat::ui::MB_ICONEXCLAMATION);
  }
  defaultProfile_ = openAfter;
  // The open profile's device follows its section to the new index.
  if (device_ != nullptr && openAfter != open) device_->SetProfile(this, openAfter);
  const bool load = result == CProfileManageDlg::kIdLoadProfile;
  // The chosen profile becomes the default only for loading. After a plain OK the open profile
  // stays the default.
  if (load && chosenAfter >= 0 && chosenAfter < numberProfile_) defaultProfile_ = chosenAfter;
  if (defaultProfile_ < 0 || defaultProfile_ >= numberProfile_) defaultProfile_ = 0;
  // Saved at once, so that a start after a crash finds the moved list.
  (void)SaveProfileSettings();
  return load;
}

// --- files ----------------------------------------------------------------------------

fs::path CSyncManager::GetDataFolder() const {
  const std::string stored = App().GetProfileString(kPath, "AppData", "");
  fs::path folder = stored;
  if (folder.empty()) {
    try {
      folder = plat::LocationPath(plat::Location::UserData) / "Dravinsel";
    } catch (const std::exception&) {
      // No home folder, or one where nothing can be made.
      return {};
    }
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

fs::path CSyncManager::GetProfileFilePath(int index) const {
  // The check is needed because GetProfileInt gives 0 for an index outside the list; without it
  // the path would be that of the profile numbered 0. A profile at index 0 with number 3 uses
  // Profile_3.dvz.
  if (ResolveIndex(index) < 0) return {};
  return DataFile(GetDataFolder(), plat::Format("Profile_%d.dvz", GetProfileNumber(index)));
}

fs::path CSyncManager::GetBackupFilePath(int index) const {
  if (ResolveIndex(index) < 0) return {};
  return DataFile(GetDataFolder(), plat::Format("Backup_%d.dvz", GetProfileNumber(index)));
}

fs::path CSyncManager::GetVirtualPhonePath(int index) const {
  // Only virtual profiles have such a file, so a real one gets an empty path.
  if (ResolveIndex(index) < 0 || !IsVirtualProfile(index)) return {};
  return DataFile(GetDataFolder(), CVirtualPhoneDevice::IniFileName(GetProfileNumber(index)));
}

fs::path CSyncManager::GetVirtualPhoneIniPath(int profile) const { return GetVirtualPhonePath(profile); }

// Loads one part of the default profile's file into the document. A part that is none of the four
// named ones loads the whole file.
bool CSyncManager::LoadProfileData(int part) {
  if (document_ == nullptr) return false;
  const fs::path path = GetProfileFilePath(-1);
  if (path.empty()) return false;
  switch (part) {
    case profilepart::kContacts: return document_->LoadContactSections(path, readtype::kAll);
    case profilepart::kEvents: return document_->LoadEventSection(path);
    case profilepart::kTasks: return document_->LoadTaskSection(path);
    case profilepart::kMessages: return document_->LoadMessageSection(path, readtype::kAll);
    default: return document_->LoadExportFile(path, readtype::kAll, true);
  }
}

bool CSyncManager::SaveProfileFile() {
  if (document_ == nullptr) return false;
  const fs::path path = GetProfileFilePath(-1);
  return !path.empty() && document_->WriteExportFile(path, exportmode::kProfile, false);
}

// Writes the same content in the same mode as SaveProfileFile, but to the backup path, so the
// profile file is left alone.
bool CSyncManager::SaveBackupFile() {
  if (document_ == nullptr) return false;
  const fs::path path = GetBackupFilePath(-1);
  return !path.empty() && document_->WriteExportFile(path, exportmode::kProfile, false);
}

bool CSyncManager::BackupExists(int index) const {
  const fs::path path = GetBackupFilePath(index);
  // Asks for read access, so a backup that is present but cannot be read counts as missing.
  return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

// The text is built from the file's modification time in local time. It is empty when there is no
// path, no such file or no valid local time.
std::string CSyncManager::GetBackupDateText(int index, bool withTime) const {
  const fs::path path = GetBackupFilePath(index);
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  std::tm local{};
  const std::time_t when = st.st_mtime;
  if (localtime_r(&when, &local) == nullptr) return {};
  plat::SystemTime date;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become the year 2024 and month 1.
  date.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  date.month = static_cast<std::uint16_t>(local.tm_mon + 1);
  date.day = static_cast<std::uint16_t>(local.tm_mday);
  date.dayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  // The user's own date format is preferred. It holds the date alone, so the time of day is added
  // separately; if no such format is to be had, strftime builds the whole text.
  if (const std::optional<std::string> own =
          plat::FormatUserDate(date, withTime ? plat::DateForm::Long : plat::DateForm::Short)) {
    if (!withTime) return plat::Utf8ToAnsi(*own);
    char clock[16];
    // The eight characters of a time such as 14:05:09 and the closing zero fit the buffer. Using
    // the returned length keeps the zero out of the string.
    const std::size_t n = std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    return plat::Utf8ToAnsi(*own) + "  " + std::string(clock, n);
  }
  char text[128];
  const char* format = withTime ? "%A %d %B %Y  %H:%M:%S" : "%x";
  // strftime returns 0 if the text does not fit, which gives an empty string rather than undefined
  // buffer contents.
  const std::size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

// Fills texts_ from the default profile. CreateProfileSection writes new profiles from the same
// member, so a caller that creates one next must set the texts it wants.
void CSyncManager::LoadProfileInfo() {
  texts_.name = GetProfileString("Name");
  texts_.profileComment = GetProfileString("ProfileComment");
  texts_.phoneComment = GetProfileString("PhoneComment");
  texts_.simComment = GetProfileString("SIMComment");
}

std::string CSyncManager::LoadText(std::uint32_t id) const {
  // A missing text becomes an empty string. For a profile name that is harmless, since
  // CreateProfileSection then makes up a name from the number.
  const std::optional<std::string> text = plat::LoadResourceString(id);
  return text ? *text : std::string();
}

// --- number types, caller groups, ring tones --------------------------------------------

bool CSyncManager::SaveNumberTypeMap() {
  bool ok = true;
  for (int type = 0; type < 7; ++type) {
    // The -1 selects the default profile. The write comes before `&& ok`, so a failed entry does
    // not stop the others.
    ok = WriteProfileInt(plat::Format("MAP_%d", type), numberTypeMap_[type], -1) && ok;
  }
  return ok;
}

bool CSyncManager::IsNumberTypeMapped(int type) const {
  // The range is tested first, so the array is never read outside its seven entries.
  return type >= 0 && type < 7 && numberTypeMap_[type] != -1;
}

namespace {

// The values of the section whose names begin with `prefix` (any case):
// the rest of the name and the text, cut to the table's width.
std::vector<std::pair<std::string, std::string>> ValuesWithPrefix(const std::string& section,
                                                                  std::string_view prefix) {
  std::vector<std::pair<std::string, std::string>> found;
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, section);
  if (!key) return found;
  // The registry gives values by position, without a count, so the loop runs until an index is
  // refused.
  for (std::uint32_t i = 0;; ++i) {
    std::string name;
    plat::RegValueType type{};
    if (key.EnumValue(i, &name, &type, nullptr) != plat::err::Success) break;
    // A name that consists of the prefix alone has no id and is skipped. For the prefix "CG_",
    // both "CG_5" and "cg_5" give the id "5".
    if (name.size() <= prefix.size() || !plat::AsciiEqualNoCase(std::string_view(name).substr(0, prefix.size()), prefix)) {
      continue;
    }
    // The table's width is in bytes; a multi-byte character is not split.
    std::string text = plat::CutAnsiBytes(key.GetString(name), kMaxTableText);
    found.emplace_back(name.substr(prefix.size()), std::move(text));
  }
  return found;
}

bool ReplaceValuesWithPrefix(const std::string& section, std::string_view prefix,
                             const std::vector<std::pair<std::string, std::string>>& values) {
  CRegKeyAccess access;
  if (!access.Open(plat::HKeyCurrentUser, section, plat::regaccess::AllAccess, true)) return false;
  // The old values go first, so that entries no longer in the table do not come back at the next
  // load. After a failed write the remaining ones are still tried, and the result tells whether
  // all of them succeeded.
  bool ok = access.DeleteValuesWithPrefix(prefix);
  for (const auto& [name, text] : values) ok = access.WriteString(std::string(prefix) + name, text) && ok;
  return ok;
}

}  // namespace

bool CSyncManager::LoadCallerGroups() {
  // Cleared before the profile check, so that without a profile the groups of an earlier one do
  // not linger. A profile without stored groups is still a success, with an empty map.
  callerGroups_.clear();
  if (ResolveIndex(-1) < 0) return false;
  for (auto& [id, name] : ValuesWithPrefix(SectionPath(ResolveIndex(-1)), kCallerGroupPrefix)) {
    callerGroups_[id] = name;
  }
  return true;
}

bool CSyncManager::SaveCallerGroups() {
  if (ResolveIndex(-1) < 0) return false;
  std::vector<std::pair<std::string, std::string>> values(callerGroups_.begin(), callerGroups_.end());
  return ReplaceValuesWithPrefix(SectionPath(ResolveIndex(-1)), kCallerGroupPrefix, values);
}

bool CSyncManager::ReadCallerGroups() {
  (void)LoadCallerGroups();
  // The device gets the map already filled with the stored names. Its result is not looked at:
  // whatever the map holds afterwards is saved, and without a device the stored names are written
  // back. ReadRingTones works the same way.
  if (device_ != nullptr) (void)device_->ReadCallerGroups(callerGroups_);
  return SaveCallerGroups();
}

bool CSyncManager::LoadRingTones() {
  ringTones_.clear();
  if (ResolveIndex(-1) < 0) return false;
  for (auto& [id, data] : ValuesWithPrefix(SectionPath(ResolveIndex(-1)), kRingTonePrefix)) {
    RingToneName tone;
    // For "Bell<LIST=12>" the mark is at 4, the identifier starts at 10 and the '>' is at 12,
    // which gives label "Bell" and identifier "12". Text without the mark is all label.
    const std::size_t open = data.find(kListOpen);
    if (open == std::string::npos) {
      tone.label = data;
    } else {
      tone.label = data.substr(0, open);
      const std::size_t start = open + kListOpen.size();
      const std::size_t close = data.find('>', start);
      // Without a closing '>', for instance when the text was cut to the table's width, the rest
      // of the text is taken as the identifier.
      tone.identifier = data.substr(start, close == std::string::npos ? std::string::npos : close - start);
    }
    ringTones_[id] = std::move(tone);
  }
  return true;
}

bool CSyncManager::SaveRingTones() {
  if (ResolveIndex(-1) < 0) return false;
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& [id, tone] : ringTones_) {
    // The mark is written even for an empty identifier: "Bell<LIST=>" reads back as label "Bell"
    // and an empty identifier.
    values.emplace_back(id, tone.label + std::string(kListOpen) + tone.identifier + ">");
  }
  return ReplaceValuesWithPrefix(SectionPath(ResolveIndex(-1)), kRingTonePrefix, values);
}

bool CSyncManager::ReadRingTones() {
  (void)LoadRingTones();
  if (device_ != nullptr) (void)device_->ReadRingTones(ringTones_);
  return SaveRingTones();
}

// --- remembered codes ------------------------------------------------------------------------

void CSyncManager::SetProfileField(int kind, bool remember, std::string_view code) {
  const int index = ResolveIndex(-1);
  // Without a profile there is no section to keep the code under, so the call does nothing and
  // reports nothing.
  if (index < 0) return;
  SecretProfileCodes(secrets_, plat::HKeyCurrentUser, SectionPath(index)).SetProfileField(kind, remember, code);
}

void CSyncManager::GetProfileField(int kind, std::string& code, bool& remember) {
  // Both results are set first, so a caller's old code does not survive when there is no profile.
  code.clear();
  remember = false;
  const int index = ResolveIndex(-1);
  if (index < 0) return;
  SecretProfileCodes(secrets_, plat::HKeyCurrentUser, SectionPath(index)).GetProfileField(kind, code, remember);
}

bool CSyncManager::GetCheckedProfileField(int kind, std::string_view code) {
  const int index = ResolveIndex(-1);
  // Without a profile the answer depends on the given code alone: true if it has any characters,
  // false if it is empty.
  if (index < 0) return !code.empty();
  return SecretProfileCodes(secrets_, plat::HKeyCurrentUser, SectionPath(index)).GetCheckedProfileField(kind, code);
}

}  // namespace dravinsel
