/*
 * Holds constant tables of the members of seven dual interfaces and answers name lookups from
 * them. FindCacheTypeInterface picks an interface's description by its identifier, and
 * CacheIDsOfNames searches that description's members for a dispatch identifier. The tables are
 * compile-time constants that nothing changes, so lookups need no lock, and the pointers and spans
 * handed out stay valid for as long as the module is loaded.
 */
#include "cache/kvcachs/CacheTypeLibrary.h"

#include "cache/kvcachs/CacheServerInterfaces.h"

namespace kvcache {
namespace {
// Row order carries meaning: row i, counted from 0, describes slot kCacheFirstOwnSlot + i, so
// OpenRoot is slot 7 and GetRoot slot 11. Moving a row changes the slot it describes even when its
// identifier stays the same.
constexpr CacheTypeMember kCacheServeurAPMembers[] = {
    {1, u"OpenRoot", CacheMemberKind::Method},
    {2, u"CreateRoot", CacheMemberKind::Method},
    {3, u"InitComm", CacheMemberKind::Method},
    {4, u"CloseRoot", CacheMemberKind::Method},
    {5, u"GetRoot", CacheMemberKind::Method},
};

// A property that can be read and written takes two rows with one identifier, because each
// accessor has its own slot: ConfigFilePath is identifier 1 in slots 7 and 8. Identifiers
// therefore can't be worked out from positions. IsValidObject and GetStreamName sit in
// neighbouring slots 20 and 21 but have identifiers 12 and 20.
constexpr CacheTypeMember kRootRepositoryMembers[] = {
    {1, u"ConfigFilePath", CacheMemberKind::Get},
    {1, u"ConfigFilePath", CacheMemberKind::Put},
    {2, u"LoadConfig", CacheMemberKind::Method},
    {3, u"UpdateConfig", CacheMemberKind::Method},
    {4, u"NewDevice", CacheMemberKind::Method},
    {5, u"GetDeviceCount", CacheMemberKind::Method},
    {6, u"GetDeviceAt", CacheMemberKind::Method},
    {7, u"GetDeviceByIMEI", CacheMemberKind::Method},
    {8, u"GetDeviceByScreenName", CacheMemberKind::Method},
    {9, u"ProtocolVersion", CacheMemberKind::Get},
    {10, u"RootRepository", CacheMemberKind::Get},
    {10, u"RootRepository", CacheMemberKind::Put},
    {11, u"TempFullPath", CacheMemberKind::Get},
    {12, u"IsValidObject", CacheMemberKind::Method},
    {20, u"GetStreamName", CacheMemberKind::Method},
    {21, u"RemoveDevice", CacheMemberKind::Method},
};

// The identifiers have gaps, such as 8, 9 and 22, and these must stay: late-bound callers may hold
// the numbers, so closing a gap would send their calls to other members. Slots have no gaps:
// thirteen rows come before LoadConfig, which puts it in slot 20 with identifier 10.
constexpr CacheTypeMember kDeviceRepositoryMembers[] = {
    {1, u"IMEI", CacheMemberKind::Get},
    {1, u"IMEI", CacheMemberKind::Put},
    {2, u"Manufacturer", CacheMemberKind::Get},
    {2, u"Manufacturer", CacheMemberKind::Put},
    {3, u"PhoneName", CacheMemberKind::Get},
    {3, u"PhoneName", CacheMemberKind::Put},
    {4, u"ScreenName", CacheMemberKind::Get},
    {4, u"ScreenName", CacheMemberKind::Put},
    {5, u"Repository", CacheMemberKind::Get},
    {5, u"Repository", CacheMemberKind::Put},
    {6, u"RepositoryFullPath", CacheMemberKind::Get},
    {7, u"ConfigFileName", CacheMemberKind::Get},
    {7, u"ConfigFileName", CacheMemberKind::Put},
    {10, u"LoadConfig", CacheMemberKind::Method},
    {11, u"UpdateConfig", CacheMemberKind::Method},
    {20, u"AddMultimediaObject", CacheMemberKind::Method},
    {21, u"RemoveMultimediaObject", CacheMemberKind::Method},
    {23, u"GetObjectByOID", CacheMemberKind::Method},
    {24, u"GetObjectsCount", CacheMemberKind::Method},
    {25, u"GetObjectAt", CacheMemberKind::Method},
    {31, u"GetCategories", CacheMemberKind::Method},
    {32, u"IsCategorySupported", CacheMemberKind::Method},
    {33, u"GetLastSyncDate", CacheMemberKind::Method},
    {34, u"PutLastSyncDate", CacheMemberKind::Method},
    {35, u"IsValidObject", CacheMemberKind::Method},
    {36, u"BeginSynchronization", CacheMemberKind::Method},
    {37, u"ResumeSynchronization", CacheMemberKind::Method},
    {38, u"EndSynchronization", CacheMemberKind::Method},
    {39, u"ConfigureSynchronization", CacheMemberKind::Method},
};

// Names are looked up as spelled here, so late-bound callers have to write "TransferedFileName"
// exactly this way apart from ASCII case. The full path members have a Get row only and take one
// slot each: OriginalFileFullPath is slot 15, and WorkFileName follows in 16 and 17.
constexpr CacheTypeMember kMultimediaObjectRepositoryMembers[] = {
    {1, u"ObjectID", CacheMemberKind::Get},
    {1, u"ObjectID", CacheMemberKind::Put},
    {2, u"Category", CacheMemberKind::Get},
    {2, u"Category", CacheMemberKind::Put},
    {3, u"ScreenName", CacheMemberKind::Get},
    {3, u"ScreenName", CacheMemberKind::Put},
    {4, u"OriginalFileName", CacheMemberKind::Get},
    {4, u"OriginalFileName", CacheMemberKind::Put},
    {5, u"OriginalFileFullPath", CacheMemberKind::Get},
    {6, u"WorkFileName", CacheMemberKind::Get},
    {6, u"WorkFileName", CacheMemberKind::Put},
    {7, u"WorkFileFullPath", CacheMemberKind::Get},
    {8, u"TransferedFileName", CacheMemberKind::Get},
    {8, u"TransferedFileName", CacheMemberKind::Put},
    {9, u"TransferedFileFullPath", CacheMemberKind::Get},
    {10, u"TransferedPreviewFileName", CacheMemberKind::Get},
    {10, u"TransferedPreviewFileName", CacheMemberKind::Put},
    {11, u"TransferedPreviewFileFullPath", CacheMemberKind::Get},
    {12, u"FileExtension", CacheMemberKind::Get},
    {12, u"FileExtension", CacheMemberKind::Put},
    {13, u"FileSize", CacheMemberKind::Get},
    {13, u"FileSize", CacheMemberKind::Put},
    {14, u"CacheState", CacheMemberKind::Get},
    {14, u"CacheState", CacheMemberKind::Put},
    {16, u"SyncState", CacheMemberKind::Get},
    {16, u"SyncState", CacheMemberKind::Put},
    {17, u"GetImageProperties", CacheMemberKind::Method},
    {18, u"IsImageProperties", CacheMemberKind::Method},
    {19, u"SetModified", CacheMemberKind::Method},
    {20, u"UnsetModified", CacheMemberKind::Method},
    {21, u"SetToDelete", CacheMemberKind::Method},
    {22, u"UnsetToDelete", CacheMemberKind::Method},
    {23, u"IsSoundProperties", CacheMemberKind::Method},
    {24, u"GetSoundProperties", CacheMemberKind::Method},
    {25, u"ScreenNameWithExt", CacheMemberKind::Get},
    {26, u"ChangeScreenName", CacheMemberKind::Method},
    {27, u"IsVideoProperties", CacheMemberKind::Method},
    {28, u"GetVideoProperties", CacheMemberKind::Method},
    {29, u"IsConvertible", CacheMemberKind::Get},
    {29, u"IsConvertible", CacheMemberKind::Put},
    {30, u"MediaType", CacheMemberKind::Get},
    {30, u"MediaType", CacheMemberKind::Put},
    {31, u"IsVideo", CacheMemberKind::Get},
    {31, u"IsVideo", CacheMemberKind::Put},
    {32, u"AudioSubType", CacheMemberKind::Get},
    {32, u"AudioSubType", CacheMemberKind::Put},
};

// Coordinates and sizes are read one value at a time but set in pairs through one method, as with
// ImageOffsetX, ImageOffsetY and SetImageOffset. That is why those values have no Put row, while
// ZoomFactor has one.
constexpr CacheTypeMember kImageObjectPropertiesMembers[] = {
    {1, u"ImageOffsetX", CacheMemberKind::Get},
    {2, u"ImageOffsetY", CacheMemberKind::Get},
    {3, u"SetImageOffset", CacheMemberKind::Method},
    {4, u"ZoomFactor", CacheMemberKind::Get},
    {4, u"ZoomFactor", CacheMemberKind::Put},
    {5, u"SelectionPosX", CacheMemberKind::Get},
    {6, u"SelectionPosY", CacheMemberKind::Get},
    {7, u"SetSelectionPos", CacheMemberKind::Method},
    {8, u"SelectionSizeWidth", CacheMemberKind::Get},
    {9, u"SelectionSizeHeight", CacheMemberKind::Get},
    {10, u"SetSelectionSize", CacheMemberKind::Method},
    {11, u"IsExtraInfos", CacheMemberKind::Method},
    {12, u"EnableExtraInfos", CacheMemberKind::Method},
    {13, u"DisableExtraInfos", CacheMemberKind::Method},
};

// The sound and the video properties share one layout.
constexpr CacheTypeMember kRangeObjectPropertiesMembers[] = {
    {1, u"SelectionStartPos", CacheMemberKind::Get},
    {1, u"SelectionStartPos", CacheMemberKind::Put},
    {2, u"SelectionEndPos", CacheMemberKind::Get},
    {2, u"SelectionEndPos", CacheMemberKind::Put},
    {11, u"IsExtraInfos", CacheMemberKind::Method},
    {12, u"EnableExtraInfos", CacheMemberKind::Method},
    {13, u"DisableExtraInfos", CacheMemberKind::Method},
    {14, u"TrackLength", CacheMemberKind::Get},
    {14, u"TrackLength", CacheMemberKind::Put},
};

// The sound and video entries view the same member table and differ only in name and identifier,
// so a row changed there changes both interfaces. Each span takes its length from its array, so an
// added row needs no count updated here.
constexpr CacheTypeInterface kCacheInterfaces[] = {
    {"ICacheServeurAP", ICacheServeurAP::kIid, kCacheServeurAPMembers},
    {"IRootRepository", IRootRepository::kIid, kRootRepositoryMembers},
    {"IDeviceRepository", IDeviceRepository::kIid, kDeviceRepositoryMembers},
    {"IMultimediaObjectRepository", IMultimediaObjectRepository::kIid, kMultimediaObjectRepositoryMembers},
    {"IImageObjectProperties", IImageObjectProperties::kIid, kImageObjectPropertiesMembers},
    {"ISoundObjectProperties", ISoundObjectProperties::kIid, kRangeObjectPropertiesMembers},
    {"IVideoObjectProperties", IVideoObjectProperties::kIid, kRangeObjectPropertiesMembers},
};

}  // namespace

// The span views the static table itself, so the caller has nothing to release.
std::span<const CacheTypeInterface> CacheTypeLibrary() { return kCacheInterfaces; }

// Compares the identifiers one by one and returns a pointer into the static table. The result must
// be checked for null before it is passed on, because CacheIDsOfNames takes the description by
// reference.
const CacheTypeInterface* FindCacheTypeInterface(const plat::IID& iid) {
  for (const CacheTypeInterface& type : kCacheInterfaces) {
    if (type.iid == iid) return &type;
  }
  return nullptr;
}

// Writes an entry for each of the count names, going on after a miss and keeping the failure for
// the end. For IRootRepository, the names "LoadConfig" and "path" give the identifiers 2 and
// DISPID_UNKNOWN, with DISP_E_UNKNOWNNAME as the result.
plat::HRESULT CacheIDsOfNames(const CacheTypeInterface& type, const std::u16string_view* names, std::uint32_t count,
                              plat::DISPID* ids) {
  // Checked before count is looked at, so null arrays are refused even for zero names. With valid
  // arrays and a count of 0, nothing is written and the result is S_OK.
  if (names == nullptr || ids == nullptr) return plat::E_POINTER;
  plat::HRESULT result = plat::S_OK;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Set before the search, so a miss leaves a defined value and the test after the search can
    // tell whether a member was found.
    ids[i] = plat::DISPID_UNKNOWN;
    // Only the first name is a member; the others name its parameters,
    // which the description does not hold.
    if (i == 0) {
      // Stopping at the first match is enough, because a property's Get and Put rows carry the
      // same identifier. Whether a call reads or writes is told by the flags given to Invoke, not
      // by the identifier.
      for (const CacheTypeMember& member : type.members) {
        if (plat::SameMemberName(member.name, names[0])) {
          ids[0] = member.id;
          break;
        }
      }
    }
    // Also reached for each name after the first, so S_OK needs a single known name or none at
    // all. The identifier in ids[0] is still usable when only the later names failed.
    if (ids[i] == plat::DISPID_UNKNOWN) result = plat::DISP_E_UNKNOWNNAME;
  }
  return result;
}

}  // namespace kvcache
