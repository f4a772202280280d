// The cache client end to end: the cache server registered and made by
// the component model, a root created and opened through the Kvc
// functions, the phone found by the real device library on a fake serial
// port with the phone simulator behind it, the device added with the
// phone's driver record, synchronisations begun through the device
// repository and their events delivered by the root's reader thread to a
// route's handler, in order, a conflict answered through
// ResumeSynchronization; the cache files checked as the synchroniser's own
// tests check them. On virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/kvcachc/CacheClient.h"
#include "cache/kvsyncl/SyncCodes.h"
#include "cache/kvsyncl/tests/SyncTestSupport.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "platform/com/InprocServer.h"
#include "platform/library/Library.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

// Shared by the simulated phone's state and the NewDevice call, so that both name the same phone.
constexpr const char* kClientImei = "351234567890123";


// The route's handler: the events as the synchroniser's tests log them.
void ClientEventHandler(void* receiver, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3,
                        std::uintptr_t a4) {
  kvsynctest::SyncEventLog::Callback(receiver, code, a1, a2, a3, a4);
}

// Frees the BSTR it is given, so the caller must not use it again. Each UTF-16 unit is cut to one
// char, which is right for ASCII text only.
std::string TakeClientText(plat::BSTR text) {
  std::string out;
  for (std::uint32_t i = 0; i < plat::SysStringLen(text); ++i) out.push_back(static_cast<char>(text[i]));
  plat::SysFreeString(text);
  return out;
}

// SetUp builds the chain from the registered server to a detected device and its driver, and the
// test body adds the root, the channel and the route. m_Channel and m_Route stay 0 until then, so
// TearDown also has to cope with a test that stopped early.
class CacheClientTest : public kvcommltest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    ProbeEveryKind();
    // Virtual time begins before the phone and the port are made, and TearDown ends it after they
    // are gone, so they never see the clock change under them.
    m_Clock.emplace();
    plat::Library server;
    ASSERT_TRUE(server.Load(KVCACHS_LIBRARY_PATH));
    const auto registerServer = server.EntryAs<plat::DllRegisterServerProc>("DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    // KvcInit finds the server by its ProgID, which needs this registration to have been done.
    ASSERT_EQ(registerServer(), plat::S_OK);

    nuvtest::PhoneState state = kvcommltest::DevicePhoneState(kClientImei);
    // Content and size differ from picture to picture, so a file stored under the wrong id is
    // noticed: picture 2 is "picture bytes 2" followed by 200 + 50 * 2 = 300 letters p.
    for (int i = 0; i < 6; ++i) {
      (void)state.objectStore.Add(0, "picture bytes " + std::to_string(i) + std::string(200 + 50 * i, 'p'),
                                  "Picture " + std::to_string(i), "JPEG");
    }
    // With the change list emptied, the pictures are what the phone held from the beginning and
    // not changes made since.
    state.objectStore.changes.clear();
    m_Phone = std::make_unique<nuvtest::PhoneSim>(std::move(state), kvcommltest::DevicePhoneLine());
    m_Port = std::make_unique<kvcommltest::FakePhonePort>(3);
    m_Port->Attach(*m_Phone);
    KvsErrorRecord error{};
    ASSERT_TRUE(KvsInit(nullptr, &error));
    m_Session = KvsInitSession(&error);
    ASSERT_NE(m_Session, 0u);
    ASSERT_TRUE(KvsStartDetection(m_Session, &kvcommltest::FirstDeviceFound::Callback, &m_DeviceEvents, &error));
    // Detection answers through the callback, so the device number has to be waited for; 0 ends
    // the set-up.
    m_Device = m_DeviceEvents.Wait();
    ASSERT_NE(m_Device, 0u);
    m_Driver = KvsFindDriver(m_Session, "MARVO", "M09 GPRS", &error);
    ASSERT_NE(m_Driver, 0u);
  }
  void TearDown() override {
    // The repository references are given up before KvcDispose, which drops the access point and
    // asks for unused libraries to be unloaded.
    m_Object.Reset();
    m_DevicePtr.Reset();
    m_RootPtr.Reset();
    // Zero when the test never made a route or has already removed it.
    if (m_Route != 0) KvcRemoveEventRoute(m_Route);
    KvcDispose();
    kvcommltest::EndKvsSession(m_Channel, m_Session);
    m_Port.reset();
    m_Phone.reset();
    m_Clock.reset();
    TransportFixture::TearDown();
  }

  // One synchronisation through the device repository, answering each
  // conflict with the next of `answers`; the lines the handler got.
  std::vector<std::string> Synchronise(std::vector<std::uint32_t> answers = {}) {
    // The log keeps growing through the test, so its present length marks where the lines of this
    // synchronisation begin.
    const std::size_t from = m_Events.Count();
    std::uint32_t reference = 0;
    plat::VARIANT_BOOL begun = plat::VARIANT_FALSE;
    EXPECT_EQ(m_DevicePtr->BeginSynchronization(1, m_Channel, m_Route, &reference, &begun), plat::S_OK);
    EXPECT_EQ(begun, plat::VARIANT_TRUE);
    std::size_t seen = from;
    for (std::size_t next = 0;; ) {
      const std::string stop = m_Events.WaitForStop(seen);
      // A SyncDone line or an empty result ends the loop; anything else is taken as a conflict
      // that waits for an answer.
      if (stop.empty() || stop.rfind("SyncDone", 0) == 0) break;
      // Read before resuming. Afterwards the reader's thread may already have logged the next
      // stop, and counting it as seen would make the next wait miss it.
      seen = m_Events.Count();
      plat::VARIANT_BOOL resumed = plat::VARIANT_FALSE;
      // Once the answers have run out, a further conflict is answered with abort, so a conflict
      // the test did not plan for is not resolved by an earlier answer.
      const std::uint32_t answer = next < answers.size() ? answers[next++] : kvcache::kSycAction_Abort;
      EXPECT_EQ(m_DevicePtr->ResumeSynchronization(answer, reference, &resumed), plat::S_OK);
      EXPECT_EQ(resumed, plat::VARIANT_TRUE);
    }
    EXPECT_EQ(m_DevicePtr->EndSynchronization(reference), plat::S_OK);
    const std::vector<std::string> all = m_Events.All();
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
  }

  // Looks the object up by its id and returns the content of its transferred file. An unknown id
  // gives a text that names it, so the caller's comparison fails with a readable message.
  std::string TransferredFileOf(const std::string& id) {
    plat::BSTR text = nullptr;
    plat::ComPtr<kvcache::IMultimediaObjectRepository> object;
    std::u16string wide(id.begin(), id.end());
    plat::BSTR bid = plat::SysAllocString(wide.c_str());
    EXPECT_EQ(m_DevicePtr->GetObjectByOID(bid, object.Put()), plat::S_OK);
    plat::SysFreeString(bid);
    if (!object) return "(no object " + id + ")";
    EXPECT_EQ(object->get_TransferedFileFullPath(&text), plat::S_OK);
    return nuvtest::ReadWholeFile(kvcache::xml::FileSystemPath(TakeClientText(text)));
  }

  std::optional<nuvtest::VirtualTimeScope> m_Clock;
  std::unique_ptr<nuvtest::PhoneSim> m_Phone;
  std::unique_ptr<kvcommltest::FakePhonePort> m_Port;
  kvcommltest::FirstDeviceFound m_DeviceEvents;
  unsigned int m_Session = 0;
  unsigned int m_Device = 0;
  unsigned int m_Driver = 0;
  unsigned int m_Channel = 0;
  std::uint32_t m_Route = 0;
  kvsynctest::SyncEventLog m_Events;
  plat::ComPtr<kvcache::IRootRepository> m_RootPtr;
  plat::ComPtr<kvcache::IDeviceRepository> m_DevicePtr;
  plat::ComPtr<kvcache::IMultimediaObjectRepository> m_Object;
  nuvtest::TempDir m_Dir{"kvcachc-client"};
};

// Takes one client through its life: refused before the start, root and device made, a full
// download, a conflict, the close. Each stage builds on what the one before left behind, so they
// cannot be reordered.
TEST_F(CacheClientTest, AStartedClientSynchronisesAPhoneAndResumesAfterAConflict) {
  KvsErrorRecord error{};
  const std::string folder = (m_Dir.path() / "cache").string();
  const std::string file = (m_Dir.path() / "cache" / "root.xml").string();
  std::uint32_t rootRef = 0;
  // Nothing before the start.
  EXPECT_FALSE(KvcOpenCacheRoot(file.c_str(), folder.c_str(), &rootRef, &error));
  // The access point is still null, so KvcOpenCacheRoot fails with the general error before it
  // asks for any root.
  EXPECT_EQ(error.Error, 2000u);
  ASSERT_TRUE(KvcInit(&error)) << error.AddInfo;
  ASSERT_TRUE(KvcCreateRoot(folder.c_str(), "root.xml", "temp", &error)) << error.AddInfo;
  ASSERT_TRUE(KvcOpenCacheRoot(file.c_str(), folder.c_str(), &rootRef, &error)) << error.AddInfo;
  EXPECT_NE(rootRef, 0u);
  ASSERT_TRUE(KvcGetCachePtr(rootRef, m_RootPtr.Put()));
  // A failed lookup writes null to its out pointer, which is why the root is fetched again on the
  // next line.
  EXPECT_FALSE(KvcGetCachePtr(rootRef + 1, m_RootPtr.Put()));
  ASSERT_TRUE(KvcGetCachePtr(rootRef, m_RootPtr.Put()));
  // The new root has no device yet, so the lookup must fail and leave the pointer null.
  EXPECT_FALSE(KvcGetDevicePtr(rootRef, "My phone", m_DevicePtr.Put()));
  EXPECT_FALSE(m_DevicePtr);

  // The device with the categories of its driver's record.
  std::u16string imei(kClientImei, kClientImei + std::string(kClientImei).size());
  // In the order NewDevice takes them; the last is the screen name that KvcGetDevicePtr looks for
  // below. The strings stay the test's own and are freed after the call.
  plat::BSTR texts[] = {plat::SysAllocString(imei.c_str()), plat::SysAllocString(u"MARVO"),
                        plat::SysAllocString(u"M09 GPRS"), plat::SysAllocString(u"My phone")};
  plat::VARIANT_BOOL added = plat::VARIANT_FALSE;
  EXPECT_EQ(m_RootPtr->NewDevice(texts[0], texts[1], texts[2], texts[3], m_Session, m_Driver, &added), plat::S_OK);
  for (plat::BSTR t : texts) plat::SysFreeString(t);
  ASSERT_EQ(added, plat::VARIANT_TRUE);
  ASSERT_TRUE(KvcGetDevicePtr(rootRef, "My phone", m_DevicePtr.Put()));
  plat::VARIANT_BOOL supported = plat::VARIANT_FALSE;
  EXPECT_EQ(m_DevicePtr->IsCategorySupported(1, &supported), plat::S_OK);
  EXPECT_EQ(supported, plat::VARIANT_TRUE);

  m_Channel = kvcommltest::OpenReadyChannel(m_Session, m_Device);
  ASSERT_NE(m_Channel, 0u);
  m_Route = KvcAddEventRoute(&ClientEventHandler, &m_Events);
  ASSERT_NE(m_Route, 0u);

  // The first synchronisation: every picture downloaded, its events in order.
  const std::vector<std::string> first = Synchronise();
  // Must stop the test here, because back() on an empty vector is undefined.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), "SyncDone 16");
  std::vector<std::string> operations;
  // Other lines are dropped, so the comparison checks the reads alone. For ids A and B it expects
  // start A, done A, start B, done B: one read ends before the next begins.
  for (const std::string& line : first) {
    if (line.rfind("start", 0) == 0 || line.rfind("done", 0) == 0) operations.push_back(line);
  }
  std::vector<std::string> expected;
  // The ids are taken from the phone's own store, whose order is the order the downloads are
  // expected in.
  std::vector<std::string> ids = m_Phone->WithState([](nuvtest::PhoneState& s) {
    std::vector<std::string> found;
    for (const auto& o : s.objectStore.objects) found.push_back(o.id);
    return found;
  });
  for (const std::string& id : ids) {
    expected.push_back("start read " + id);
    expected.push_back("done read " + id);
  }
  EXPECT_EQ(operations, expected);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(TransferredFileOf(ids[i]), "picture bytes " + std::to_string(i) + std::string(200 + 50 * i, 'p'));
  }

  // Both sides change one picture: the next, partial synchronisation asks,
  // and the phone's version is kept.
  const std::string both = ids[2];
  EXPECT_TRUE(m_Phone->WithState([&](nuvtest::PhoneState& s) { return s.objectStore.Modify(both, "the phone's version"); }));
  std::u16string wide(both.begin(), both.end());
  plat::BSTR id = plat::SysAllocString(wide.c_str());
  ASSERT_EQ(m_DevicePtr->GetObjectByOID(id, m_Object.Put()), plat::S_OK);
  plat::SysFreeString(id);
  ASSERT_TRUE(m_Object);
  std::uint32_t state = 0;
  // Marks the cache's side as changed; together with the change made on the phone above, this is
  // what brings about the conflict.
  EXPECT_EQ(m_Object->SetModified(&state), plat::S_OK);
  // One answer for the one conflict expected; a second conflict would get abort and show up in the
  // lines compared below.
  const std::vector<std::string> second = Synchronise({kvcache::kSycAction_CopyME2TE});
  std::vector<std::string> stops;
  for (const std::string& line : second) {
    if (line.rfind("Conflict", 0) == 0 || line.rfind("start", 0) == 0 || line.rfind("SyncDone", 0) == 0) {
      stops.push_back(line);
    }
  }
  // Done lines were filtered out. The single start line shows that only the picture in conflict
  // was read again, and not the unchanged ones.
  EXPECT_EQ(stops, (std::vector<std::string>{"Conflict " + both, "start read " + both, "SyncDone 16"}));
  EXPECT_EQ(TransferredFileOf(both), "the phone's version");

  KvcRemoveEventRoute(m_Route);
  // Keeps TearDown from removing the same handle again.
  m_Route = 0;
  m_Object.Reset();
  m_DevicePtr.Reset();
  m_RootPtr.Reset();
  EXPECT_TRUE(KvcCloseCacheRoot(rootRef, &error));
  // The first close erased the map entry, so a second close and a lookup with the same reference
  // both fail.
  EXPECT_FALSE(KvcCloseCacheRoot(rootRef, &error));
  EXPECT_FALSE(KvcGetCachePtr(rootRef, m_RootPtr.Put()));
}

}  // namespace
