/*
 * Gives the COM identity of the cache server as compile-time constants. The class ids are written
 * once and reused by the table at the end, which adds the names and threading model that go with
 * each class. The library and event interface ids stand outside that table and are tied to a class
 * only by their names. Nothing here needs setting up or freeing: the ids are parsed while
 * compiling and the texts are string literals.
 */
#pragma once
// The cache server's identifiers as its type library and registration give
// them: the library, the seven classes with their default and event
// interfaces, ProgIDs, friendly names and threading models.
#include <array>
#include <optional>

#include "platform/com/Guid.h"

namespace kvcache {

inline constexpr plat::GUID kLibidCacheServer = plat::ParseGuid("{328B5236-FA57-4597-AD4D-92485118275B}");
inline constexpr const char* kCacheServerLibraryName = "TolviCacheServer";
inline constexpr const char* kCacheServerLibraryHelp = "TolviCacheServer 1.0 Type Library";
inline constexpr const char* kCacheServerAppIdName = "TolviCacheServer";

// COM clients find a class by this id, so changing one cuts off those built or registered with the
// old value.
inline constexpr plat::CLSID kClsidCacheServeurAP = plat::ParseGuid("{F3D35E6E-D321-4CF6-AF9D-2F30AAAB3D23}");
inline constexpr plat::CLSID kClsidRootRepository = plat::ParseGuid("{CEBF5066-35FE-4D75-AAEE-ED856CCCE896}");
inline constexpr plat::CLSID kClsidDeviceRepository = plat::ParseGuid("{ECA1BF40-8BD7-41AE-9DB2-A1771915F297}");
inline constexpr plat::CLSID kClsidMultimediaObjectRepository =
    plat::ParseGuid("{9AFF02DA-8647-4488-86D4-A9760D106761}");
inline constexpr plat::CLSID kClsidImageObjectProperties = plat::ParseGuid("{61233798-1BDC-4723-B7D5-C0AD506F5484}");
inline constexpr plat::CLSID kClsidSoundObjectProperties = plat::ParseGuid("{7A8631B4-0A81-4BE6-9021-B97BCA0C9436}");
inline constexpr plat::CLSID kClsidVideoObjectProperties = plat::ParseGuid("{43DE2BD2-29C8-4CEC-98A5-875F2F3A1D37}");

// CVideoObjectProperties has no event id here, so these cannot be matched to the rows of
// kCacheServerClasses by position.
inline constexpr plat::IID kIidCacheServeurAPEvents = plat::ParseGuid("{A8024782-C380-47C3-B540-20EDC8EB1087}");
inline constexpr plat::IID kIidRootRepositoryEvents = plat::ParseGuid("{4995CB65-EA13-4748-869A-F050005F107D}");
inline constexpr plat::IID kIidDeviceRepositoryEvents = plat::ParseGuid("{B7275331-E023-436E-946A-33F4B68DDED0}");
inline constexpr plat::IID kIidMultimediaObjectRepositoryEvents =
    plat::ParseGuid("{9D3D8C6C-AACB-4C0E-8661-B75918277BBF}");
inline constexpr plat::IID kIidImageObjectPropertiesEvents = plat::ParseGuid("{5C34F53A-B5F0-414E-86B5-0B6BBFF6A169}");
inline constexpr plat::IID kIidSoundObjectPropertiesEvents = plat::ParseGuid("{D94CEBF8-080A-4674-B669-C73E11208F23}");

// One class as the server registers it.
struct CacheServerClassInfo {
  plat::CLSID clsid;
  const char* name;  // the coclass
  const char* versionIndependentProgId;
  // Do not build this by adding ".1" to the version-independent one. A ProgID may have at most 39
  // characters, and the sound and video names would come to 40, so their last letter is dropped.
  const char* progId;
  const char* friendlyName;
  // "Apartment" objects are called on the thread of their own apartment; "Free" ones, here the
  // device repository, can be called from several threads at once.
  const char* threadingModel;
};

// Change the size together with the rows: one row too many does not compile, but one too few
// leaves a last entry with null texts.
inline constexpr std::array<CacheServerClassInfo, 7> kCacheServerClasses = {{
    {kClsidCacheServeurAP, "CCacheServeurAP", "TolviCacheServer.CacheServeurAP", "TolviCacheServer.CacheServeurAP.1",
     "CCacheServeurAP Object", "Apartment"},
    {kClsidRootRepository, "CRootRepository", "TolviCacheServer.RootRepository", "TolviCacheServer.RootRepository.1",
     "CRootRepository Object", "Apartment"},
    {kClsidDeviceRepository, "CDeviceRepository", "TolviCacheServer.DeviceRepository",
     "TolviCacheServer.DeviceRepository.1", "CDeviceRepository Object", "Free"},
    {kClsidMultimediaObjectRepository, "CMultimediaObjectRepository", "TolviCacheServer.MMObjectRep",
     "TolviCacheServer.MMObjectRep.1", "CMultimediaObjectRepository Object", "Apartment"},
    {kClsidImageObjectProperties, "CImageObjectProperties", "TolviCacheServer.ImageObjectProp",
     "TolviCacheServer.ImageObjectProp.1", "CImageObjectProperties Object", "Apartment"},
    {kClsidSoundObjectProperties, "CSoundObjectProperties", "TolviCacheServer.SoundObjectProperties",
     "TolviCacheServer.SoundObjectPropertie.1", "CSoundObjectProperties Object", "Apartment"},
    {kClsidVideoObjectProperties, "CVideoObjectProperties", "TolviCacheServer.VideoObjectProperties",
     "TolviCacheServer.VideoObjectPropertie.1", "CVideoObjectProperties Object", "Apartment"},
}};

}  // namespace kvcache
