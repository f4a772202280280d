/*
 * Translates category, cache-state and synchronisation-state numbers to and from the texts kept in
 * the cache's XML files. Category and cache-state lists go through one shared splitter that hands
 * each piece to the matching single-text look-up and ORs the results. Look-ups walk small tables
 * ended by a null text; a synchronisation state is one whole text and is compared directly.
 * Nothing here changes after start-up, so the conversions depend on their arguments alone.
 */
#include "cache/kvcachl/CommonDefs.h"

#include <memory>

#include "commserver/frameworklib/XmlUtils.h"

namespace kvcache {

const std::uint32_t CCommonDefs::Category_UNKNOWN(0);
const std::uint32_t CCommonDefs::Category_PICTURES(0x1);
const std::uint32_t CCommonDefs::Category_SOUNDS(0x2);
const std::uint32_t CCommonDefs::Category_RINGTONES(0x4);
const std::uint32_t CCommonDefs::Category_ANIMS(0x8);
const std::uint32_t CCommonDefs::Category_VCARDS(0x10);
const std::uint32_t CCommonDefs::Category_VEVENTS(0x20);
const std::uint32_t CCommonDefs::Category_VTODOS(0x40);

const std::uint32_t CCommonDefs::CacheState_UNKNOWN(0);
const std::uint32_t CCommonDefs::CacheState_NEW(0x2);
const std::uint32_t CCommonDefs::CacheState_NOT_DL(0x4);
const std::uint32_t CCommonDefs::CacheState_DL(0x8);
const std::uint32_t CCommonDefs::CacheState_MODIFIED(0x10);
const std::uint32_t CCommonDefs::CacheState_TO_DEL(0x20);
// 0x1010 is the MODIFIED bit 0x10 plus a bit of its own, 0x1000, so a test for RENAMED has to
// compare both bits.
const std::uint32_t CCommonDefs::CacheState_RENAMED(0x1010);

const std::uint32_t CCommonDefs::SyncState_UNKNOWN(0);
const std::uint32_t CCommonDefs::SyncState_TO_SYNC(2);
const std::uint32_t CCommonDefs::SyncState_SYNC(4);
const std::uint32_t CCommonDefs::SyncState_ARCHIVED(8);

const std::string CCommonDefs::VAL_V1_CAT_PICTURES("Pictures");
const std::string CCommonDefs::VAL_V1_CAT_SOUNDS("Sounds");
const std::string CCommonDefs::VAL_V1_CAT_RINGTONES("Ringtones");
const std::string CCommonDefs::VAL_V1_CAT_ANIMS("Animations");
const std::string CCommonDefs::VAL_V1_CAT_VCARDS("VCards");
const std::string CCommonDefs::VAL_V1_CAT_VEVENTS("VEvents");
const std::string CCommonDefs::VAL_V1_CAT_VTODOS("VTodos");
const std::string CCommonDefs::VAL_V1_CAT_VIDEO("Video");

const std::string CCommonDefs::VAL_V1_CSTATE_NEW("New");
const std::string CCommonDefs::VAL_V1_CSTATE_NOT_DL("Not Downloaded");
const std::string CCommonDefs::VAL_V1_CSTATE_DL("Downloaded");
const std::string CCommonDefs::VAL_V1_CSTATE_MODIFIED("Modified");
const std::string CCommonDefs::VAL_V1_CSTATE_TO_DEL("To Delete");
const std::string CCommonDefs::VAL_V1_CSTATE_RENAMED("Renamed");

const std::string CCommonDefs::VAL_V1_SSTATE_TO_SYNC("To Sync");
const std::string CCommonDefs::VAL_V1_SSTATE_SYNC("Sync");
const std::string CCommonDefs::VAL_V1_SSTATE_ARCHIVED("Archived");

namespace {

struct CommonDefsWord {
  // Null marks the end of a table; the look-up loops stop on it and need no length.
  const std::string* text;
  std::uint32_t value;
};

// Categories in the order they are tried and written.
const CommonDefsWord* CategoryWords() {
  // The values repeat the Category_ constants above as literals, so a change to one has to be made
  // in both places. The row order is also the order of the names CatID2XML writes.
  static const CommonDefsWord words[] = {
      {&CCommonDefs::VAL_V1_CAT_PICTURES, 0x1}, {&CCommonDefs::VAL_V1_CAT_SOUNDS, 0x2},
      {&CCommonDefs::VAL_V1_CAT_RINGTONES, 0x4}, {&CCommonDefs::VAL_V1_CAT_ANIMS, 0x8},
      {&CCommonDefs::VAL_V1_CAT_VCARDS, 0x10},  {&CCommonDefs::VAL_V1_CAT_VEVENTS, 0x20},
      {&CCommonDefs::VAL_V1_CAT_VTODOS, 0x40},  {nullptr, 0}};
  return words;
}

// Cache states in the order texts are tried.
const CommonDefsWord* CacheStateWords() {
  // CacheID2XML does not use this table but names the states in the same order; a new state needs
  // a row here and a line there.
  static const CommonDefsWord words[] = {
      {&CCommonDefs::VAL_V1_CSTATE_DL, 0x8},       {&CCommonDefs::VAL_V1_CSTATE_MODIFIED, 0x10},
      {&CCommonDefs::VAL_V1_CSTATE_RENAMED, 0x1010}, {&CCommonDefs::VAL_V1_CSTATE_NEW, 0x2},
      {&CCommonDefs::VAL_V1_CSTATE_NOT_DL, 0x4},   {&CCommonDefs::VAL_V1_CSTATE_TO_DEL, 0x20},
      {nullptr, 0}};
  return words;
}

// The separator goes in only before a second or later name, so a list never starts or ends with
// ";".
void AppendCommonDefsName(std::string& text, const std::string& name) {
  if (!text.empty()) text += ';';
  text += name;
}

// The OR of the values single gives the pieces of a ";" list; false when
// the list has no piece.
template <class Single>
bool CommonDefsListToValue(const std::string& text, std::uint32_t& value, Single single) {
  // Cleared first, so a list that fails leaves 0, even for cache states, where the single look-up
  // leaves its out value alone.
  value = 0;
  std::string* pieces = nullptr;
  unsigned count = 0;
  if (!System::XML::CXmlUtils::Tokenize(text.c_str(), ';', &pieces, &count)) return false;
  // Takes over the array before the count is tested, so the early return frees it too.
  const std::unique_ptr<std::string[]> owned(pieces);
  if (count == 0) return false;
  for (unsigned i = 0; i < count; ++i) {
    std::uint32_t one = 0;
    // Unknown pieces add nothing but do not fail the list: "Pictures;Foo" gives 0x1, and "Foo"
    // alone gives 0 with a true result. A caller that needs a known word has to test the value as
    // well.
    if (single(pieces[i], one)) value |= one;
  }
  return true;
}

}  // namespace

bool CCommonDefs::CatSingleXML2ID(const std::string& text, std::uint32_t& value) {
  for (const CommonDefsWord* w = CategoryWords(); w->text; ++w) {
    if (text == *w->text) {
      value = w->value;
      return true;
    }
  }
  value = 0;
  return false;
}

bool CCommonDefs::CatXML2ID(const std::string& text, std::uint32_t& value) {
  return CommonDefsListToValue(text, value, &CatSingleXML2ID);
}

bool CCommonDefs::CatID2XML(std::uint32_t value, std::string& text) {
  text.clear();
  for (const CommonDefsWord* w = CategoryWords(); w->text; ++w) {
    // 0x5 becomes "Pictures;Ringtones". Bits without a row are dropped silently, so 0x81 is
    // written as "Pictures" and reads back as 0x1.
    if (value & w->value) AppendCommonDefsName(text, *w->text);
  }
  return !text.empty();
}

bool CCommonDefs::CacheSingleXML2ID(const std::string& text, std::uint32_t& value) {
  for (const CommonDefsWord* w = CacheStateWords(); w->text; ++w) {
    if (text == *w->text) {
      value = w->value;
      return true;
    }
  }
  return false;
}

bool CCommonDefs::CacheXML2ID(const std::string& text, std::uint32_t& value) {
  return CommonDefsListToValue(text, value, &CacheSingleXML2ID);
}

bool CCommonDefs::CacheID2XML(std::uint32_t value, std::string& text) {
  text.clear();
  if (value & CacheState_DL) AppendCommonDefsName(text, VAL_V1_CSTATE_DL);
  if (value & CacheState_MODIFIED) AppendCommonDefsName(text, VAL_V1_CSTATE_MODIFIED);
  // A plain bit test would also call every modified object renamed. 0x1010 gives
  // "Modified;Renamed", which CacheXML2ID reads back as 0x1010; 0x1000 alone gets no name.
  if ((value & CacheState_RENAMED) == CacheState_RENAMED) AppendCommonDefsName(text, VAL_V1_CSTATE_RENAMED);
  if (value & CacheState_NEW) AppendCommonDefsName(text, VAL_V1_CSTATE_NEW);
  if (value & CacheState_NOT_DL) AppendCommonDefsName(text, VAL_V1_CSTATE_NOT_DL);
  if (value & CacheState_TO_DEL) AppendCommonDefsName(text, VAL_V1_CSTATE_TO_DEL);
  return !text.empty();
}

bool CCommonDefs::SyncXML2ID(const std::string& text, std::uint32_t& value) {
  // The whole text has to match one state; a list such as "Sync;Archived" matches none.
  if (text == VAL_V1_SSTATE_ARCHIVED) {
    value = SyncState_ARCHIVED;
  } else if (text == VAL_V1_SSTATE_SYNC) {
    value = SyncState_SYNC;
  } else if (text == VAL_V1_SSTATE_TO_SYNC) {
    value = SyncState_TO_SYNC;
  } else {
    return false;
  }
  return true;
}

bool CCommonDefs::SyncID2XML(std::uint32_t value, std::string& text) {
  text.clear();
  // Compared for equality, not by bits: a mix such as 6 has no text and gives false.
  if (value == SyncState_TO_SYNC) {
    text = VAL_V1_SSTATE_TO_SYNC;
  } else if (value == SyncState_SYNC) {
    text = VAL_V1_SSTATE_SYNC;
  } else if (value == SyncState_ARCHIVED) {
    text = VAL_V1_SSTATE_ARCHIVED;
  }
  return !text.empty();
}

// Comparing with category, not with 0, demands all its bits: set 0x5 with category 0x3 leaves 0x1
// and gives false.
bool CCommonDefs::IsCategory(std::uint32_t set, std::uint32_t category) { return (set & category) == category; }

}  // namespace kvcache
