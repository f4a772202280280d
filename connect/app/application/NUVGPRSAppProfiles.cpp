// The profiles and shortcuts of CNUVGPRSApp and their registry store.
#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/application/NumberedValues.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/registry/RegValueBatch.h"
#include "platform/secrets/SecretStore.h"
#include "platform/text/StringUtil.h"

namespace nuvgprs {
namespace {

// Keeps the profiles and shortcuts in memory and carries them to and from numbered registry
// values, with passwords and wireless keys split off into the secret store. Loading joins a record
// with the secrets its ProfileSecret value points at; saving strips them, stores them under fresh
// entry names, switches the registry over and then drops the old entries. profiles_ and
// unreadSecrets_ run in parallel by index, so removal and sorting change both and adjust the
// default connection's index. Load before saving, since a save deletes numbered values that the
// lists do not account for.
constexpr std::uint32_t kLoadingConnections = 20012;
constexpr std::uint32_t kSavingConnections = 20013;
constexpr std::uint32_t kStoringShortcuts = 7024;
constexpr std::uint32_t kLoadingShortcuts = 7025;
constexpr std::uint32_t kErrorSavingConnections = 1025;
constexpr std::uint32_t kErrorSavingShortcut = 7026;
constexpr const char* kSecretScope = "NUVGPRS";
constexpr std::string_view kSecretEntryPrefix = "profiles.";

// The five secret fields of a profile, in record order.
constexpr std::size_t kSecretBlockSize = 64 + 4 * 32;

std::string StorePath(std::string_view section) {
  return std::string(CNUVGPRSApp::kAppKey) + "\\" + std::string(section);
}

std::string NumberedName(std::string_view prefix, std::size_t number) { return std::string(prefix) + std::to_string(number); }

// Cuts the secret fields out of the record and returns them as one block of 192 bytes: the
// password at 0, the four keys at 64, 96, 128 and 160. PutSecrets reads the same offsets, so both
// must change together. The record passed in is altered, so WriteProfiles hands over a copy and
// profiles_ keeps its secrets.
std::string TakeSecrets(CONNPROFILE& p) {
  std::string block;
  block.append(p.szPassword, sizeof p.szPassword);
  block.append(p.wlan.szWepKey1, 32);
  block.append(p.wlan.szWepKey2, 32);
  block.append(p.wlan.szWepKey3, 32);
  block.append(p.wlan.szWepKey4, 32);
  std::memset(p.szPassword, 0, sizeof p.szPassword);
  // One call clears the four keys, which relies on them lying side by side in the record, 128
  // bytes from szWepKey1 on.
  std::memset(p.wlan.szWepKey1, 0, 4 * 32);
  return block;
}

// No length is checked here, so the block must hold kSecretBlockSize bytes. ReadProfileSecrets
// passes either an exact slice of a store entry or zeros, which blank the fields.
void PutSecrets(CONNPROFILE& p, std::string_view block) {
  std::memcpy(p.szPassword, block.data(), 64);
  std::memcpy(p.wlan.szWepKey1, block.data() + 64, 32);
  std::memcpy(p.wlan.szWepKey2, block.data() + 96, 32);
  std::memcpy(p.wlan.szWepKey3, block.data() + 128, 32);
  std::memcpy(p.wlan.szWepKey4, block.data() + 160, 32);
}

// Wireless keys count only in a wireless profile. WriteProfiles makes a store entry just for
// records that pass this test, so key text alone in a profile of another type is not stored.
bool HoldsSecrets(const CONNPROFILE& p) {
  return !ProfileText(p.szPassword).empty() ||
         (p.dwType == kProfileWlan && (!ProfileText(p.wlan.szWepKey1).empty() || !ProfileText(p.wlan.szWepKey2).empty() ||
                                       !ProfileText(p.wlan.szWepKey3).empty() || !ProfileText(p.wlan.szWepKey4).empty()));
}

// Four random words give 16 bytes, written in hexadecimal after the prefix. WriteProfiles adds a
// dot and the profile number, so a save does not overwrite entries the registry still points at.
std::string NewSecretEntryName() {
  std::random_device random;
  std::string name(kSecretEntryPrefix);
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t word = random();
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                   static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
    name += plat::HexEncode(std::span<const std::uint8_t>(bytes), false);
  }
  return name;
}

plat::RegBytes ToBytes(std::string_view text) { return {text.begin(), text.end()}; }

// Holds the host's wait cursor for the life of a local object, so that an early return or an
// exception ends it too. Copying is barred because a copy would end the same wait twice. The host
// is not owned and may be null.
class WaitCursor {
 public:
  explicit WaitCursor(IAppHost* host) : host_(host) {
    if (host_) host_->BeginWaitCursor();
  }
  ~WaitCursor() {
    if (host_) host_->EndWaitCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  IAppHost* host_;
};

}  // namespace

// ---- profiles ----------------------------------------------------------

bool CNUVGPRSApp::ReadProfileSecrets(const std::string& reference, CONNPROFILE& profile) {
  // "<entry>" holds this profile's five fields; "<entry>:<slot>" (as an
  // earlier version wrote) the fields of every profile, this one's at slot.
  std::string block(kSecretBlockSize, '\0');
  bool found = false;
  if (reference.compare(0, kSecretEntryPrefix.size(), kSecretEntryPrefix) == 0) {
    const auto colon = reference.rfind(':');
    const std::string entry = colon == std::string::npos ? reference : reference.substr(0, colon);
    const std::uint32_t slot = colon == std::string::npos ? 1 : NumberOfValueName("s" + reference.substr(colon + 1), "s");
    const plat::SecretStore store(kSecretScope);
    // Slots count from one, and the entry must be long enough for the whole slot: slot 3 needs 3 *
    // 192 = 576 bytes and is cut from offset 384. A reference without a colon means slot 1.
    if (const auto secrets = store.Get(entry); secrets && slot != 0 && secrets->size() >= slot * kSecretBlockSize) {
      block = secrets->substr((slot - 1) * kSecretBlockSize, kSecretBlockSize);
      found = true;
    }
    // Noted even when the read failed, so that WriteProfiles knows of the entry and can remove it
    // once no reference needs it. The search keeps an entry shared by several slots from being
    // listed twice.
    if (std::find(storedSecretEntries_.begin(), storedSecretEntries_.end(), entry) == storedSecretEntries_.end()) {
      storedSecretEntries_.push_back(entry);
    }
  }
  // Secrets that cannot be read now stay empty; the store keeps them, and
  // the profile keeps pointing at them until the user gives new ones, since
  // a store that cannot be read at one start (a keyring of another session,
  // a file the user must mend) is most often readable at the next.
  PutSecrets(profile, block);
  return found;
}

bool CNUVGPRSApp::LoadProfiles() {
  WaitCursor wait(host_);
  // The three lists are emptied together: unreadSecrets_ must match profiles_ by index, and
  // ReadProfileSecrets refills storedSecretEntries_ along the way.
  profiles_.clear();
  storedSecretEntries_.clear();
  unreadSecrets_.clear();
  bool ok = true;
  // Set when a record still carries its secrets itself. The rewrite at the end needs a complete
  // load, because WriteProfiles deletes numbers beyond the loaded count and would lose profiles
  // that a failed read left out.
  bool clearSecrets = false;
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, StorePath("Profiles"));
  if (!key.valid()) {
    ok = false;
  } else {
    for (const NumberedValue& value : ListNumberedValues(key, "Profile")) {
      plat::RegValueType type = 0;
      plat::RegBytes data;
      const plat::ErrorCode rc = key.Query(value.name, &type, &data);
      if (rc == plat::err::FileNotFound) continue;  // removed meanwhile
      if (rc != plat::err::Success) {
        ok = false;
        break;
      }
      CONNPROFILE profile;
      // A record that is too long or that ConvertProfile refuses is passed over without failing
      // the load. Later ones move up: if Profile2 is refused, Profile3 lands at index 1.
      if (data.size() > kProfileSize || !ConvertProfile(data, profile)) continue;
      const std::string secretName = NumberedName("ProfileSecret", value.number);
      std::string unread;
      if (key.HasValue(secretName)) {
        const plat::RegBytes stored = key.GetBinary(secretName);
        std::string reference(stored.begin(), stored.end());
        if (!ReadProfileSecrets(reference, profile)) unread = std::move(reference);
      } else if (HoldsSecrets(profile)) {
        clearSecrets = true;  // an older version's record, secrets in the clear
      }
      profiles_.push_back(profile);
      unreadSecrets_.push_back(std::move(unread));
    }
  }
  LogTraceRes(log_, ok ? 'T' : 'W', 1, kLoadingConnections, static_cast<unsigned>(profiles_.size()));
  // Read before the possible rewrite below, since WriteProfiles also replaces the stored names
  // with this list.
  autoOperatorNames_.clear();
  for (std::size_t n = 1; n <= kMaxAutoOperatorNames; ++n) {
    const std::string name = key.GetString(NumberedName("ProfileOperateurAuto", n), "");
    // The first missing number ends the list: with names 1, 2 and 4 stored, the last is not read.
    if (name.empty()) break;
    AddAutoOperatorName(name);
  }
  // Secrets found in the clear leave the registry at once.
  if (ok && clearSecrets) (void)WriteProfiles();
  return ok;
}

bool CNUVGPRSApp::WriteProfiles() {
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, StorePath("Profiles"));
  plat::ErrorCode error = key.valid() ? plat::err::Success : plat::err::AccessDenied;
  plat::SecretStore store(kSecretScope);
  // Each save writes the secrets under names of its own, so that the stored
  // set keeps pointing at whole secrets until the registry points elsewhere.
  const std::string generation = NewSecretEntryName();
  std::vector<std::pair<std::string, std::string>> secrets;
  std::vector<std::string> written;
  // The store entries still pointed at by profiles whose secrets could not
  // be read: never removed below.
  std::vector<std::string> kept;
  if (error == plat::err::Success) {
    std::vector<plat::RegValueChange> changes;
    std::vector<std::size_t> withSecrets;
    for (std::size_t i = 0; i < profiles_.size(); ++i) {
      CONNPROFILE stored = profiles_[i];
      const bool holds = HoldsSecrets(stored);
      const std::string block = TakeSecrets(stored);
      const auto bytes = ProfileBytes(stored);
      changes.push_back({NumberedName("Profile", i + 1), false, plat::regtype::Binary, {bytes.begin(), bytes.end()}});
      if (holds) {
        // With the generation profiles.ab, the third profile's secrets go under profiles.ab.3, and
        // ProfileSecret3 receives that name.
        const std::string entry = generation + "." + std::to_string(i + 1);
        secrets.emplace_back(entry, block);
        withSecrets.push_back(i + 1);
        changes.push_back({NumberedName("ProfileSecret", i + 1), false, plat::regtype::Binary, ToBytes(entry)});
      } else if (const std::string* unread = UnreadSecretsOf(i)) {
        // There are no secrets in memory, but an old reference is outstanding. It is written back
        // under the profile's present number, which sorting or removal may have changed.
        withSecrets.push_back(i + 1);
        changes.push_back({NumberedName("ProfileSecret", i + 1), false, plat::regtype::Binary, ToBytes(*unread)});
        kept.push_back(unread->substr(0, unread->rfind(':')));
      }
    }
    // Every other number goes, whatever gaps there were.
    for (const char* prefix : {"Profile", "ProfileSecret", "ProfileOperateurAuto"}) {
      const std::string_view which(prefix);
      for (const NumberedValue& value : ListNumberedValues(key, prefix)) {
        // Decides whether the value survives. With three profiles, Profile4 and Profile5 of an
        // earlier save are deleted. A ProfileSecret value also goes when its profile has neither
        // secrets nor an unread reference, so that it cannot point at a removed entry.
        bool rewritten = false;
        if (which == "ProfileOperateurAuto") {
          rewritten = value.number <= autoOperatorNames_.size();
        } else if (which == "ProfileSecret") {
          rewritten = std::find(withSecrets.begin(), withSecrets.end(), value.number) != withSecrets.end();
        } else {
          rewritten = value.number <= profiles_.size();
        }
        if (!rewritten) changes.push_back({value.name, true, plat::regtype::None, {}});
      }
    }
    for (std::size_t i = 0; i < autoOperatorNames_.size() && i < kMaxAutoOperatorNames; ++i) {
      changes.push_back({NumberedName("ProfileOperateurAuto", i + 1), false, plat::regtype::String,
                         plat::regdata::EncodeString(autoOperatorNames_[i])});
    }
    // Secrets go in first, the registry second. The other way round, a failure between the two
    // would leave ProfileSecret values naming entries that do not exist.
    if (!store.PutMany(secrets)) {
      error = plat::LastError();
    } else {
      for (const auto& secret : secrets) written.push_back(secret.first);
      error = plat::RegApplyValueChanges(key.handle(), changes);
    }
  }
  if (error != plat::err::Success) {
    // The stored set is as it was: so are the secrets it points at.
    (void)store.RemoveMany(written);
    if (host_) host_->ShowErrorRes(kErrorSavingConnections, error);
    return false;
  }
  // The former entries go only now that the registry names the new ones; those in kept stay
  // because a reference still needs them.
  std::vector<std::string> gone;
  for (const std::string& entry : storedSecretEntries_) {
    if (std::find(kept.begin(), kept.end(), entry) == kept.end()) gone.push_back(entry);
  }
  (void)store.RemoveMany(gone);
  // Secrets the user gave anew replace the unread ones for good.
  for (std::size_t i = 0; i < profiles_.size() && i < unreadSecrets_.size(); ++i) {
    if (HoldsSecrets(profiles_[i])) unreadSecrets_[i].clear();
  }
  storedSecretEntries_ = written;
  for (const std::string& entry : kept) {
    if (std::find(storedSecretEntries_.begin(), storedSecretEntries_.end(), entry) == storedSecretEntries_.end()) {
      storedSecretEntries_.push_back(entry);
    }
  }
  return true;
}

// Null means that no reference is outstanding. The list may be shorter than profiles_, so an index
// past its end is no error. The pointer aims into unreadSecrets_ and holds only until that list
// changes.
const std::string* CNUVGPRSApp::UnreadSecretsOf(std::size_t index) const {
  if (index >= unreadSecrets_.size() || unreadSecrets_[index].empty()) return nullptr;
  return &unreadSecrets_[index];
}

bool CNUVGPRSApp::SaveProfiles() {
  WaitCursor wait(host_);
  LogTraceRes(log_, 'T', 1, kSavingConnections, static_cast<unsigned>(profiles_.size()));
  return WriteProfiles();
}

// The result points into profiles_, so adding, removing or sorting profiles can invalidate it.
// Without a match it is null, and index, if given, receives -1.
CONNPROFILE* CNUVGPRSApp::FindProfile(std::string_view name, int* index) {
  const int found = FindProfileIndex(name);
  if (index) *index = found;
  return found < 0 ? nullptr : &profiles_[static_cast<std::size_t>(found)];
}

int CNUVGPRSApp::FindProfileIndex(std::string_view name) const {
  for (std::size_t i = 0; i < profiles_.size(); ++i) {
    if (ProfileText(profiles_[i].szName) == name) return static_cast<int>(i);
  }
  return -1;
}

CONNPROFILE& CNUVGPRSApp::GetProfileByName(std::string_view name) {
  CONNPROFILE* profile = FindProfile(name);
  if (!profile) throw std::out_of_range("no profile of that name");
  return *profile;
}

int CNUVGPRSApp::GetProfileType(std::string_view name) const {
  const int index = FindProfileIndex(name);
  return index < 0 ? -1 : static_cast<int>(profiles_[static_cast<std::size_t>(index)].dwType);
}

void CNUVGPRSApp::RemoveProfileAt(int index) {
  if (index < 0 || index >= GetProfileCount()) return;
  // Its unread secrets go with it: a later profile gets none of them.
  unreadSecrets_.resize(profiles_.size());
  unreadSecrets_.erase(unreadSecrets_.begin() + index);
  profiles_.erase(profiles_.begin() + index);
  // The default is an index and must follow the shift. With default 3, removing 1 gives 2,
  // removing 3 gives -1 for none, and removing 4 leaves it alone.
  std::int32_t& def = settings_.defaultConn;
  if (def == index) {
    def = -1;
    SetSettingsChanged();
  } else if (def > index) {
    --def;
    SetSettingsChanged();
  }
}

// Drops the name from the automatic operator names, then the record. The name must be read before
// RemoveProfileAt, after which the index denotes the next record. Settings are saved here only
// when the list becomes empty, and the profile list itself waits for a later save.
void CNUVGPRSApp::RemoveProfile(int index) {
  if (index < 0 || index >= GetProfileCount()) return;
  const std::string name(ProfileText(profiles_[static_cast<std::size_t>(index)].szName));
  const auto named = std::find(autoOperatorNames_.begin(), autoOperatorNames_.end(), name);
  if (named != autoOperatorNames_.end()) RemoveOperatorEntry(static_cast<int>(named - autoOperatorNames_.begin()));
  RemoveProfileAt(index);
  if (profiles_.empty()) {
    settings_.defaultConn = -1;
    SetSettingsChanged();
    SaveSettings();
  }
}

void CNUVGPRSApp::RemoveOperatorEntry(int position) {
  if (position < 0 || position >= static_cast<int>(kMaxAutoOperatorNames) ||
      position >= static_cast<int>(autoOperatorNames_.size())) {
    return;
  }
  autoOperatorNames_.erase(autoOperatorNames_.begin() + position);
}

// Changes the running state and the setting together but writes nothing. The value reaches the
// registry at the next SaveSettings, and only if wifiOption_ is set.
void CNUVGPRSApp::SetWiFiDetect(std::uint32_t value) {
  wifiDetectOn_ = value;
  settings_.wifiDetect = value;
  SetSettingsChanged();
}

// Starts a walk that GetNextWlanProfile continues through the shared wlanCursor_, so two walks
// cannot overlap. With wireless profiles at 1 and 4 of five, this call gives 1, the next gives 4,
// and the one after returns false with the cursor at 5. The caller gets a copy, left untouched
// when the result is false.
bool CNUVGPRSApp::GetFirstWlanProfile(CONNPROFILE& out) {
  if (profiles_.empty()) {
    LogTrace(log_, 'L', 1, "WiFi : Profile list is empty.");
    return false;
  }
  wlanCursor_ = 0;
  for (; wlanCursor_ < GetProfileCount(); ++wlanCursor_) {
    if (profiles_[static_cast<std::size_t>(wlanCursor_)].dwType == kProfileWlan) {
      out = profiles_[static_cast<std::size_t>(wlanCursor_)];
      LogTrace(log_, 'L', 1, "WiFi : First item %d - %d.", wlanCursor_, static_cast<int>(out.dwType));
      return true;
    }
  }
  LogTrace(log_, 'L', 1, "WiFi : No more item.");
  return false;
}

bool CNUVGPRSApp::GetNextWlanProfile(CONNPROFILE& out) {
  if (profiles_.empty()) {
    LogTrace(log_, 'L', 1, "WiFi : Profile list is empty.");
    return false;
  }
  if (wlanCursor_ < 0 || wlanCursor_ >= GetProfileCount()) {
    LogTrace(log_, 'L', 1, "WiFi : search %d - size %d.", wlanCursor_, GetProfileCount());
    return false;
  }
  for (++wlanCursor_; wlanCursor_ < GetProfileCount(); ++wlanCursor_) {
    if (profiles_[static_cast<std::size_t>(wlanCursor_)].dwType == kProfileWlan) {
      out = profiles_[static_cast<std::size_t>(wlanCursor_)];
      LogTrace(log_, 'L', 1, "WiFi : Next item %d - %d.", wlanCursor_, static_cast<int>(out.dwType));
      return true;
    }
  }
  LogTrace(log_, 'L', 1, "WiFi : No more item.");
  return false;
}

bool CNUVGPRSApp::IsAutoOperatorName(std::string_view name) const {
  return std::find(autoOperatorNames_.begin(), autoOperatorNames_.end(), name) != autoOperatorNames_.end();
}

// Names are cut before the duplicate test, so a longer name given twice is still stored once.
void CNUVGPRSApp::AddAutoOperatorName(std::string_view name) {
  // The store holds 20 names of at most 254 characters; a 21st is not kept.
  if (name.empty() || IsAutoOperatorName(name.substr(0, 254)) || autoOperatorNames_.size() >= kMaxAutoOperatorNames) {
    return;
  }
  autoOperatorNames_.emplace_back(name.substr(0, 254));
}

// An index outside the list throws std::out_of_range; a negative one becomes a huge unsigned value
// and throws too.
bool CNUVGPRSApp::IsAutoOperatorProfile(int index) const {
  return IsAutoOperatorName(ProfileText(profiles_.at(static_cast<std::size_t>(index)).szName));
}

// Returns 0 without a host, for a bad index or when the dialog gives 0. Otherwise the dialog's
// result is passed on, even if the profile may not be changed and nothing was stored.
int CNUVGPRSApp::AskFallback(int index) {
  if (host_ == nullptr || index < 0 || index >= GetProfileCount()) return 0;
  CONNPROFILE& profile = profiles_[static_cast<std::size_t>(index)];
  const bool mayChange =
      profile.bReadOnly == 0 || (profile.dwType == kProfileWlan && profile.wlan.bUserDefined == 0);
  std::string fallback(ProfileText(profile.szFallback));
  const int result = host_->RunFallbackDialog(std::string(ProfileText(profile.szName)), fallback, mayChange);
  if (result == 0) return 0;
  if (mayChange) {
    SetProfileText(profile.szFallback, fallback);
    (void)SaveProfiles();
  }
  return result;
}

// The comparison must give a negative value when its first argument goes first; records that
// compare equal keep their order.
void CNUVGPRSApp::SortProfiles(int (*compare)(const CONNPROFILE&, const CONNPROFILE&)) {
  std::string defaultName;
  const bool hadDefault = settings_.defaultConn >= 0 && settings_.defaultConn < GetProfileCount();
  // Remembered by name because the index changes: a default at 0 that sorts to 2 is found there
  // again below.
  if (hadDefault) defaultName = ProfileText(profiles_[static_cast<std::size_t>(settings_.defaultConn)].szName);
  // Sorted by index, so that each record's unread secrets move with it.
  std::vector<std::size_t> order(profiles_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return compare(profiles_[a], profiles_[b]) < 0; });
  unreadSecrets_.resize(profiles_.size());
  std::vector<CONNPROFILE> sorted;
  std::vector<std::string> unread;
  sorted.reserve(order.size());
  unread.reserve(order.size());
  for (const std::size_t i : order) {
    sorted.push_back(profiles_[i]);
    unread.push_back(std::move(unreadSecrets_[i]));
  }
  profiles_ = std::move(sorted);
  unreadSecrets_ = std::move(unread);
  if (hadDefault) settings_.defaultConn = FindProfileIndex(defaultName);
  SetSettingsChanged();
  (void)SaveProfiles();
  if (host_) host_->RefreshConnections();
}

// ---- shortcuts ---------------------------------------------------------

bool CNUVGPRSApp::LoadShortCuts() {
  WaitCursor wait(host_);
  shortcuts_.clear();
  bool ok = true;
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, StorePath("ShortCuts"));
  if (!key.valid()) {
    ok = false;
  } else {
    for (const NumberedValue& value : ListNumberedValues(key, "ShortCut")) {
      plat::RegValueType type = 0;
      plat::RegBytes data;
      const plat::ErrorCode rc = key.Query(value.name, &type, &data);
      if (rc == plat::err::FileNotFound) continue;
      if (rc != plat::err::Success) {
        ok = false;
        break;
      }
      // The bytes are copied straight into the structure, so a record of another size is skipped.
      if (data.size() != kShortCutSize) continue;
      SHORTCUTINFO shortcut;
      std::memcpy(&shortcut, data.data(), kShortCutSize);
      shortcuts_.push_back(shortcut);
    }
  }
  LogTraceRes(log_, ok ? 'T' : 'W', 1, kLoadingShortcuts, static_cast<unsigned>(shortcuts_.size()));
  return ok;
}

bool CNUVGPRSApp::SaveShortCuts() {
  WaitCursor wait(host_);
  LogTraceRes(log_, 'T', 1, kStoringShortcuts, static_cast<unsigned>(shortcuts_.size()));
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, StorePath("ShortCuts"));
  plat::ErrorCode error = key.valid() ? plat::err::Success : plat::err::AccessDenied;
  if (error == plat::err::Success) {
    std::vector<plat::RegValueChange> changes;
    // Counts the records stored, not those seen, so built-in ones leave no gap: types 1, 5 and 2
    // become ShortCut1 and ShortCut2, and an old ShortCut3 is deleted below.
    std::size_t written = 0;
    for (const SHORTCUTINFO& shortcut : shortcuts_) {
      if (static_cast<std::int32_t>(shortcut.dwType) > 3) continue;  // built in
      const auto bytes = ShortCutBytes(shortcut);
      changes.push_back({NumberedName("ShortCut", ++written), false, plat::regtype::Binary, {bytes.begin(), bytes.end()}});
    }
    for (const NumberedValue& value : ListNumberedValues(key, "ShortCut")) {
      if (value.number > written) changes.push_back({value.name, true, plat::regtype::None, {}});
    }
    error = plat::RegApplyValueChanges(key.handle(), changes);
  }
  if (error != plat::err::Success) {
    if (host_) host_->ShowErrorRes(kErrorSavingShortcut, error);
    return false;
  }
  return true;
}

// Unlike SortProfiles this does not save; the new order reaches the registry with the next
// SaveShortCuts, which numbers the records by position.
void CNUVGPRSApp::SortShortCuts(int (*compare)(const SHORTCUTINFO&, const SHORTCUTINFO&)) {
  std::stable_sort(shortcuts_.begin(), shortcuts_.end(),
                   [compare](const SHORTCUTINFO& a, const SHORTCUTINFO& b) { return compare(a, b) < 0; });
  if (host_) host_->RefreshConnections();
}

}  // namespace nuvgprs
