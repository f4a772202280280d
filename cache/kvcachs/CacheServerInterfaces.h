/*
 * Declares the COM interfaces through which a client reaches the multimedia cache. Control starts
 * at the access point, whose OpenRoot hands out the root; the root hands out device repositories,
 * a device hands out object items, and an item hands out its image, sound or video properties. A
 * call arrives either through the v-table or through IDispatch::Invoke, which finds the method by
 * the dispatch identifier noted beside it. A change of signature, order or identifier therefore
 * has to be made in the call tables of CacheServerObjects.cpp and in the type library as well.
 */
#pragma once
// The cache server's dual interfaces. Each method's v-table slot follows
// IUnknown's and IDispatch's in the order of its dispatch identifiers (a
// property's getter before its setter), as the type library describes
// them (CacheTypeLibrary.h). Texts are BSTRs: those passed in stay the
// caller's, those handed out the caller frees. Truth values are
// VARIANT_BOOLs. Interfaces handed out carry one reference for the caller.
//
// Every object answers E_FAIL and does nothing once the cache object it
// wraps is gone (a device repository removed from its root, an object item
// removed from its device); a cache call that reports false answers S_OK
// with the false in its result.
#include <cstdint>

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

namespace kvcache {

using plat::BSTR;
using plat::HRESULT;
using plat::VARIANT_BOOL;

// Offset, position and size are set in pairs by one method but read one half at a time:
// SetImageOffset is 3, its two readers are 1 and 2. A client thus cannot change one coordinate
// without giving the other.
struct IImageObjectProperties : plat::IDispatch {
  // QueryInterface compares with this identifier, and the lookup of names finds the type
  // description by it. Built clients carry the same value, so it has to stay as it is.
  static constexpr plat::IID kIid = plat::ParseGuid("{455EF6B7-ACF8-40CC-B200-A32398A09C6D}");
  virtual HRESULT get_ImageOffsetX(std::int32_t* value) = 0;              // 1
  virtual HRESULT get_ImageOffsetY(std::int32_t* value) = 0;              // 2
  virtual HRESULT SetImageOffset(std::int32_t x, std::int32_t y) = 0;     // 3
  // Getter and setter share identifier 4; Invoke tells them apart by the kind of call, property
  // get or property put.
  virtual HRESULT get_ZoomFactor(double* value) = 0;                      // 4
  virtual HRESULT put_ZoomFactor(double value) = 0;                       // 4
  virtual HRESULT get_SelectionPosX(std::int32_t* value) = 0;             // 5
  virtual HRESULT get_SelectionPosY(std::int32_t* value) = 0;             // 6
  virtual HRESULT SetSelectionPos(std::int32_t x, std::int32_t y) = 0;    // 7
  virtual HRESULT get_SelectionSizeWidth(std::uint32_t* value) = 0;       // 8
  virtual HRESULT get_SelectionSizeHeight(std::uint32_t* value) = 0;      // 9
  virtual HRESULT SetSelectionSize(std::uint32_t w, std::uint32_t h) = 0;  // 10
  // The value is set to VARIANT_FALSE before the properties are looked up, so it is defined even
  // when the answer is E_FAIL.
  virtual HRESULT IsExtraInfos(VARIANT_BOOL* value) = 0;                  // 11
  // This method and DisableExtraInfos answer S_OK even when the object item is gone; the call then
  // has no effect.
  virtual HRESULT EnableExtraInfos() = 0;                                 // 12
  virtual HRESULT DisableExtraInfos() = 0;                                // 13

 protected:
  // Protected and not virtual: a client cannot delete through the interface pointer, and the
  // destructor takes no v-table slot. Objects end through Release.
  ~IImageObjectProperties() = default;
};

// The sound and the video properties share one layout.
struct IRangeObjectProperties : plat::IDispatch {
  // This base has no kIid of its own; the sound and the video interface each supply one.
  virtual HRESULT get_SelectionStartPos(std::int64_t* value) = 0;  // 1
  virtual HRESULT put_SelectionStartPos(std::int64_t value) = 0;   // 1
  virtual HRESULT get_SelectionEndPos(std::int64_t* value) = 0;    // 2
  virtual HRESULT put_SelectionEndPos(std::int64_t value) = 0;     // 2
  // Identifiers 11 to 13 match those of the image properties. The gap after 2 leaves no empty
  // v-table slots: this is the fifth method of the interface although its identifier is 11.
  virtual HRESULT IsExtraInfos(VARIANT_BOOL* value) = 0;           // 11
  virtual HRESULT EnableExtraInfos() = 0;                          // 12
  virtual HRESULT DisableExtraInfos() = 0;                         // 13
  virtual HRESULT get_TrackLength(std::int64_t* value) = 0;        // 14
  virtual HRESULT put_TrackLength(std::int64_t value) = 0;         // 14

 protected:
  ~IRangeObjectProperties() = default;
};

// Adds nothing but the identifier, which is how a client tells sound from video: a sound object
// asked for the video interface answers E_NOINTERFACE.
struct ISoundObjectProperties : IRangeObjectProperties {
  static constexpr plat::IID kIid = plat::ParseGuid("{52B19783-F0BE-48B5-8655-D38571CC2CDB}");

 protected:
  ~ISoundObjectProperties() = default;
};

// A method added here or to the sound interface would be out of reach of Invoke, because the call
// table in use is typed on the shared base.
struct IVideoObjectProperties : IRangeObjectProperties {
  static constexpr plat::IID kIid = plat::ParseGuid("{5FD25E31-C340-4775-8AAD-7B7661BA3D76}");

 protected:
  ~IVideoObjectProperties() = default;
};

struct IMultimediaObjectRepository : plat::IDispatch {
  static constexpr plat::IID kIid = plat::ParseGuid("{6959A3F6-7D42-4664-8524-47E2A2F28C53}");
  virtual HRESULT get_ObjectID(BSTR* value) = 0;                                          // 1
  virtual HRESULT put_ObjectID(BSTR value) = 0;                                           // 1
  virtual HRESULT get_Category(std::uint32_t* value) = 0;                                 // 2
  virtual HRESULT put_Category(std::uint32_t value) = 0;                                  // 2
  virtual HRESULT get_ScreenName(BSTR* value) = 0;                                        // 3
  // Hands the text to the item's put_ScreenName with false as second argument, where
  // ChangeScreenName passes true, so the two are not interchangeable.
  virtual HRESULT put_ScreenName(BSTR value) = 0;                                         // 3
  virtual HRESULT get_OriginalFileName(BSTR* value) = 0;                                  // 4
  virtual HRESULT put_OriginalFileName(BSTR value) = 0;                                   // 4
  // The full path properties have no setter because they are put together at each call from the
  // item's repository path and the file name concerned.
  virtual HRESULT get_OriginalFileFullPath(BSTR* value) = 0;                              // 5
  virtual HRESULT get_WorkFileName(BSTR* value) = 0;                                      // 6
  virtual HRESULT put_WorkFileName(BSTR value) = 0;                                       // 6
  virtual HRESULT get_WorkFileFullPath(BSTR* value) = 0;                                  // 7
  virtual HRESULT get_TransferedFileName(BSTR* value) = 0;                                // 8
  virtual HRESULT put_TransferedFileName(BSTR value) = 0;                                 // 8
  virtual HRESULT get_TransferedFileFullPath(BSTR* value) = 0;                            // 9
  virtual HRESULT get_TransferedPreviewFileName(BSTR* value) = 0;                         // 10
  virtual HRESULT put_TransferedPreviewFileName(BSTR value) = 0;                          // 10
  virtual HRESULT get_TransferedPreviewFileFullPath(BSTR* value) = 0;                     // 11
  virtual HRESULT get_FileExtension(BSTR* value) = 0;                                     // 12
  virtual HRESULT put_FileExtension(BSTR value) = 0;                                      // 12
  virtual HRESULT get_FileSize(std::uint32_t* value) = 0;                                 // 13
  virtual HRESULT put_FileSize(std::uint32_t value) = 0;                                  // 13
  virtual HRESULT get_CacheState(std::uint32_t* value) = 0;                               // 14
  virtual HRESULT put_CacheState(std::uint32_t value) = 0;                                // 14
  // Identifier 15 is not used in this interface; the pair with 16 follows the pair with 14
  // directly in the v-table.
  virtual HRESULT get_SyncState(std::uint32_t* value) = 0;                                // 16
  virtual HRESULT put_SyncState(std::uint32_t value) = 0;                                 // 16
  // Answers E_FAIL with a null pointer when the item has no properties of the image kind, so ask
  // IsImageProperties first. The sound and video calls behave alike.
  virtual HRESULT GetImageProperties(IImageObjectProperties** properties) = 0;            // 17
  virtual HRESULT IsImageProperties(VARIANT_BOOL* value) = 0;                             // 18
  // The four marking calls, 19 to 22, hand back what the item's method of the same name returns.
  // On E_FAIL the caller's variable keeps its old content.
  virtual HRESULT SetModified(std::uint32_t* cacheState) = 0;                             // 19
  virtual HRESULT UnsetModified(std::uint32_t* cacheState) = 0;                           // 20
  virtual HRESULT SetToDelete(std::uint32_t* cacheState) = 0;                             // 21
  virtual HRESULT UnsetToDelete(std::uint32_t* cacheState) = 0;                           // 22
  virtual HRESULT IsSoundProperties(VARIANT_BOOL* value) = 0;                             // 23
  virtual HRESULT GetSoundProperties(ISoundObjectProperties** properties) = 0;            // 24
  virtual HRESULT get_ScreenNameWithExt(BSTR* value) = 0;                                 // 25
  virtual HRESULT ChangeScreenName(BSTR value) = 0;                                       // 26
  virtual HRESULT IsVideoProperties(VARIANT_BOOL* value) = 0;                             // 27
  virtual HRESULT GetVideoProperties(IVideoObjectProperties** properties) = 0;            // 28
  // A 32-bit number rather than a VARIANT_BOOL, as is get_IsVideo, so a late-bound caller receives
  // an I4 and not a Bool.
  virtual HRESULT get_IsConvertible(std::int32_t* value) = 0;                             // 29
  virtual HRESULT put_IsConvertible(std::int32_t value) = 0;                              // 29
  virtual HRESULT get_MediaType(std::uint32_t* value) = 0;                                // 30
  virtual HRESULT put_MediaType(std::uint32_t value) = 0;                                 // 30
  virtual HRESULT get_IsVideo(std::int32_t* value) = 0;                                   // 31
  virtual HRESULT put_IsVideo(std::int32_t value) = 0;                                    // 31
  virtual HRESULT get_AudioSubType(std::uint32_t* value) = 0;                             // 32
  virtual HRESULT put_AudioSubType(std::uint32_t value) = 0;                              // 32

 protected:
  ~IMultimediaObjectRepository() = default;
};

struct IDeviceRepository : plat::IDispatch {
  static constexpr plat::IID kIid = plat::ParseGuid("{4557600A-BD18-4B7E-94EF-1BCA127EC14A}");
  virtual HRESULT get_IMEI(BSTR* value) = 0;                  // 1
  virtual HRESULT put_IMEI(BSTR value) = 0;                   // 1
  virtual HRESULT get_Manufacturer(BSTR* value) = 0;          // 2
  virtual HRESULT put_Manufacturer(BSTR value) = 0;           // 2
  // Read from and written to the device's model; the name shown to the user is the separate screen
  // name.
  virtual HRESULT get_PhoneName(BSTR* value) = 0;             // 3
  virtual HRESULT put_PhoneName(BSTR value) = 0;              // 3
  virtual HRESULT get_ScreenName(BSTR* value) = 0;            // 4
  virtual HRESULT put_ScreenName(BSTR value) = 0;             // 4
  virtual HRESULT get_Repository(BSTR* value) = 0;            // 5
  virtual HRESULT put_Repository(BSTR value) = 0;             // 5
  virtual HRESULT get_RepositoryFullPath(BSTR* value) = 0;    // 6
  virtual HRESULT get_ConfigFileName(BSTR* value) = 0;        // 7
  virtual HRESULT put_ConfigFileName(BSTR value) = 0;         // 7
  virtual HRESULT LoadConfig(VARIANT_BOOL* loaded) = 0;       // 10
  virtual HRESULT UpdateConfig(VARIANT_BOOL* saved) = 0;      // 11
  // Identifier, screen name and extension must not be empty and the category must not be 0,
  // otherwise the answer is E_FAIL with a null object.
  virtual HRESULT AddMultimediaObject(BSTR objectId, BSTR screenName, BSTR extension, std::uint32_t category,
                                      std::uint32_t size, IMultimediaObjectRepository** object) = 0;  // 20
  virtual HRESULT RemoveMultimediaObject(BSTR objectId, VARIANT_BOOL* removed) = 0;                    // 21
  // When the device finds no such object the answer is S_OK with a null pointer, whereas
  // GetObjectAt answers E_FAIL. Test the pointer as well as the result.
  virtual HRESULT GetObjectByOID(BSTR objectId, IMultimediaObjectRepository** object) = 0;             // 23
  virtual HRESULT GetObjectsCount(std::uint32_t category, std::uint32_t* count) = 0;                  // 24
  virtual HRESULT GetObjectAt(std::uint32_t category, std::uint32_t index,
                              IMultimediaObjectRepository** object) = 0;                               // 25
  virtual HRESULT GetCategories(std::uint32_t* categories) = 0;                                        // 31
  virtual HRESULT IsCategorySupported(std::uint32_t category, VARIANT_BOOL* supported) = 0;            // 32
  // S_OK says only that the device was asked. Its own answer is in ok, which is to be tested
  // before the date is used.
  virtual HRESULT GetLastSyncDate(std::uint32_t category, std::int64_t* date, VARIANT_BOOL* ok) = 0;   // 33
  virtual HRESULT PutLastSyncDate(std::uint32_t category, std::int64_t date, VARIANT_BOOL* ok) = 0;    // 34
  virtual HRESULT IsValidObject(VARIANT_BOOL* valid) = 0;                                              // 35
  // The reference written here is the key for ResumeSynchronization and EndSynchronization. It
  // stays recorded until the client ends it or the device repository is destroyed, which ends what
  // is still recorded.
  virtual HRESULT BeginSynchronization(std::uint32_t category, std::uint32_t channel, std::uint32_t userData,
                                       std::uint32_t* syncReference, VARIANT_BOOL* begun) = 0;         // 36
  virtual HRESULT ResumeSynchronization(std::uint32_t action, std::uint32_t syncReference,
                                        VARIANT_BOOL* resumed) = 0;                                    // 37
  // Does not ask whether the device is still valid, so a synchronisation can be ended after its
  // device was removed.
  virtual HRESULT EndSynchronization(std::uint32_t syncReference) = 0;                                 // 38
  virtual HRESULT ConfigureSynchronization(std::uint32_t flag) = 0;                                    // 39

 protected:
  ~IDeviceRepository() = default;
};

struct IRootRepository : plat::IDispatch {
  static constexpr plat::IID kIid = plat::ParseGuid("{ED62EE66-EFA6-4E42-B1A2-1F0DE6AD216A}");
  virtual HRESULT get_ConfigFilePath(BSTR* value) = 0;  // 1
  virtual HRESULT put_ConfigFilePath(BSTR value) = 0;   // 1
  virtual HRESULT LoadConfig(VARIANT_BOOL* loaded) = 0;   // 2
  virtual HRESULT UpdateConfig(VARIANT_BOOL* saved) = 0;  // 3
  // Session and driver address the device library, not the cache: the new device's categories come
  // from the driver's record. Without that record the answer is S_OK with added false.
  virtual HRESULT NewDevice(BSTR imei, BSTR manufacturer, BSTR phoneName, BSTR screenName, std::uint32_t session,
                            std::uint32_t driver, VARIANT_BOOL* added) = 0;                        // 4
  virtual HRESULT GetDeviceCount(std::uint32_t* count) = 0;                                          // 5
  // An index the root does not know gives E_FAIL, while the two lookups by text answer S_OK with a
  // null device and valid false.
  virtual HRESULT GetDeviceAt(std::uint32_t index, IDeviceRepository** device, VARIANT_BOOL* valid) = 0;  // 6
  virtual HRESULT GetDeviceByIMEI(BSTR imei, IDeviceRepository** device, VARIANT_BOOL* valid) = 0;        // 7
  virtual HRESULT GetDeviceByScreenName(BSTR name, IDeviceRepository** device, VARIANT_BOOL* valid) = 0;  // 8
  virtual HRESULT get_ProtocolVersion(BSTR* value) = 0;   // 9
  virtual HRESULT get_RootRepository(BSTR* value) = 0;    // 10
  virtual HRESULT put_RootRepository(BSTR value) = 0;     // 10
  virtual HRESULT get_TempFullPath(BSTR* value) = 0;      // 11
  virtual HRESULT IsValidObject(VARIANT_BOOL* valid) = 0;  // 12
  // The stream belongs to this root wrapper, which passes it on to the device repositories it
  // hands out.
  virtual HRESULT GetStreamName(BSTR* name) = 0;          // 20
  virtual HRESULT RemoveDevice(BSTR screenName, VARIANT_BOOL* removed) = 0;  // 21

 protected:
  ~IRootRepository() = default;
};

struct ICacheServeurAP : plat::IDispatch {
  static constexpr plat::IID kIid = plat::ParseGuid("{D15CB4A8-46F8-468A-A7AD-EE7F3F362332}");
  // Points the active root at the given folder and configuration file, then wraps it. It makes no
  // call to LoadConfig itself; that is the client's next step on the root it receives.
  virtual HRESULT OpenRoot(BSTR rootPath, BSTR configFileName, IRootRepository** root, std::uint32_t* rootRef) = 0;  // 1
  // An empty text in any of the three places gives S_OK with created false, before the cache
  // manager is asked.
  virtual HRESULT CreateRoot(BSTR rootPath, BSTR configFileName, BSTR tempRelPath, VARIANT_BOOL* created) = 0;     // 2
  virtual HRESULT InitComm(VARIANT_BOOL* value) = 0;                                                          // 3
  virtual HRESULT CloseRoot(std::uint32_t rootRef) = 0;                                                       // 4
  // Before the first OpenRoot, and after CloseRoot, the answer is S_OK with a null root.
  virtual HRESULT GetRoot(std::uint32_t rootRef, IRootRepository** root) = 0;                                 // 5

 protected:
  ~ICacheServeurAP() = default;
};

}  // namespace kvcache
