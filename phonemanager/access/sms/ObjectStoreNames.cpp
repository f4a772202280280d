/*
 * Fills maps of keys and decoded names from an object store's extended listing. Both public
 * functions go through one reader and differ in the category, the step run before filling and the
 * sink for each entry. The reader selects a character set if needed, lists, decodes, then restores
 * the earlier set.
 */
#include "phonemanager/access/sms/ObjectStoreNames.h"

#include <functional>
#include <vector>

#include "phonemanager/access/text/GSMCharset.h"

namespace dravinsel {
namespace {

constexpr std::size_t kMaxName = 128;
constexpr int kNotFound = 22;

using NameSink = std::function<void(const std::string& key, const std::string& name)>;

// Lists the category in the store's character set; each named entry to the sink.
int ReadNames(CObjectStore* store, CGSMInfo_Generic* model, int category, const std::function<void()>& begin,
              const NameSink& sink) {
  if (!store || !model) return 0;
  const int remembered = model->GetCharSetCode();
  int code = CGSMCharset::kModeUcs2;
  bool changed = false;
  if (store->HasVObjects() != 0) {
    const int best = model->GetBestCharSet(true);
    // Any best set other than UTF-8 becomes UCS-2, because the decoder below handles just these
    // two.
    code = best == CGSMCharset::kModeUtf8 ? best : CGSMCharset::kModeUcs2;
    changed = code != remembered;
    (void)model->SetCharSetCode(code);
  }
  std::vector<ObjectStoreEntry> entries;
  const int listed = store->ListObjects(&entries, category, true);
  // Error 22 arrives as (22 << 16) + 2 = 1441794 and shifts back to 22, so an empty category still
  // runs begin(); other failures leave the map untouched.
  if (listed == 1 || (listed >> 16) == kNotFound) {
    begin();
    const CGSMCharset charset(code == CGSMCharset::kModeUcs2 ? CGSMCharset::kModeUcs2 : CGSMCharset::kModeUtf8);
    for (const ObjectStoreEntry& entry : entries) {
      if (entry.value6.empty()) continue;
      sink(entry.value6, charset.DecodeToAnsi(entry.value8, kMaxName, true));
    }
  }
  if (changed) (void)model->SetCharSetCode(remembered);
  return 1;
}

}  // namespace

int ReadCallerGroups(CObjectStore* store, CGSMInfo_Generic* model, CallerGroupMap& groups) {
  // The empty begin step keeps groups already in the map, whereas ring tones start from a cleared
  // one.
  return ReadNames(store, model, CObjectStore::kCategoryCallerGroups, [] {},
                   [&groups](const std::string& key, const std::string& name) { groups[key] = name; });
}

int ReadRingTones(CObjectStore* store, CGSMInfo_Generic* model, RingToneMap& tones) {
  return ReadNames(store, model, CObjectStore::kCategoryRingTones, [&tones] { tones.clear(); },
                   [&tones](const std::string& key, const std::string& name) {
                     tones[key] = RingToneName{name, kRingToneIdentifier};
                   });
}

}  // namespace dravinsel
