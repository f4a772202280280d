// The cache server's classes as a client reaches them: registered by the
// server itself, made by CoCreateInstance from their ProgIDs (the library
// loaded from the registered path), over a real cache root on disk.
//   - the type library and the v-table slots against the interfaces'
//     tables;
//   - every method of wrappers of nothing (E_FAIL, the validity checks
//     S_OK with VARIANT_FALSE) and the methods over a root, a device and
//     its objects, with the edge cases of the interfaces;
//   - what wrappers hold: a removed device or object makes them answer
//     E_FAIL, the cache lives while any wrapper does, and the server may
//     unload once none is left;
//   - the registration read back with the registry tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CacheRoot.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachs/CacheServerIds.h"
#include "cache/kvcachs/CacheServerInterfaces.h"
#include "cache/kvcachs/CacheServerModule.h"
#include "cache/kvcachs/CacheServerObjects.h"
#include "cache/kvcachs/CacheTypeLibrary.h"
#include "cache/kvsyncl/KvsObjectFunctions.h"
#include "cache/kvsyncl/SyncExports.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/InprocServer.h"
#include "platform/library/Library.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"
#include "testing/KvsScriptedChannel.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

using kvcache::IDeviceRepository;
using kvcache::IImageObjectProperties;
using kvcache::IMultimediaObjectRepository;
using kvcache::IRootRepository;
using kvcache::ISoundObjectProperties;
using kvcache::IVideoObjectProperties;

// A text as a BSTR of its own, freed with the holder.
class ServerText {
 public:
  // Widens byte by byte, one UTF-16 unit for one byte, so the texts passed in are kept to ASCII.
  // The cast through unsigned char keeps a byte from 0x80 up from being sign-extended into a unit
  // such as 0xFFE9.
  explicit ServerText(const char* utf8) {
    std::u16string wide;
    for (const char* p = utf8; *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
    m_text = plat::SysAllocString(wide.c_str());
  }
  // A temporary ServerText in an argument list lives to the end of the full expression, so the
  // BSTR is freed after the call has returned and after its result has been compared.
  ~ServerText() { plat::SysFreeString(m_text); }
  // A copy would hold the same BSTR and free it a second time.
  ServerText(const ServerText&) = delete;
  ServerText& operator=(const ServerText&) = delete;
  // Implicit, so that a ServerText can stand directly where a method takes a BSTR. The holder
  // keeps ownership: what is passed is a borrowed pointer.
  operator plat::BSTR() const { return m_text; }

 private:
  plat::BSTR m_text;
};

// A BSTR handed out, as UTF-8 (ASCII in these tests), then freed.
std::string TakeServerText(plat::BSTR text) {
  std::string out;
  // Runs over the BSTR's own stored length, not up to a terminator, and narrows each unit to one
  // char.
  for (std::uint32_t i = 0; i < plat::SysStringLen(text); ++i) out.push_back(static_cast<char>(text[i]));
  // The caller's variable dangles from here on. The tests reuse one BSTR variable, so a getter has
  // to write it again before the next read.
  plat::SysFreeString(text);
  return out;
}

// The slot of a virtual member in its interface's v-table: a pointer to a
// virtual member holds one more than the slot's byte offset.
template <class Member>
std::size_t VtableSlotOf(Member member) {
  // The layout of a pointer to member where it takes two words: the function word, then the
  // adjustment to this. Only the first word is read here.
  struct Representation {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  } r{};
  // Stops the build where pointers to members have another size, instead of letting the copy below
  // read a wrong layout.
  static_assert(sizeof(Member) == sizeof(Representation));
  // Copied as bytes because no cast leads from a pointer to member to a plain struct.
  std::memcpy(&r, &member, sizeof r);
  // With 8-byte pointers the eighth virtual member lies at byte 56 and its pointer holds 57: (57 -
  // 1) / 8 gives slot 7.
  return (r.pointer - 1) / sizeof(void*);
}

// Gives each test a registered server and, through OpenNewRoot, a loaded root in a temporary
// folder. The helpers build on each other: OpenNewRoot first, then AddPhone, then Phone for the
// device's wrapper, then AddObject on that wrapper. The type library tests need none of this and
// use plain TEST.
class CacheServerTest : public nuvtest::DataRootFixture {
 protected:
  CacheServerTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
  void SetUp() override {
    // The base class's set-up comes first and its tear-down last, so registering the server and
    // releasing the wrappers both fall within the fixture's data root.
    DataRootFixture::SetUp();
    // Registered as a setup program does it: the library loaded by path.
    plat::Library library;
    // Fatal checks on purpose: when SetUp fails fatally the test body is not run, so no test goes
    // on with an unregistered server.
    ASSERT_TRUE(library.Load(KVCACHS_LIBRARY_PATH));
    const auto registerServer = library.EntryAs<plat::DllRegisterServerProc>("DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), plat::S_OK);
  }
  void TearDown() override {
    // The order matters. The wrappers go first, because the server answers S_FALSE to
    // DllCanUnloadNow while wrappers are left; then the component model is asked to drop the idle
    // library; the data root goes last.
    m_Objects.clear();
    m_Root.Reset();
    m_AccessPoint.Reset();
    plat::CoFreeUnusedLibraries();
    DataRootFixture::TearDown();
  }

  // The access point by ProgID and a new root opened on it, loaded.
  void OpenNewRoot() {
    // This helper returns void because the ASSERT macros leave through a plain return. Such a
    // failure ends the helper and not the calling test, which then goes on with whatever m_Root
    // holds.
    plat::CLSID clsid{};
    ASSERT_EQ(plat::CLSIDFromProgID("TolviCacheServer.CacheServeurAP", &clsid), plat::S_OK);
    ASSERT_EQ(plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_INPROC_SERVER, kvcache::ICacheServeurAP::kIid,
                                     m_AccessPoint.PutVoid()),
              plat::S_OK);
    const std::string folder = (m_Dir.path() / "cache").string();
    // Starts as 0 so that VARIANT_TRUE, which is -1, can have come only from the call.
    plat::VARIANT_BOOL created = 0;
    ASSERT_EQ(m_AccessPoint->CreateRoot(ServerText(folder.c_str()), ServerText("root.xml"), ServerText("temp"), &created),
              plat::S_OK);
    ASSERT_EQ(created, plat::VARIANT_TRUE);
    std::uint32_t rootRef = 0;
    // CreateRoot took the bare name root.xml within the folder, while OpenRoot is given the full
    // path of that same file.
    const std::string file = (m_Dir.path() / "cache" / "root.xml").string();
    ASSERT_EQ(m_AccessPoint->OpenRoot(ServerText(folder.c_str()), ServerText(file.c_str()), m_Root.Put(), &rootRef),
              plat::S_OK);
    // S_OK alone does not promise an object in these interfaces: GetRoot, for one, answers S_OK
    // with a null pointer when no root is kept. The pointer is therefore checked as well.
    ASSERT_TRUE(m_Root);
    plat::VARIANT_BOOL loaded = 0;
    ASSERT_EQ(m_Root->LoadConfig(&loaded), plat::S_OK);
    ASSERT_EQ(loaded, plat::VARIANT_TRUE);
  }
  // A phone in the root, added through the cache (the driver record
  // NewDevice asks for comes from the device library, not linked here).
  void AddPhone(const char* imei, const char* screenName, std::uint32_t categories) {
    // Goes round the wrappers to the cache manager in this process, yet the wrappers see the phone
    // afterwards, as the device count rising to 1 in a later test shows. It needs OpenNewRoot
    // first, since it adds to the active root.
    kvcache::ICacheDevice* device = nullptr;
    ASSERT_TRUE(kvcache::CCacheManager::Instance()->GetActiveRoot()->AddDevice(imei, "MARVO", "M09 GPRS", screenName,
                                                                               categories, device));
  }
  plat::ComPtr<IDeviceRepository> Phone(const char* screenName) {
    // EXPECT and not ASSERT here, because a function that returns a value cannot use the fatal
    // macros. A failed lookup returns an empty pointer, so callers check the result before they
    // dereference it.
    plat::ComPtr<IDeviceRepository> device;
    plat::VARIANT_BOOL valid = 0;
    EXPECT_EQ(m_Root->GetDeviceByScreenName(ServerText(screenName), device.Put(), &valid), plat::S_OK);
    EXPECT_EQ(valid, plat::VARIANT_TRUE);
    return device;
  }
  plat::ComPtr<IMultimediaObjectRepository> AddObject(IDeviceRepository& device, const char* id, const char* ext,
                                                      std::uint32_t category) {
    // The name "name" and the size 10 are fixed for every object made here. The later expectations
    // of "name.jpg" and of a file size of 10 come from these two arguments.
    plat::ComPtr<IMultimediaObjectRepository> object;
    EXPECT_EQ(device.AddMultimediaObject(ServerText(id), ServerText("name"), ServerText(ext), category, 10, object.Put()),
              plat::S_OK);
    return object;
  }

  // Holds the cache folder. As a member it is destroyed after TearDown has run, so the folder
  // outlasts the wrappers that work in it.
  nuvtest::TempDir m_Dir{"kvcachs-server"};
  plat::ComPtr<kvcache::ICacheServeurAP> m_AccessPoint;
  plat::ComPtr<IRootRepository> m_Root;
  std::vector<plat::ComPtr<plat::IUnknown>> m_Objects;
};

// --- the type library and the v-tables -----------------------------------------

struct ServerMemberRow {
  // The getter and the putter of a property share one id, so id and kind together identify a row.
  // Ids also have gaps, as from 12 to 20 in IRootRepository, so a slot cannot be worked out from
  // an id.
  plat::DISPID id;
  const char* name;
  kvcache::CacheMemberKind kind;
  std::size_t slot;  // the member's v-table slot
};

using MK = kvcache::CacheMemberKind;

// Compares three things row by row: the ids and names written out here, the server's own type
// library, and the slots the compiler gave the interfaces' virtual members. Moving, adding or
// removing a virtual member in an interface shifts slots and fails here, which matters because a
// client built against the old order would call the wrong method.
TEST(CacheServerTypeLibraryTest, DispatchIdsAndVtableSlotsFollowTheInterfaceTables) {
  using AP = kvcache::ICacheServeurAP;
  using RR = IRootRepository;
  using DR = IDeviceRepository;
  using OR = IMultimediaObjectRepository;
  using IP = IImageObjectProperties;
  using SP = ISoundObjectProperties;
  struct InterfaceRows {
    const char* name;
    plat::IID iid;
    std::vector<ServerMemberRow> rows;
  };
  // Order carries meaning at both levels: the interfaces must stand in the order of
  // CacheTypeLibrary, and the rows of one interface in the order its virtual members are declared.
  // A new member therefore needs its row at the matching place, not at the end by habit.
  const std::vector<InterfaceRows> expected = {
      {"ICacheServeurAP", AP::kIid,
       {{1, "OpenRoot", MK::Method, VtableSlotOf(&AP::OpenRoot)},
        {2, "CreateRoot", MK::Method, VtableSlotOf(&AP::CreateRoot)},
        {3, "InitComm", MK::Method, VtableSlotOf(&AP::InitComm)},
        {4, "CloseRoot", MK::Method, VtableSlotOf(&AP::CloseRoot)},
        {5, "GetRoot", MK::Method, VtableSlotOf(&AP::GetRoot)}}},
      {"IRootRepository", RR::kIid,
       {{1, "ConfigFilePath", MK::Get, VtableSlotOf(&RR::get_ConfigFilePath)},
        {1, "ConfigFilePath", MK::Put, VtableSlotOf(&RR::put_ConfigFilePath)},
        {2, "LoadConfig", MK::Method, VtableSlotOf(&RR::LoadConfig)},
        {3, "UpdateConfig", MK::Method, VtableSlotOf(&RR::UpdateConfig)},
        {4, "NewDevice", MK::Method, VtableSlotOf(&RR::NewDevice)},
        {5, "GetDeviceCount", MK::Method, VtableSlotOf(&RR::GetDeviceCount)},
        {6, "GetDeviceAt", MK::Method, VtableSlotOf(&RR::GetDeviceAt)},
        {7, "GetDeviceByIMEI", MK::Method, VtableSlotOf(&RR::GetDeviceByIMEI)},
        {8, "GetDeviceByScreenName", MK::Method, VtableSlotOf(&RR::GetDeviceByScreenName)},
        {9, "ProtocolVersion", MK::Get, VtableSlotOf(&RR::get_ProtocolVersion)},
        {10, "RootRepository", MK::Get, VtableSlotOf(&RR::get_RootRepository)},
        {10, "RootRepository", MK::Put, VtableSlotOf(&RR::put_RootRepository)},
        {11, "TempFullPath", MK::Get, VtableSlotOf(&RR::get_TempFullPath)},
        {12, "IsValidObject", MK::Method, VtableSlotOf(&RR::IsValidObject)},
        {20, "GetStreamName", MK::Method, VtableSlotOf(&RR::GetStreamName)},
        {21, "RemoveDevice", MK::Method, VtableSlotOf(&RR::RemoveDevice)}}},
      {"IDeviceRepository", DR::kIid,
       {{1, "IMEI", MK::Get, VtableSlotOf(&DR::get_IMEI)},
        {1, "IMEI", MK::Put, VtableSlotOf(&DR::put_IMEI)},
        {2, "Manufacturer", MK::Get, VtableSlotOf(&DR::get_Manufacturer)},
        {2, "Manufacturer", MK::Put, VtableSlotOf(&DR::put_Manufacturer)},
        {3, "PhoneName", MK::Get, VtableSlotOf(&DR::get_PhoneName)},
        {3, "PhoneName", MK::Put, VtableSlotOf(&DR::put_PhoneName)},
        {4, "ScreenName", MK::Get, VtableSlotOf(&DR::get_ScreenName)},
        {4, "ScreenName", MK::Put, VtableSlotOf(&DR::put_ScreenName)},
        {5, "Repository", MK::Get, VtableSlotOf(&DR::get_Repository)},
        {5, "Repository", MK::Put, VtableSlotOf(&DR::put_Repository)},
        {6, "RepositoryFullPath", MK::Get, VtableSlotOf(&DR::get_RepositoryFullPath)},
        {7, "ConfigFileName", MK::Get, VtableSlotOf(&DR::get_ConfigFileName)},
        {7, "ConfigFileName", MK::Put, VtableSlotOf(&DR::put_ConfigFileName)},
        {10, "LoadConfig", MK::Method, VtableSlotOf(&DR::LoadConfig)},
        {11, "UpdateConfig", MK::Method, VtableSlotOf(&DR::UpdateConfig)},
        {20, "AddMultimediaObject", MK::Method, VtableSlotOf(&DR::AddMultimediaObject)},
        {21, "RemoveMultimediaObject", MK::Method, VtableSlotOf(&DR::RemoveMultimediaObject)},
        {23, "GetObjectByOID", MK::Method, VtableSlotOf(&DR::GetObjectByOID)},
        {24, "GetObjectsCount", MK::Method, VtableSlotOf(&DR::GetObjectsCount)},
        {25, "GetObjectAt", MK::Method, VtableSlotOf(&DR::GetObjectAt)},
        {31, "GetCategories", MK::Method, VtableSlotOf(&DR::GetCategories)},
        {32, "IsCategorySupported", MK::Method, VtableSlotOf(&DR::IsCategorySupported)},
        {33, "GetLastSyncDate", MK::Method, VtableSlotOf(&DR::GetLastSyncDate)},
        {34, "PutLastSyncDate", MK::Method, VtableSlotOf(&DR::PutLastSyncDate)},
        {35, "IsValidObject", MK::Method, VtableSlotOf(&DR::IsValidObject)},
        {36, "BeginSynchronization", MK::Method, VtableSlotOf(&DR::BeginSynchronization)},
        {37, "ResumeSynchronization", MK::Method, VtableSlotOf(&DR::ResumeSynchronization)},
        {38, "EndSynchronization", MK::Method, VtableSlotOf(&DR::EndSynchronization)},
        {39, "ConfigureSynchronization", MK::Method, VtableSlotOf(&DR::ConfigureSynchronization)}}},
      {"IMultimediaObjectRepository", OR::kIid,
       {{1, "ObjectID", MK::Get, VtableSlotOf(&OR::get_ObjectID)},
        {1, "ObjectID", MK::Put, VtableSlotOf(&OR::put_ObjectID)},
        {2, "Category", MK::Get, VtableSlotOf(&OR::get_Category)},
        {2, "Category", MK::Put, VtableSlotOf(&OR::put_Category)},
        {3, "ScreenName", MK::Get, VtableSlotOf(&OR::get_ScreenName)},
        {3, "ScreenName", MK::Put, VtableSlotOf(&OR::put_ScreenName)},
        {4, "OriginalFileName", MK::Get, VtableSlotOf(&OR::get_OriginalFileName)},
        {4, "OriginalFileName", MK::Put, VtableSlotOf(&OR::put_OriginalFileName)},
        {5, "OriginalFileFullPath", MK::Get, VtableSlotOf(&OR::get_OriginalFileFullPath)},
        {6, "WorkFileName", MK::Get, VtableSlotOf(&OR::get_WorkFileName)},
        {6, "WorkFileName", MK::Put, VtableSlotOf(&OR::put_WorkFileName)},
        {7, "WorkFileFullPath", MK::Get, VtableSlotOf(&OR::get_WorkFileFullPath)},
        {8, "TransferedFileName", MK::Get, VtableSlotOf(&OR::get_TransferedFileName)},
        {8, "TransferedFileName", MK::Put, VtableSlotOf(&OR::put_TransferedFileName)},
        {9, "TransferedFileFullPath", MK::Get, VtableSlotOf(&OR::get_TransferedFileFullPath)},
        {10, "TransferedPreviewFileName", MK::Get, VtableSlotOf(&OR::get_TransferedPreviewFileName)},
        {10, "TransferedPreviewFileName", MK::Put, VtableSlotOf(&OR::put_TransferedPreviewFileName)},
        {11, "TransferedPreviewFileFullPath", MK::Get, VtableSlotOf(&OR::get_TransferedPreviewFileFullPath)},
        {12, "FileExtension", MK::Get, VtableSlotOf(&OR::get_FileExtension)},
        {12, "FileExtension", MK::Put, VtableSlotOf(&OR::put_FileExtension)},
        {13, "FileSize", MK::Get, VtableSlotOf(&OR::get_FileSize)},
        {13, "FileSize", MK::Put, VtableSlotOf(&OR::put_FileSize)},
        {14, "CacheState", MK::Get, VtableSlotOf(&OR::get_CacheState)},
        {14, "CacheState", MK::Put, VtableSlotOf(&OR::put_CacheState)},
        {16, "SyncState", MK::Get, VtableSlotOf(&OR::get_SyncState)},
        {16, "SyncState", MK::Put, VtableSlotOf(&OR::put_SyncState)},
        {17, "GetImageProperties", MK::Method, VtableSlotOf(&OR::GetImageProperties)},
        {18, "IsImageProperties", MK::Method, VtableSlotOf(&OR::IsImageProperties)},
        {19, "SetModified", MK::Method, VtableSlotOf(&OR::SetModified)},
        {20, "UnsetModified", MK::Method, VtableSlotOf(&OR::UnsetModified)},
        {21, "SetToDelete", MK::Method, VtableSlotOf(&OR::SetToDelete)},
        {22, "UnsetToDelete", MK::Method, VtableSlotOf(&OR::UnsetToDelete)},
        {23, "IsSoundProperties", MK::Method, VtableSlotOf(&OR::IsSoundProperties)},
        {24, "GetSoundProperties", MK::Method, VtableSlotOf(&OR::GetSoundProperties)},
        {25, "ScreenNameWithExt", MK::Get, VtableSlotOf(&OR::get_ScreenNameWithExt)},
        {26, "ChangeScreenName", MK::Method, VtableSlotOf(&OR::ChangeScreenName)},
        {27, "IsVideoProperties", MK::Method, VtableSlotOf(&OR::IsVideoProperties)},
        {28, "GetVideoProperties", MK::Method, VtableSlotOf(&OR::GetVideoProperties)},
        {29, "IsConvertible", MK::Get, VtableSlotOf(&OR::get_IsConvertible)},
        {29, "IsConvertible", MK::Put, VtableSlotOf(&OR::put_IsConvertible)},
        {30, "MediaType", MK::Get, VtableSlotOf(&OR::get_MediaType)},
        {30, "MediaType", MK::Put, VtableSlotOf(&OR::put_MediaType)},
        {31, "IsVideo", MK::Get, VtableSlotOf(&OR::get_IsVideo)},
        {31, "IsVideo", MK::Put, VtableSlotOf(&OR::put_IsVideo)},
        {32, "AudioSubType", MK::Get, VtableSlotOf(&OR::get_AudioSubType)},
        {32, "AudioSubType", MK::Put, VtableSlotOf(&OR::put_AudioSubType)}}},
      {"IImageObjectProperties", IP::kIid,
       {{1, "ImageOffsetX", MK::Get, VtableSlotOf(&IP::get_ImageOffsetX)},
        {2, "ImageOffsetY", MK::Get, VtableSlotOf(&IP::get_ImageOffsetY)},
        {3, "SetImageOffset", MK::Method, VtableSlotOf(&IP::SetImageOffset)},
        {4, "ZoomFactor", MK::Get, VtableSlotOf(&IP::get_ZoomFactor)},
        {4, "ZoomFactor", MK::Put, VtableSlotOf(&IP::put_ZoomFactor)},
        {5, "SelectionPosX", MK::Get, VtableSlotOf(&IP::get_SelectionPosX)},
        {6, "SelectionPosY", MK::Get, VtableSlotOf(&IP::get_SelectionPosY)},
        {7, "SetSelectionPos", MK::Method, VtableSlotOf(&IP::SetSelectionPos)},
        {8, "SelectionSizeWidth", MK::Get, VtableSlotOf(&IP::get_SelectionSizeWidth)},
        {9, "SelectionSizeHeight", MK::Get, VtableSlotOf(&IP::get_SelectionSizeHeight)},
        {10, "SetSelectionSize", MK::Method, VtableSlotOf(&IP::SetSelectionSize)},
        {11, "IsExtraInfos", MK::Method, VtableSlotOf(&IP::IsExtraInfos)},
        {12, "EnableExtraInfos", MK::Method, VtableSlotOf(&IP::EnableExtraInfos)},
        {13, "DisableExtraInfos", MK::Method, VtableSlotOf(&IP::DisableExtraInfos)}}},
  };
  // The sound and the video properties: one layout.
  const std::vector<ServerMemberRow> rangeRows = {
      {1, "SelectionStartPos", MK::Get, VtableSlotOf(&SP::get_SelectionStartPos)},
      {1, "SelectionStartPos", MK::Put, VtableSlotOf(&SP::put_SelectionStartPos)},
      {2, "SelectionEndPos", MK::Get, VtableSlotOf(&SP::get_SelectionEndPos)},
      {2, "SelectionEndPos", MK::Put, VtableSlotOf(&SP::put_SelectionEndPos)},
      {11, "IsExtraInfos", MK::Method, VtableSlotOf(&SP::IsExtraInfos)},
      {12, "EnableExtraInfos", MK::Method, VtableSlotOf(&SP::EnableExtraInfos)},
      {13, "DisableExtraInfos", MK::Method, VtableSlotOf(&SP::DisableExtraInfos)},
      {14, "TrackLength", MK::Get, VtableSlotOf(&SP::get_TrackLength)},
      {14, "TrackLength", MK::Put, VtableSlotOf(&SP::put_TrackLength)}};
  std::vector<InterfaceRows> all = expected;
  // The two range interfaces are appended last because the type library is expected to list them
  // after the other five, sound before video.
  all.push_back({"ISoundObjectProperties", SP::kIid, rangeRows});
  // The video rows carry slots taken from the sound interface's members, so the video entry of the
  // type library is held to that one shared layout.
  all.push_back({"IVideoObjectProperties", IVideoObjectProperties::kIid, rangeRows});

  const auto library = kvcache::CacheTypeLibrary();
  // Fatal, because the loop below indexes library with the positions of the expected list. The
  // member count is asserted for the same reason before the inner loop.
  ASSERT_EQ(library.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].name);
    const kvcache::CacheTypeInterface& type = library[i];
    EXPECT_EQ(type.name, all[i].name);
    EXPECT_EQ(type.iid, all[i].iid);
    ASSERT_EQ(type.members.size(), all[i].rows.size());
    for (std::size_t m = 0; m < all[i].rows.size(); ++m) {
      // The row index gives the slot. GetStreamName has id 20 but is row 14 of IRootRepository,
      // counting from 0, so its slot has to be 7 + 14 = 21.
      const ServerMemberRow& row = all[i].rows[m];
      SCOPED_TRACE(row.name);
      EXPECT_EQ(type.members[m].id, row.id);
      // Copied unit by unit into a std::string so that it can be compared with the row's plain
      // char name; the member names are ASCII.
      EXPECT_EQ(std::string(type.members[m].name.begin(), type.members[m].name.end()), row.name);
      EXPECT_EQ(type.members[m].kind, row.kind);
      // The rows' order is the v-table's, after IUnknown's and IDispatch's seven.
      EXPECT_EQ(row.slot, kvcache::kCacheFirstOwnSlot + m);
    }
  }
  // IUnknown and IDispatch themselves.
  EXPECT_EQ(VtableSlotOf(&plat::IDispatch::QueryInterface), 0u);
  // IUnknown's three methods take slots 0 to 2 and IDispatch's four take 3 to 6. Invoke in slot 6
  // is what makes 7 the first slot of an interface's own members.
  EXPECT_EQ(VtableSlotOf(&plat::IDispatch::Invoke), 6u);
}

// Looks names up in one interface's table alone. An exact, a lower-case and an upper-case spelling
// must all find their member.
TEST(CacheServerTypeLibraryTest, NamesGiveTheirDispatchIdsWithoutRegardToCase) {
  const kvcache::CacheTypeInterface* type = kvcache::FindCacheTypeInterface(IDeviceRepository::kIid);
  ASSERT_NE(type, nullptr);
  struct NameCase {
    std::u16string name;
    plat::DISPID id;
    plat::HRESULT hr;
  };
  // GetStreamName is a real member, but of IRootRepository, so it must be unknown among a device's
  // names. The empty name must fail in the same way and not match some first entry.
  for (const NameCase& c : {NameCase{u"BeginSynchronization", 36, plat::S_OK}, NameCase{u"imei", 1, plat::S_OK},
                            NameCase{u"CONFIGURESYNCHRONIZATION", 39, plat::S_OK},
                            NameCase{u"GetStreamName", plat::DISPID_UNKNOWN, plat::DISP_E_UNKNOWNNAME},
                            NameCase{u"", plat::DISPID_UNKNOWN, plat::DISP_E_UNKNOWNNAME}}) {
    const std::u16string_view name = c.name;
    // 77 is none of the expected ids, so the check also shows that a failed lookup writes
    // DISPID_UNKNOWN and does not leave the variable as it was.
    plat::DISPID id = 77;
    EXPECT_EQ(kvcache::CacheIDsOfNames(*type, &name, 1, &id), c.hr);
    EXPECT_EQ(id, c.id);
  }
}

// --- wrappers of nothing -------------------------------------------------------

TEST_F(CacheServerTest, WrappersOfNothingAnswerEFailAndTheirValidityChecksFalse) {
  // The call is kept as a function and run later in the loop, so that its trace is set and the
  // flag is reset just before it runs.
  struct EmptyCase {
    const char* name;
    std::function<plat::HRESULT()> call;
    plat::HRESULT hr;
  };
  // Made straight from their class ids, these wrappers have no device or object behind them. In
  // normal use the root, a device or an object hands them out already attached.
  plat::ComPtr<IDeviceRepository> device;
  plat::ComPtr<IMultimediaObjectRepository> object;
  plat::ComPtr<IImageObjectProperties> image;
  plat::ComPtr<ISoundObjectProperties> sound;
  ASSERT_EQ(plat::CreateInstance(kvcache::kClsidDeviceRepository, device), plat::S_OK);
  ASSERT_EQ(plat::CreateInstance(kvcache::kClsidMultimediaObjectRepository, object), plat::S_OK);
  ASSERT_EQ(plat::CreateInstance(kvcache::kClsidImageObjectProperties, image), plat::S_OK);
  ASSERT_EQ(plat::CreateInstance(kvcache::kClsidSoundObjectProperties, sound), plat::S_OK);
  ServerText text("x");
  plat::BSTR out = nullptr;
  std::uint32_t number = 0;
  std::int32_t signedNumber = 0;
  std::int64_t wide = 0;
  double real = 0;
  plat::VARIANT_BOOL flag = 1;
  // Shared by several rows that ask for an object. It has to stay empty through the whole list,
  // since the loop checks it after each call.
  plat::ComPtr<IMultimediaObjectRepository> madeObject;
  plat::ComPtr<IImageObjectProperties> madeImage;
  // The lambdas capture the locals above by reference, so those have to outlive the list. Besides
  // the validity check, four calls answer S_OK with nothing behind the wrapper:
  // EndSynchronization, ConfigureSynchronization, EnableExtraInfos and DisableExtraInfos.
  const std::vector<EmptyCase> cases = {
      {"device IMEI", [&] { return device->get_IMEI(&out); }, plat::E_FAIL},
      {"device put IMEI", [&] { return device->put_IMEI(text); }, plat::E_FAIL},
      {"device screen name", [&] { return device->get_ScreenName(&out); }, plat::E_FAIL},
      {"device full path", [&] { return device->get_RepositoryFullPath(&out); }, plat::E_FAIL},
      {"device load", [&] { return device->LoadConfig(&flag); }, plat::E_FAIL},
      {"device save", [&] { return device->UpdateConfig(&flag); }, plat::E_FAIL},
      {"device add object", [&] { return device->AddMultimediaObject(text, text, text, 1, 1, madeObject.Put()); }, plat::E_FAIL},
      {"device remove object", [&] { return device->RemoveMultimediaObject(text, &flag); }, plat::E_FAIL},
      {"device object by id", [&] { return device->GetObjectByOID(text, madeObject.Put()); }, plat::E_FAIL},
      {"device count", [&] { return device->GetObjectsCount(1, &number); }, plat::E_FAIL},
      {"device object at", [&] { return device->GetObjectAt(1, 0, madeObject.Put()); }, plat::E_FAIL},
      {"device categories", [&] { return device->GetCategories(&number); }, plat::E_FAIL},
      {"device category supported", [&] { return device->IsCategorySupported(1, &flag); }, plat::E_FAIL},
      {"device last date", [&] { return device->GetLastSyncDate(1, &wide, &flag); }, plat::E_FAIL},
      {"device put date", [&] { return device->PutLastSyncDate(1, 5, &flag); }, plat::E_FAIL},
      {"device valid", [&] { return device->IsValidObject(&flag); }, plat::S_OK},
      {"device begin", [&] { return device->BeginSynchronization(1, 5, 0, &number, &flag); }, plat::E_FAIL},
      {"device resume", [&] { return device->ResumeSynchronization(1, 5, &flag); }, plat::E_FAIL},
      {"device end", [&] { return device->EndSynchronization(5); }, plat::S_OK},
      {"device configure", [&] { return device->ConfigureSynchronization(1); }, plat::S_OK},
      {"object id", [&] { return object->get_ObjectID(&out); }, plat::E_FAIL},
      {"object put id", [&] { return object->put_ObjectID(text); }, plat::E_FAIL},
      {"object size", [&] { return object->get_FileSize(&number); }, plat::E_FAIL},
      {"object cache state", [&] { return object->put_CacheState(8); }, plat::E_FAIL},
      {"object image", [&] { return object->GetImageProperties(madeImage.Put()); }, plat::E_FAIL},
      {"object is image", [&] { return object->IsImageProperties(&flag); }, plat::E_FAIL},
      {"object to delete", [&] { return object->SetToDelete(&number); }, plat::E_FAIL},
      {"object name with extension", [&] { return object->get_ScreenNameWithExt(&out); }, plat::E_FAIL},
      {"object rename", [&] { return object->ChangeScreenName(text); }, plat::E_FAIL},
      {"object convertible", [&] { return object->get_IsConvertible(&signedNumber); }, plat::E_FAIL},
      {"image offset", [&] { return image->get_ImageOffsetX(&signedNumber); }, plat::E_FAIL},
      {"image zoom", [&] { return image->get_ZoomFactor(&real); }, plat::E_FAIL},
      {"image set offset", [&] { return image->SetImageOffset(1, 2); }, plat::E_FAIL},
      {"image extra", [&] { return image->IsExtraInfos(&flag); }, plat::E_FAIL},
      {"image enable extra", [&] { return image->EnableExtraInfos(); }, plat::S_OK},
      {"sound start", [&] { return sound->get_SelectionStartPos(&wide); }, plat::E_FAIL},
      {"sound length", [&] { return sound->put_TrackLength(9); }, plat::E_FAIL},
      {"sound disable extra", [&] { return sound->DisableExtraInfos(); }, plat::S_OK},
  };
  for (const EmptyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). The check after the call thus accepts
    // a method that leaves the flag alone as well as one that writes VARIANT_FALSE, but not one
    // that claims success.
    flag = 1;
    EXPECT_EQ(c.call(), c.hr);
    EXPECT_NE(flag, plat::VARIANT_TRUE);
    // Checked after every row, not just those that pass these pointers, so a stray write is
    // reported under the first row after which it shows.
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(madeObject);
    EXPECT_FALSE(madeImage);
  }
}

// --- over a real root ---------------------------------------------------------

TEST_F(CacheServerTest, TheAccessPointKeepsOneRootUntilItIsClosed) {
  // Uses the ProgID with its version number, while OpenNewRoot takes the one without. Both have to
  // lead to an access point.
  plat::CLSID clsid{};
  ASSERT_EQ(plat::CLSIDFromProgID("TolviCacheServer.CacheServeurAP.1", &clsid), plat::S_OK);
  EXPECT_EQ(clsid, kvcache::kClsidCacheServeurAP);
  ASSERT_EQ(plat::CreateInstance(clsid, m_AccessPoint), plat::S_OK);
  plat::ComPtr<IRootRepository> kept;
  // No root is open yet. GetRoot reports that through an empty pointer and still answers S_OK, so
  // a caller has to look at the pointer.
  EXPECT_EQ(m_AccessPoint->GetRoot(0, kept.Put()), plat::S_OK);
  EXPECT_FALSE(kept);
  plat::VARIANT_BOOL flag = 1;
  EXPECT_EQ(m_AccessPoint->InitComm(&flag), plat::S_OK);
  EXPECT_EQ(flag, plat::VARIANT_FALSE);
  flag = 1;
  // A missing file name is refused through the flag while the call itself answers S_OK. The flag
  // was set to 1 before, so VARIANT_FALSE must have been written by the call.
  EXPECT_EQ(m_AccessPoint->CreateRoot(ServerText("/tmp/x"), nullptr, ServerText("temp"), &flag), plat::S_OK);
  EXPECT_EQ(flag, plat::VARIANT_FALSE);
  // Lets the first access point go, so that OpenNewRoot fills an empty member with one of its own.
  m_AccessPoint.Reset();

  OpenNewRoot();
  // 12345 is an arbitrary number, not the reference OpenRoot wrote, and GetRoot still hands out
  // the kept root. The comparison is by pointer: it has to be the very wrapper OpenRoot gave, not
  // a second one over the same root.
  EXPECT_EQ(m_AccessPoint->GetRoot(12345, kept.Put()), plat::S_OK);
  EXPECT_EQ(kept.Get(), m_Root.Get());
  EXPECT_EQ(m_AccessPoint->CloseRoot(0), plat::S_OK);
  // After CloseRoot the access point has no root to hand out, although m_Root still holds its own
  // reference to the wrapper.
  EXPECT_EQ(m_AccessPoint->GetRoot(0, kept.Put()), plat::S_OK);
  EXPECT_FALSE(kept);
}

// One long scenario whose order counts: the device and object counts, the properties and the final
// save build on what the earlier steps added. A step put in between can change the numbers
// expected further down.
TEST_F(CacheServerTest, RootDeviceAndObjectMethodsForwardToTheCache) {
  OpenNewRoot();
  // Starts at 9 so that the 0 of an empty root is seen to be written by the call.
  std::uint32_t count = 9;
  EXPECT_EQ(m_Root->GetDeviceCount(&count), plat::S_OK);
  EXPECT_EQ(count, 0u);
  plat::BSTR text = nullptr;
  ASSERT_EQ(m_Root->GetStreamName(&text), plat::S_OK);
  // rfind with start position 0 can match only at the beginning, so the result 0 means the name
  // starts with this prefix. The rest holds the process id and a counter and differs from run to
  // run.
  EXPECT_EQ(TakeServerText(text).rfind("RootRepStream_", 0), 0u);
  // No device library in this process: the driver record cannot be had.
  plat::VARIANT_BOOL flag = 1;
  EXPECT_EQ(m_Root->NewDevice(ServerText("1"), ServerText("M"), ServerText("P"), ServerText("S"), 1, 1, &flag), plat::S_OK);
  EXPECT_EQ(flag, plat::VARIANT_FALSE);

  // The three category bits add up to 0xB (1 + 2 + 8), the value GetCategories has to give back
  // below.
  AddPhone("351234567890123", "My phone", 0x1 | 0x2 | 0x8);
  EXPECT_EQ(m_Root->GetDeviceCount(&count), plat::S_OK);
  EXPECT_EQ(count, 1u);
  plat::ComPtr<IDeviceRepository> device;
  flag = 1;
  // Two kinds of miss are told apart. An IMEI that is not in the root gives S_OK with
  // VARIANT_FALSE and no device, while an index past the end gives E_FAIL. With one phone, index 1
  // is the first one out of range.
  EXPECT_EQ(m_Root->GetDeviceByIMEI(ServerText("000"), device.Put(), &flag), plat::S_OK);
  EXPECT_EQ(flag, plat::VARIANT_FALSE);
  EXPECT_FALSE(device);
  EXPECT_EQ(m_Root->GetDeviceAt(1, device.Put(), &flag), plat::E_FAIL);
  EXPECT_EQ(flag, plat::VARIANT_FALSE);
  EXPECT_EQ(m_Root->GetDeviceAt(0, device.Put(), &flag), plat::S_OK);
  EXPECT_EQ(flag, plat::VARIANT_TRUE);
  ASSERT_TRUE(device);
  ASSERT_EQ(device->get_IMEI(&text), plat::S_OK);
  EXPECT_EQ(TakeServerText(text), "351234567890123");
  ASSERT_EQ(device->get_PhoneName(&text), plat::S_OK);
  EXPECT_EQ(TakeServerText(text), "M09 GPRS");
  std::uint32_t categories = 0;
  EXPECT_EQ(device->GetCategories(&categories), plat::S_OK);
  EXPECT_EQ(categories, 0xBu);

  // Category 0 touches nothing.
  plat::ComPtr<IMultimediaObjectRepository> object;
  EXPECT_EQ(device->AddMultimediaObject(ServerText("A1"), ServerText("n"), ServerText("jpg"), 0, 1, object.Put()),
            plat::E_FAIL);
  EXPECT_FALSE(object);
  // One object in each of the phone's categories, so that a count or an index within one category
  // shows whether the other two are left out. The clip gets video properties further down although
  // its extension is gif.
  plat::ComPtr<IMultimediaObjectRepository> picture = AddObject(*device.Get(), "A1", "jpg", 0x1);
  plat::ComPtr<IMultimediaObjectRepository> tune = AddObject(*device.Get(), "B2", "wav", 0x2);
  plat::ComPtr<IMultimediaObjectRepository> clip = AddObject(*device.Get(), "C3", "gif", 0x8);
  ASSERT_TRUE(picture && tune && clip);
  EXPECT_EQ(device->GetObjectsCount(0x1, &count), plat::S_OK);
  EXPECT_EQ(count, 1u);
  // An unknown object id is an ordinary answer: S_OK and an empty pointer. GetObjectAt with an
  // index past the end of its category gives E_FAIL instead, as with devices.
  EXPECT_EQ(device->GetObjectByOID(ServerText("none"), object.Put()), plat::S_OK);
  EXPECT_FALSE(object);
  // Index 0 counts within category 0x2 and not over the whole device, so it must find B2, which
  // was added second.
  EXPECT_EQ(device->GetObjectAt(0x2, 0, object.Put()), plat::S_OK);
  ASSERT_TRUE(object);
  ASSERT_EQ(object->get_ObjectID(&text), plat::S_OK);
  EXPECT_EQ(TakeServerText(text), "B2");
  EXPECT_EQ(device->GetObjectAt(0x2, 1, object.Put()), plat::E_FAIL);

  // Names, paths and states.
  ASSERT_EQ(picture->get_ScreenNameWithExt(&text), plat::S_OK);
  // The screen name, a dot and the extension: "name" and "jpg" from AddObject give "name.jpg".
  EXPECT_EQ(TakeServerText(text), "name.jpg");
  ASSERT_EQ(picture->get_TransferedFileFullPath(&text), plat::S_OK);
  // Taken into a string first, because the next getter writes the same BSTR variable. The full
  // path then has to end with the bare file name.
  const std::string transferred = TakeServerText(text);
  ASSERT_EQ(picture->get_TransferedFileName(&text), plat::S_OK);
  EXPECT_TRUE(transferred.ends_with(TakeServerText(text)));
  EXPECT_EQ(picture->ChangeScreenName(ServerText("renamed")), plat::S_OK);
  std::uint32_t state = 0;
  EXPECT_EQ(picture->get_CacheState(&state), plat::S_OK);
  // After the rename both bits of 0x1010 must be set. The mask leaves the other bits of the state
  // open, so the test does not depend on them.
  EXPECT_EQ(state & 0x1010u, 0x1010u);
  EXPECT_EQ(picture->SetToDelete(&state), plat::S_OK);
  // Compared whole this time, without a mask: the value SetToDelete writes has 0x20 and nothing
  // else, so the two bits seen after the rename are not in it.
  EXPECT_EQ(state, 0x20u);

  // Properties by kind.
  plat::ComPtr<IImageObjectProperties> image;
  flag = 1;
  // The question "is this an image" succeeds with the answer no, whereas asking a sound for its
  // image properties fails with E_FAIL and leaves the pointer empty.
  EXPECT_EQ(tune->IsImageProperties(&flag), plat::S_OK);
  EXPECT_EQ(flag, plat::VARIANT_FALSE);
  EXPECT_EQ(tune->GetImageProperties(image.Put()), plat::E_FAIL);
  EXPECT_FALSE(image);
  ASSERT_EQ(picture->GetImageProperties(image.Put()), plat::S_OK);
  plat::ComPtr<ISoundObjectProperties> sound;
  ASSERT_EQ(tune->GetSoundProperties(sound.Put()), plat::S_OK);
  plat::ComPtr<IVideoObjectProperties> video;
  ASSERT_EQ(clip->GetVideoProperties(video.Put()), plat::S_OK);
  EXPECT_EQ(picture->GetVideoProperties(video.Put()), plat::E_FAIL);
  // The refused call above went through video.Put(), so the properties are fetched again before
  // they are used.
  ASSERT_EQ(clip->GetVideoProperties(video.Put()), plat::S_OK);
  EXPECT_EQ(image->EnableExtraInfos(), plat::S_OK);
  EXPECT_EQ(sound->EnableExtraInfos(), plat::S_OK);
  EXPECT_EQ(video->EnableExtraInfos(), plat::S_OK);
  // The three calls in the braces run from left to right before the loop body starts. The loop
  // checks their results, and flag afterwards holds what the last one, the video's, wrote.
  for (plat::HRESULT hr : {image->IsExtraInfos(&flag), sound->IsExtraInfos(&flag), video->IsExtraInfos(&flag)}) {
    EXPECT_EQ(hr, plat::S_OK);
  }
  // -1 is VARIANT_TRUE; a plain 1 would not pass.
  EXPECT_EQ(flag, -1);
  // Width and height differ, so reading back 30 as the height also shows that the two arguments
  // are not swapped.
  EXPECT_EQ(image->SetSelectionSize(40, 30), plat::S_OK);
  std::uint32_t height = 0;
  EXPECT_EQ(image->get_SelectionSizeHeight(&height), plat::S_OK);
  EXPECT_EQ(height, 30u);
  // The length is above 4294967295, the largest 32-bit value, so it comes back whole only if it
  // stays 64 bits wide all the way.
  EXPECT_EQ(sound->put_TrackLength(123456789012LL), plat::S_OK);
  std::int64_t length = 0;
  EXPECT_EQ(sound->get_TrackLength(&length), plat::S_OK);
  EXPECT_EQ(length, 123456789012LL);

  // The device file holds what the wrappers set.
  EXPECT_EQ(device->UpdateConfig(&flag), plat::S_OK);
  EXPECT_EQ(flag, plat::VARIANT_TRUE);
}

// Removes an object and then a whole device while their wrappers are still held, then drops the
// wrappers step by step down to the unloading of the server. Two phones are needed so that phone B
// can show that the removal of phone A leaves it alone.
TEST_F(CacheServerTest, WrappersOfARemovedDeviceOrObjectAnswerEFailAndTheCacheLivesWhileAnyWrapperDoes) {
  OpenNewRoot();
  AddPhone("351234567890123", "Phone A", 0x1);
  AddPhone("351234567890124", "Phone B", 0x1);
  plat::ComPtr<IDeviceRepository> a = Phone("Phone A");
  plat::ComPtr<IDeviceRepository> b = Phone("Phone B");
  ASSERT_TRUE(a && b);
  plat::ComPtr<IMultimediaObjectRepository> kept = AddObject(*b.Get(), "K1", "jpg", 0x1);
  // Removed below while its wrapper is held; its neighbour on the same phone, K1, has to go on
  // answering.
  plat::ComPtr<IMultimediaObjectRepository> gone = AddObject(*b.Get(), "G1", "jpg", 0x1);
  plat::ComPtr<IMultimediaObjectRepository> onA = AddObject(*a.Get(), "A1", "jpg", 0x1);
  ASSERT_TRUE(kept && gone && onA);

  plat::VARIANT_BOOL flag = 0;
  ASSERT_EQ(b->RemoveMultimediaObject(ServerText("G1"), &flag), plat::S_OK);
  EXPECT_EQ(flag, plat::VARIANT_TRUE);
  std::uint32_t size = 0;
  EXPECT_EQ(gone->get_FileSize(&size), plat::E_FAIL);
  EXPECT_EQ(kept->get_FileSize(&size), plat::S_OK);

  // Devices are removed by screen name, whereas objects are removed by object id.
  ASSERT_EQ(m_Root->RemoveDevice(ServerText("Phone A"), &flag), plat::S_OK);
  EXPECT_EQ(flag, plat::VARIANT_TRUE);
  plat::BSTR text = nullptr;
  EXPECT_EQ(a->get_IMEI(&text), plat::E_FAIL);
  EXPECT_EQ(text, nullptr);
  // This check still answers S_OK on a dead wrapper, so a client can use it to find out that the
  // device is gone without handling a failure.
  EXPECT_EQ(a->IsValidObject(&flag), plat::S_OK);
  EXPECT_EQ(flag, plat::VARIANT_FALSE);
  // Removing the device also cuts off the wrappers of its objects, although A1 itself was never
  // removed by name.
  EXPECT_EQ(onA->get_FileSize(&size), plat::E_FAIL);

  // Without the access point and the root wrapper the cache still serves
  // the wrappers left.
  m_AccessPoint.Reset();
  m_Root.Reset();
  EXPECT_EQ(b->get_IMEI(&text), plat::S_OK);
  EXPECT_EQ(TakeServerText(text), "351234567890124");
  EXPECT_EQ(kept->get_FileSize(&size), plat::S_OK);
  EXPECT_EQ(size, 10u);
  // Asked directly, since the function is linked into this test. With the access point and the
  // root released, it is the device and object wrappers alone that keep the server in use.
  EXPECT_EQ(DllCanUnloadNow(), plat::S_FALSE);
  a.Reset();
  b.Reset();
  kept.Reset();
  gone.Reset();
  onA.Reset();
  // The count has to reach 0 once the five wrappers are released, among them those whose device or
  // object was removed earlier. A leaked reference in any method used above would show here.
  EXPECT_EQ(kvcache::CacheServerLiveObjects(), 0u);
  EXPECT_EQ(DllCanUnloadNow(), plat::S_OK);
  // The component model loaded the server by its registered path, and
  // lets it go now that it may unload.
  EXPECT_EQ(plat::LoadedInprocServerCount(), 1u);
  // Has to come after the releases: a library that still answers S_FALSE to DllCanUnloadNow is
  // kept loaded by this call.
  plat::CoFreeUnusedLibraries();
  EXPECT_EQ(plat::LoadedInprocServerCount(), 0u);
}


// Drives the same wrappers through IDispatch::Invoke, by dispatch id and with variants as
// arguments, as a script client would. Besides the results it covers the error codes for a wrong
// id, kind, argument count or argument type.
TEST_F(CacheServerTest, LateBoundCallsReachTheSameMethodsAsTheVtable) {
  OpenNewRoot();
  AddPhone("351234567890123", "My phone", 0x1 | 0x2);
  plat::ComPtr<IDeviceRepository> device = Phone("My phone");
  ASSERT_TRUE(device);
  plat::ComPtr<IMultimediaObjectRepository> picture = AddObject(*device.Get(), "A1", "jpg", 0x1);
  plat::ComPtr<IMultimediaObjectRepository> tune = AddObject(*device.Get(), "B2", "wav", 0x2);
  plat::ComPtr<IImageObjectProperties> image;
  ASSERT_EQ(picture->GetImageProperties(image.Put()), plat::S_OK);
  plat::ComPtr<ISoundObjectProperties> sound;
  ASSERT_EQ(tune->GetSoundProperties(sound.Put()), plat::S_OK);

  // The variant keeps its text in a string of its own, so unlike a plain BSTR nothing has to be
  // freed afterwards.
  const auto text = [](const char* utf8) {
    plat::Variant v;
    v.vt = plat::VarType::Bstr;
    for (const char* p = utf8; *p; ++p) v.bstrVal.push_back(static_cast<unsigned char>(*p));
    return v;
  };
  const auto number = [](std::uint32_t n) {
    plat::Variant v;
    v.vt = plat::VarType::UI4;
    v.ulVal = n;
    return v;
  };
  plat::Variant zoom;
  zoom.vt = plat::VarType::R8;
  // 2.5 has an exact binary form, so it can be compared with == when it comes back.
  zoom.dblVal = 2.5;
  plat::Variant length;
  length.vt = plat::VarType::I8;
  // Larger than 32 bits can hold, so a variant cut down to a 32-bit member would give another
  // number.
  length.llVal = 9876543210LL;
  struct InvokeCase {
    const char* name;
    // Borrowed: the smart pointers above own the objects and have to outlive the list.
    plat::IDispatch* object;
    plat::DISPID id;
    std::uint16_t flags;
    // In the order the method declares its parameters, not reversed as in the DISPPARAMS of the
    // classic interface. The row that passes 4 and 5 to SetImageOffset is followed by one that
    // reads 5 as the y offset.
    std::vector<plat::Variant> args;
    plat::HRESULT hr;
    plat::VarType vt;
    std::string shown;  // the result as text
  };
  // The flag is part of the lookup, since a getter and a putter share an id. Id 1 of a device is a
  // property, so calling it as a method finds no member.
  const std::uint16_t get = plat::DISPATCH_PROPERTYGET, put = plat::DISPATCH_PROPERTYPUT, call = plat::DISPATCH_METHOD;
  // The rows run in order and some rely on the row before: a name, a zoom, an offset or a length
  // is put first and read back next. The ids are those of the interface tables in the type library
  // test, written as numbers because that is how a late-bound client passes them.
  const std::vector<InvokeCase> cases = {
      {"root device count", m_Root.Get(), 5, call, {}, plat::S_OK, plat::VarType::UI4, "1"},
      {"device IMEI", device.Get(), 1, get, {}, plat::S_OK, plat::VarType::Bstr, "351234567890123"},
      {"device screen name put", device.Get(), 4, put, {text("Renamed phone")}, plat::S_OK, plat::VarType::Empty, ""},
      {"device screen name get", device.Get(), 4, get, {}, plat::S_OK, plat::VarType::Bstr, "Renamed phone"},
      {"device objects of a category", device.Get(), 24, call, {number(1)}, plat::S_OK, plat::VarType::UI4, "1"},
      {"device category supported", device.Get(), 32, call, {number(2)}, plat::S_OK, plat::VarType::Bool, "true"},
      {"device object by id", device.Get(), 23, call, {text("B2")}, plat::S_OK, plat::VarType::Dispatch, "B2"},
      {"device configure", device.Get(), 39, call, {number(1)}, plat::S_OK, plat::VarType::Empty, ""},
      {"device begin: v-table only", device.Get(), 36, call, {}, plat::E_NOTIMPL, plat::VarType::Empty, ""},
      {"device unknown id", device.Get(), 99, call, {}, plat::DISP_E_MEMBERNOTFOUND, plat::VarType::Empty, ""},
      {"device property called as a method", device.Get(), 1, call, {}, plat::DISP_E_MEMBERNOTFOUND,
       plat::VarType::Empty, ""},
      {"device argument missing", device.Get(), 24, call, {}, plat::DISP_E_BADPARAMCOUNT, plat::VarType::Empty, ""},
      {"device argument of another kind", device.Get(), 24, call, {text("1")}, plat::DISP_E_TYPEMISMATCH,
       plat::VarType::Empty, ""},
      {"object size", picture.Get(), 13, get, {}, plat::S_OK, plat::VarType::UI4, "10"},
      {"object name with extension", picture.Get(), 25, get, {}, plat::S_OK, plat::VarType::Bstr, "name.jpg"},
      {"object image properties of a sound", tune.Get(), 17, call, {}, plat::E_FAIL, plat::VarType::Empty, ""},
      {"image zoom put", image.Get(), 4, put, {zoom}, plat::S_OK, plat::VarType::Empty, ""},
      {"image zoom get", image.Get(), 4, get, {}, plat::S_OK, plat::VarType::R8, "2.5"},
      {"image offset", image.Get(), 3, call, {number(4), number(5)}, plat::S_OK, plat::VarType::Empty, ""},
      {"image offset y", image.Get(), 2, get, {}, plat::S_OK, plat::VarType::I4, "5"},
      {"sound length put", sound.Get(), 14, put, {length}, plat::S_OK, plat::VarType::Empty, ""},
      {"sound length get", sound.Get(), 14, get, {}, plat::S_OK, plat::VarType::I8, "9876543210"},
  };
  for (const InvokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Variant result;
    result.vt = plat::VarType::I4;  // emptied by the call
    EXPECT_EQ(c.object->Invoke(c.id, c.flags, c.args, &result), c.hr);
    // The result starts as an I4, so finding Empty after a failed call or a call without a result
    // shows that Invoke clears it in those cases too.
    EXPECT_EQ(result.vt, c.vt);
    std::string shown;
    switch (result.vt) {
      case plat::VarType::UI4: shown = std::to_string(result.ulVal); break;
      case plat::VarType::I4: shown = std::to_string(result.lVal); break;
      case plat::VarType::I8: shown = std::to_string(result.llVal); break;
      // std::to_string would print 2.5 as 2.500000, so the expected value is given its short form
      // by hand.
      case plat::VarType::R8: shown = result.dblVal == 2.5 ? "2.5" : std::to_string(result.dblVal); break;
      case plat::VarType::Bool: shown = result.boolVal ? "true" : "false"; break;
      case plat::VarType::Bstr: shown.assign(result.bstrVal.begin(), result.bstrVal.end()); break;
      // An object comes back as an interface pointer, which has no text of its own. It is asked
      // for the object interface, and its id then shows that it is the right one.
      case plat::VarType::Dispatch: {
        plat::ComPtr<IMultimediaObjectRepository> object;
        ASSERT_EQ(result.punkVal.As(object), plat::S_OK);
        plat::BSTR id = nullptr;
        ASSERT_EQ(object->get_ObjectID(&id), plat::S_OK);
        shown = TakeServerText(id);
        break;
      }
      // An Empty result leaves shown empty, which is what the rows without a result expect.
      default: break;
    }
    EXPECT_EQ(shown, c.shown);
  }
  // A name found by GetIDsOfNames calls the same member.
  const std::u16string_view name = u"filesize";
  plat::DISPID id = 0;
  // The lower-case name has to find FileSize, whose id is then used for the property read below.
  ASSERT_EQ(picture->GetIDsOfNames(&name, 1, &id), plat::S_OK);
  plat::Variant size;
  EXPECT_EQ(picture->Invoke(id, plat::DISPATCH_PROPERTYGET, {}, &size), plat::S_OK);
  EXPECT_EQ(size.ulVal, 10u);
  // Starts at 7 so that the 0 must come from the call. By the rules of IDispatch, 0 means that the
  // object offers no type information through this interface.
  std::uint32_t count = 7;
  EXPECT_EQ(picture->GetTypeInfoCount(&count), plat::S_OK);
  EXPECT_EQ(count, 0u);
}


// Covers the two ways a synchronisation ends early: it never begins, or its wrapper is released in
// the middle of it. The second part holds the phone's answers back so that the moment of release
// is certain and does not depend on timing.
TEST_F(CacheServerTest, ADeviceWrapperReleasedDuringASynchronisationEndsItAndAFailedBeginWritesNoReference) {
  OpenNewRoot();
  AddPhone("351234567890123", "My phone", 0x1);
  plat::ComPtr<IDeviceRepository> device = Phone("My phone");
  ASSERT_TRUE(device);
  // A marker. It must still be 77 after the failed begin and must have changed after the
  // successful one.
  std::uint32_t reference = 77;
  // Set to the opposite of what the failed begin has to write.
  plat::VARIANT_BOOL begun = plat::VARIANT_TRUE;
  EXPECT_EQ(device->BeginSynchronization(1, 0, 5, &reference, &begun), plat::S_OK);  // channel 0
  EXPECT_EQ(begun, plat::VARIANT_FALSE);
  EXPECT_EQ(reference, 77u);

  nuvtest::KvsScriptedChannel phone(9);
  phone.AddObject({"P1", "sunset", "jpg", "bytes", ""});
  // Installed for the synchroniser before the begin call. The scripted phone is a local, so the
  // functions are taken out again at the end of the test, before it is destroyed.
  kvcache::SetKvsObjectFunctions(&phone.Functions());
  // Without this the one small object could be finished before the wrapper is released, and the
  // test would then release it after the synchronisation and not during it.
  phone.HoldCompletions(true);
  // The same call as before, but on channel 9, the one the scripted phone was made with.
  ASSERT_EQ(device->BeginSynchronization(1, 9, 5, &reference, &begun), plat::S_OK);
  ASSERT_EQ(begun, plat::VARIANT_TRUE);
  ASSERT_NE(reference, 77u);
  // Waits until the synchroniser really has a request open at the phone. A release before that
  // point would not test a synchronisation with work under way.
  ASSERT_TRUE(phone.WaitForOutstanding(60000));
  // The synchroniser calls back into the wrapper; releasing it ends the
  // synchronisation, whose reference then names nothing.
  device.Reset();
  // The reference was valid a moment ago, so a refusal here shows that releasing the wrapper ended
  // the synchronisation it had begun.
  EXPECT_FALSE(SycBeginSync(reference, 1, 0));
  // The held answers are let go only now, when the wrapper they would have led back to is gone,
  // and before the phone's functions are taken out.
  phone.Release();
  kvcache::SetKvsObjectFunctions(nullptr);
}

// --- registration -------------------------------------------------------------

TEST_F(CacheServerTest, TheRegistrationReadsBackWithTheRegistryToolAndUnregisters) {
  // The folder of the built tools comes from the environment; without the variable the tool is
  // looked for in the current folder.
  const char* dir = std::getenv("NUV_TEST_BIN_DIR");
  const std::filesystem::path bin = dir ? dir : ".";
  nuvtest::TempDir scratch("kvcachs-regtool");
  // Runs the tool as a separate process, so what it prints is what the registry really stores and
  // not something kept in this process. A failing run is reported with its error text and still
  // returns its output, so the searches that follow report their misses as well.
  const auto exportKey = [&](const std::string& key) {
    const auto run = nuvtest::RunOracle({(bin / "regtool").string(), "export", key}, scratch.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  };
  const std::string module = std::filesystem::path(KVCACHS_LIBRARY_PATH).string();
  // Walks the server's own class table, so a class added there is checked without a change to this
  // test.
  for (const kvcache::CacheServerClassInfo& c : kvcache::kCacheServerClasses) {
    SCOPED_TRACE(c.name);
    const std::string exported = exportKey("HKEY_CLASSES_ROOT\\CLSID\\" + plat::GuidToString(c.clsid));
    // Searches the exported text for each value wherever it stands: this shows that the value was
    // written under the class, but not under which name.
    for (const std::string& expected :
         {std::string(c.friendlyName), std::string(c.progId), std::string(c.versionIndependentProgId),
          std::string("Programmable"), std::string(c.threadingModel), module,
          plat::GuidToString(kvcache::kLibidCacheServer), std::string("AppID")}) {
      EXPECT_NE(exported.find(expected), std::string::npos) << expected << "\n" << exported;
    }
    // The ProgID without a version points through CurVer to the versioned one. It is read
    // directly, as the exported CLSID key does not cover it.
    EXPECT_EQ(plat::RegKey::Open(plat::HKeyClassesRoot, std::string(c.versionIndependentProgId) + "\\CurVer").GetString(""),
              c.progId);
    plat::CLSID found{};
    // The way back: the ProgID has to resolve to the same class id under which the class was
    // exported.
    EXPECT_EQ(plat::CLSIDFromProgID(c.versionIndependentProgId, &found), plat::S_OK);
    EXPECT_EQ(found, c.clsid);
  }
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyClassesRoot, "AppID").GetString(""), "TolviCacheServer");
  // Besides the server's name there is a key named after the library file, taken from the path so
  // that it follows the built file's name.
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyClassesRoot, "AppID\\" + std::filesystem::path(module).filename().string()));
  EXPECT_NE(exportKey("HKEY_CLASSES_ROOT\\TypeLib").find("TolviCacheServer 1.0 Type Library"), std::string::npos);

  // Called directly through the link to the server. It must come after the read-back above, since
  // it takes away the keys those checks look for.
  ASSERT_EQ(DllUnregisterServer(), plat::S_OK);
  for (const kvcache::CacheServerClassInfo& c : kvcache::kCacheServerClasses) {
    // An opened key that does not exist tests as false, so these checks ask that the class key and
    // the versioned ProgID are both gone.
    EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, "CLSID\\" + plat::GuidToString(c.clsid)));
    EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, c.progId));
  }
  // The type library is registered once for the whole server, so it is checked outside the loop
  // over the classes.
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, "TypeLib\\" + plat::GuidToString(kvcache::kLibidCacheServer)));
}

}  // namespace
