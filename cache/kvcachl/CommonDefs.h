#pragma once
// CCommonDefs: the words every part of the media cache uses about an object:
// its category, its cache state, its synchronisation state, with their
// numbers and their texts in the cache's XML files, and the conversions
// between the two. Static members only.
//
// Texts are compared exactly (case-sensitive, no trimming). Lists of texts
// are joined and split at ";", empty pieces dropped. A conversion that names
// nothing answers false; see each function for what it leaves in its out
// value then.
#include <cstdint>
#include <string>

#include "cache/kvcachl/CacheExport.h"

namespace kvcache {

class KVCACHL_API CCommonDefs {
 public:
  // Categories: bit flags; an object has one, a device supports a set.
  static const std::uint32_t Category_UNKNOWN;
  static const std::uint32_t Category_PICTURES;
  static const std::uint32_t Category_SOUNDS;
  static const std::uint32_t Category_RINGTONES;
  static const std::uint32_t Category_ANIMS;
  static const std::uint32_t Category_VCARDS;
  static const std::uint32_t Category_VEVENTS;
  static const std::uint32_t Category_VTODOS;

  // Cache states: bits of the local copy's state; RENAMED holds MODIFIED.
  static const std::uint32_t CacheState_UNKNOWN;
  static const std::uint32_t CacheState_NEW;
  static const std::uint32_t CacheState_NOT_DL;
  static const std::uint32_t CacheState_DL;
  static const std::uint32_t CacheState_MODIFIED;
  static const std::uint32_t CacheState_TO_DEL;
  static const std::uint32_t CacheState_RENAMED;

  // Synchronisation states: one value at a time.
  static const std::uint32_t SyncState_UNKNOWN;
  static const std::uint32_t SyncState_TO_SYNC;
  static const std::uint32_t SyncState_SYNC;
  static const std::uint32_t SyncState_ARCHIVED;

  static const std::string VAL_V1_CAT_PICTURES;
  static const std::string VAL_V1_CAT_SOUNDS;
  static const std::string VAL_V1_CAT_RINGTONES;
  static const std::string VAL_V1_CAT_ANIMS;
  static const std::string VAL_V1_CAT_VCARDS;
  static const std::string VAL_V1_CAT_VEVENTS;
  static const std::string VAL_V1_CAT_VTODOS;
  // Known as a word but never produced or accepted: videos travel as
  // Category_ANIMS.
  static const std::string VAL_V1_CAT_VIDEO;

  static const std::string VAL_V1_CSTATE_NEW;
  static const std::string VAL_V1_CSTATE_NOT_DL;
  static const std::string VAL_V1_CSTATE_DL;
  static const std::string VAL_V1_CSTATE_MODIFIED;
  static const std::string VAL_V1_CSTATE_TO_DEL;
  static const std::string VAL_V1_CSTATE_RENAMED;

  static const std::string VAL_V1_SSTATE_TO_SYNC;
  static const std::string VAL_V1_SSTATE_SYNC;
  static const std::string VAL_V1_SSTATE_ARCHIVED;

  CCommonDefs& operator=(const CCommonDefs&) { return *this; }

  // One category text; an unknown one gives 0 and false.
  static bool CatSingleXML2ID(const std::string& text, std::uint32_t& value);
  // A ";" list: the OR of the known pieces (unknown ones ignored); false
  // when the text holds no piece at all.
  static bool CatXML2ID(const std::string& text, std::uint32_t& value);
  // The names of the bits 0x1 to 0x40 joined with ";"; false when none.
  static bool CatID2XML(std::uint32_t value, std::string& text);

  // One cache-state text; an unknown one leaves value and gives false.
  static bool CacheSingleXML2ID(const std::string& text, std::uint32_t& value);
  static bool CacheXML2ID(const std::string& text, std::uint32_t& value);
  // "Renamed" only when both bits of 0x1010 are set.
  static bool CacheID2XML(std::uint32_t value, std::string& text);

  // An unknown text leaves value and gives false.
  static bool SyncXML2ID(const std::string& text, std::uint32_t& value);
  // Only 2, 4 and 8 have a text; anything else gives "" and false.
  static bool SyncID2XML(std::uint32_t value, std::string& text);

  // Every bit of category is in set (0 always is).
  static bool IsCategory(std::uint32_t set, std::uint32_t category);
};

}  // namespace kvcache
