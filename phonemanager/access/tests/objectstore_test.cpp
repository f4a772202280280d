// The maker's object-store commands against the phone simulator's object
// store on the fake serial port, on virtual time: transfers cut anywhere,
// sizes the phone lies about, the answers the commands must tell apart,
// change logs and anchors (a full read, then only the changes), and names
// that must not change a command.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/device/DeviceResults.h"
#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/access/models/ObjectStoreCommands.h"
#include "phonemanager/access/models/PhoneObjectStore.h"
#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "platform/registry/RegKey.h"
#include "testing/phonesim/CommandFamily.h"
#include "testing/phonesim/Reply.h"

namespace dravinsel {
namespace {

using devresult::WithErrorNumber;
using objectstore::Transfer;

// StoredAnchorHex opens "Profile_3" by its literal name, so the two have to change together.
constexpr int kProfile = 3;

// The store on one simulated phone, with what the host wrote.
template <class Store = CObjectStoreCommands>
class StoreLine {
 public:
  // The version given here and the one in the phone's state are independent, and the caller has to
  // keep them consistent. The host log and the line are attached before the store is created, so
  // commands the store sends while being set up are answered and counted.
  StoreLine(nuvgprs::CLogClient* log, nuvtest::PhoneState state, float version,
            nuvtest::PhoneSettings settings = infotest::QuietPhone())
      : phone_(std::make_unique<nuvtest::PhoneSim>(std::move(state), std::move(settings))),
        line_(infotest::kCom),
        serial_(log, infotest::kCom) {
    host_.Attach(*phone_);
    line_.Attach(*phone_);
    store_ = std::make_unique<Store>(version, kProfile, &serial_, nullptr);
  }
  // The store goes first, while the serial channel and the phone it talks to still exist. The line
  // is then taken off the phone before the members are destroyed.
  ~StoreLine() {
    store_.reset();
    line_.Detach();
  }

  Store& store() { return *store_; }
  CSerialChannel& serial() { return serial_; }
  void AddFamily(std::unique_ptr<nuvtest::CommandFamily> family) { phone_->AddFamily(std::move(family)); }
  // Counts occurrences of the text in everything the host wrote. A short text such as "AT"
  // therefore counts all commands, and a text ending in "\r" counts one exact command.
  [[nodiscard]] std::size_t Sent(std::string_view what) const { return host_.Count(what); }
  [[nodiscard]] std::string HostText() const { return host_.Text(); }
  template <class F>
  decltype(auto) Phone(F&& f) {
    return phone_->WithState(std::forward<F>(f));
  }
  template <class F>
  decltype(auto) State(F&& f) {
    // Passes only the object store to the function. A lambda without a stated return type returns
    // a copy, so results stay usable after WithState ends.
    return phone_->WithState([&](nuvtest::PhoneState& s) -> decltype(auto) { return f(s.objectStore); });
  }

 private:
  // Declared first and so destroyed last: the log, the line, the channel and the store all depend
  // on the phone.
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  infotest::HostLog host_;
  attest::PhoneOnCom line_;
  CSerialChannel serial_;
  std::unique_ptr<Store> store_;
};

std::string ObjectstoreVCard(std::string_view name) {
  return "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + std::string(name) + "\r\nEND:VCARD\r\n";
}

// Fills category 4, the vCards, with Person1, Person2 and so on, so a test can tell objects apart
// by their data. Changes made later are the only ones in the log.
nuvtest::PhoneState StoreWith(int vcards, std::string version = "2.04") {
  nuvtest::PhoneState state;
  state.objectStore.version = std::move(version);
  for (int i = 1; i <= vcards; ++i) (void)state.objectStore.Add(4, ObjectstoreVCard("Person" + std::to_string(i)));
  state.objectStore.changes.clear();  // what the phone held before anyone looked
  return state;
}

// Reads the anchor directly from the registry and returns it as text, so it can be compared with
// the phone's. A missing key and a missing value, or one of the wrong length, give two different
// words in brackets that no anchor text can equal.
std::string StoredAnchorHex(int category) {
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, std::string(CPhoneProfile::kApplicationKey) +
                                                                          "\\Profile_3");
  if (!key) return "(no key)";
  const plat::RegBytes bytes = key.GetBinary("ALEA_" + std::to_string(category));
  objectstore::Anchor anchor{};
  if (bytes.size() != anchor.size()) return "(none)";
  std::copy(bytes.begin(), bytes.end(), anchor.begin());
  return objectstore::AnchorText(anchor);
}

// hasData keeps a null data pointer apart from an object that is present but empty, as a deleted
// object is delivered with null.
struct Delivered {
  int state;
  bool hasData;
  std::string data;
  std::string id;
  friend bool operator==(const Delivered&, const Delivered&) = default;
};

class ObjectStoreTest : public transporttest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    // Anchors are stored beneath this key. Without it nothing is stored and the reads stay full,
    // which AnchorsAndTheirRegistryValues tests by deleting it.
    ASSERT_TRUE(plat::RegKey::Create(plat::HKeyCurrentUser, CPhoneProfile::kApplicationKey));
  }
  // ReadObjects into a list.
  static int Read(CObjectStoreCommands& store, int category, bool full, std::vector<Delivered>& got, int maximum = -1) {
    return store.ReadObjects(
        [&](int state, const std::string* data, std::string_view id) {
          // Data and identifier are copied, since the callback gets them just for the duration of
          // the call.
          got.push_back({state, data != nullptr, data != nullptr ? *data : std::string(), std::string(id)});
          // Returning 1 lets the read go on to the next object.
          return 1;
        },
        category, full, maximum);
  }
};

// --- the transfer reader, as bytes arrive ---------------------------------------

TEST(ObjectStoreTransfer, EveryCutOfAnAnswerWaitsForTheRest) {
  // Markers inside the data are data.
  const std::string data = "A\r\nCONNECT\r\nNO CARRIER\r\n+KPSR: 3\r\nOK\r\n\0z";
  // A whole exchange as it comes from the line: the echo of the command, the announced size,
  // CONNECT, the data and the closing marker. The size is what lets the reader pass over the
  // markers inside the data.
  const std::string answer = "AT+KPSR=\"1\"\r\r\n+KPSR: " + std::to_string(data.size()) + "\r\n\r\nCONNECT\r\n" + data +
                             "\r\nNO CARRIER\r\n";
  // Feeds each proper prefix, from the empty one to the answer without its last byte.
  for (std::size_t cut = 0; cut < answer.size(); ++cut) {
    const Transfer t = objectstore::ParseTransfer(std::string_view(answer).substr(0, cut), "+KPSR:", 1 << 20);
    // Both states mean that more must come: kNoTransfer while the size line has not been
    // recognised yet, kIncomplete once it has.
    const bool waiting = t.status == Transfer::kIncomplete || t.status == Transfer::kNoTransfer;
    // Complete only once "NO CARRIER" has begun behind the data.
    if (!waiting) {
      ASSERT_EQ(t.status, Transfer::kComplete) << "cut at " << cut;
      EXPECT_EQ(t.data, data) << "cut at " << cut;
      // The closing text with its line end has 12 characters, so the bound is size - 12 + 10 - 2 =
      // size - 4. The reader may finish early, but not before 8 characters of the marker have
      // arrived.
      EXPECT_GE(cut, answer.size() - std::string("NO CARRIER\r\n").size() + std::string("NO CARRIER").size() - 2);
    }
  }
  const Transfer whole = objectstore::ParseTransfer(answer, "+KPSR:", 1 << 20);
  ASSERT_EQ(whole.status, Transfer::kComplete);
  EXPECT_EQ(whole.data, data);
}

TEST(ObjectStoreTransfer, SizesAndTailsThatAreRefused) {
  struct Case {
    const char* what;
    std::string answer;
    Transfer::Status status;
  };
  // The bound is 1 << 20 = 1048576 bytes. That size is still accepted and waits for data, one byte
  // more is refused before any data comes. With 3 announced and "abcdef" sent, the marker is not
  // found after "abc", so the answer is refused. An error line is no transfer at all and is left
  // to the caller.
  const Case cases[] = {
      {"size 0", "\r\n+KPSR: 0\r\n\r\nOK\r\n", Transfer::kEmpty},
      {"above the bound", "\r\n+KPSR: 1048577\r\n", Transfer::kRefused},
      {"a huge size", "\r\n+KPSR: 99999999999999999999\r\n", Transfer::kRefused},
      {"no number", "\r\n+KPSR: \"x\"\r\n", Transfer::kRefused},
      {"more data than announced", "\r\n+KPSR: 3\r\n\r\nCONNECT\r\nabcdef\r\nNO CARRIER\r\n", Transfer::kRefused},
      {"an error instead", "\r\n+CME ERROR: 22\r\n", Transfer::kNoTransfer},
      {"at the bound", "\r\n+KPSR: 1048576\r\n\r\nCONNECT\r\nab", Transfer::kIncomplete},
      {"NO CARRIER without a line end", "\r\n+KPSR: 2\r\n\r\nCONNECT\r\nabNO CARRIER", Transfer::kComplete},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(objectstore::ParseTransfer(c.answer, "+KPSR:", 1 << 20).status, c.status) << c.what;
  }
}

TEST(ObjectStoreAnswers, ListingLinesProbeAndWriteAnswers) {
  const ObjectStoreEntry e = objectstore::ParseListingEntry(R"("0000000000000000000a",57,3,"VCRD","x","12","","Friends")");
  EXPECT_EQ(e.identifier, "0000000000000000000a");
  EXPECT_EQ(e.value2, 57);
  EXPECT_EQ(e.value3, 3);
  EXPECT_EQ(e.value4, "VCRD");
  EXPECT_EQ(e.value6, "12");
  EXPECT_EQ(e.value8, "Friends");
  // A number where text belongs gives an empty text, and text where a number belongs gives 0, so a
  // malformed line yields defaults and does not fail.
  const ObjectStoreEntry wrongTypes = objectstore::ParseListingEntry(R"(17,"x")");
  EXPECT_EQ(wrongTypes.identifier, "");
  EXPECT_EQ(wrongTypes.value2, 0);

  // The mask starts with all categories unsupported, and each one offered clears its bit, which is
  // the category number plus one: 5 for category 4 and 6 for category 5. The lower-case "vevent"
  // shows that case does not matter.
  std::uint32_t mask = 0xFFFFFFFFu;
  objectstore::ParseCategoryProbe(R"(("VCARDS","vevent"),(0-2))", mask);
  EXPECT_EQ(mask, 0xFFFFFFFFu & ~(1u << 5) & ~(1u << 6));

  struct Write {
    const char* answer;
    bool ok;
    const char* id;
  };
  // The identifier must be in quotes. A space before the colon and further fields behind the
  // identifier are accepted, while a bare number or an empty answer is a failure.
  const Write writes[] = {
      {"\r\nNO CARRIER\r\n\r\n+KPSW: \"0012\"\r\n", true, "0012"},
      {"\r\nNO CARRIER\r\n\r\n+KPSW : \"0012\",5\r\n", true, "0012"},
      {"\r\nNO CARRIER\r\n\r\n+KPSW: 12\r\n", false, ""},
      {"\r\nNO CARRIER\r\n\r\n+KPSW:\r\n", false, ""},
  };
  for (const Write& w : writes) {
    std::string id;
    EXPECT_EQ(objectstore::ParseWriteAnswer(w.answer, id), w.ok) << w.answer;
    // The identifier is compared for accepted answers alone; what a rejected one leaves in it is
    // not laid down here.
    if (w.ok) {
      EXPECT_EQ(id, w.id);
    }
  }
}

// --- on the simulator ------------------------------------------------------------

TEST_F(ObjectStoreTest, AFullReadThenOnlyTheChanges) {
  StoreLine<> line(log(), StoreWith(3), 2.04f);
  CObjectStoreCommands& store = line.store();
  std::vector<Delivered> full;
  // Changes are asked for, but without a stored anchor there is nothing to compare with, so the
  // store falls back to a full read.
  EXPECT_EQ(Read(store, CObjectStore::kCategoryVCards, false, full), 1);
  EXPECT_EQ(store.WasIncrementalRead(), 0) << "no anchor stored yet";
  ASSERT_EQ(full.size(), 3u);
  // State -1 marks an object from a full read, where nothing is known about whether it is new or
  // changed.
  for (const Delivered& d : full) EXPECT_EQ(d.state, -1);
  EXPECT_EQ(full[1].data, ObjectstoreVCard("Person2"));

  // The phone's state becomes the reference.
  EXPECT_EQ(store.UpdateSyncAnchors(1, 1, 0, 0), 1);
  // Compared with the registry value below: later reads are incremental only while the phone and
  // this computer hold the same anchor.
  const std::string anchor = line.State([](nuvtest::ObjectStoreState& s) { return s.anchors[4]; });
  EXPECT_EQ(anchor.size(), 20u);
  EXPECT_EQ(StoredAnchorHex(4), anchor) << "stored as the phone has it";
  EXPECT_EQ(line.Sent("AT+KPSC=\"ALL\",\"00000000000000000000\"\r"), 1u);

  // The user edits on the phone.
  const std::vector<std::string> ids = line.State([](nuvtest::ObjectStoreState& s) {
    // The identifiers are collected before the edits, since removing an object changes the list.
    // Index 0 is then the modified one, 1 the removed one, 2 the untouched one and 3 the new one.
    std::vector<std::string> out;
    for (const auto& o : s.objects) out.push_back(o.id);
    (void)s.Modify(out[0], ObjectstoreVCard("Changed"));
    (void)s.Remove(out[1]);
    out.push_back(s.Add(4, ObjectstoreVCard("New")));
    return out;
  });
  // The full read has already sent one command per object, so the incremental read is judged by
  // the difference.
  const std::size_t readsBefore = line.Sent("AT+KPSR=");
  std::vector<Delivered> changes;
  EXPECT_EQ(Read(store, CObjectStore::kCategoryVCards, false, changes), 1);
  EXPECT_EQ(store.WasIncrementalRead(), 1);
  // State 3 is a modified object, 2 a deleted one and 1 a new one, in the order of the edits. The
  // untouched third object is not delivered.
  EXPECT_EQ(changes, (std::vector<Delivered>{{3, true, ObjectstoreVCard("Changed"), ids[0]},
                                             {2, false, "", ids[1]},
                                             {1, true, ObjectstoreVCard("New"), ids[3]}}));
  // The changed and the new object are read; for the deleted one its identifier is enough.
  EXPECT_EQ(line.Sent("AT+KPSR=") - readsBefore, 2u) << "a deleted object is not read";
  EXPECT_EQ(line.Sent("AT+KPSL=\""), 1u) << "the incremental read lists nothing";

  // Asked for a full read, or when the phone's anchor is not ours: all again.
  std::vector<Delivered> again;
  EXPECT_EQ(Read(store, CObjectStore::kCategoryVCards, true, again), 1);
  EXPECT_EQ(store.WasIncrementalRead(), 0);
  // Three objects at the start, one removed and one added, so a full read gives three again.
  EXPECT_EQ(again.size(), 3u);
  // Gives the phone another anchor than the stored one, as a second computer would. The stored one
  // then no longer describes the phone, and its change log cannot be relied on.
  line.State([](nuvtest::ObjectStoreState& s) { s.anchors[4] = "1a0b0c0d0e0f00000000"; });
  again.clear();
  EXPECT_EQ(Read(store, CObjectStore::kCategoryVCards, false, again), 1);
  EXPECT_EQ(store.WasIncrementalRead(), 0) << "synchronised elsewhere since";
  EXPECT_EQ(again.size(), 3u);
}

TEST_F(ObjectStoreTest, ChangeLogIsAskedOnceUntilItIsUsed) {
  StoreLine<> line(log(), StoreWith(2), 2.04f);
  CObjectStoreCommands& store = line.store();
  std::string first;
  std::string second;
  std::uint64_t size = 0;
  EXPECT_EQ(store.ReadChangeLog(first, CObjectStore::kCategoryVCards, size), 1);
  EXPECT_EQ(store.ReadChangeLog(second, CObjectStore::kCategoryVCards, size), 1);
  // The second call was answered from the log kept by the first, so one command went out.
  EXPECT_EQ(line.Sent("AT+KPSA="), 1u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(size, 11u) << "the anchor record alone";
  // Another category is asked; a refresh uses the log and drops it.
  EXPECT_EQ(store.ReadChangeLog(second, CObjectStore::kCategoryEvents, size), 1);
  // A log is kept for one category, so asking for events sends a second command.
  EXPECT_EQ(line.Sent("AT+KPSA="), 2u);
  EXPECT_EQ(store.RefreshObjectList(CObjectStore::kCategoryEvents), 1);
  EXPECT_EQ(line.Sent("AT+KPSA="), 2u) << "the refresh used the log it had";
  EXPECT_EQ(store.ReadChangeLog(second, CObjectStore::kCategoryEvents, size), 1);
  // The refresh used the kept log up, so this read had to ask the phone again: commands one, two
  // and three.
  EXPECT_EQ(line.Sent("AT+KPSA="), 3u);
  // While the refresh is marked done, nothing is sent.
  store.SetRefreshDone(true);
  EXPECT_EQ(store.RefreshObjectList(CObjectStore::kCategoryVCards), 1);
  EXPECT_EQ(line.Sent("AT+KPSA="), 3u);
  EXPECT_EQ(store.ResetSyncAnchors(), 1);
  // Resetting the anchors also takes back the mark, so later refreshes talk to the phone again.
  EXPECT_EQ(store.refreshDone(), 0);
}

TEST_F(ObjectStoreTest, ObjectReadCutAtEveryByte) {
  nuvtest::PhoneState state = StoreWith(1);
  // The object holds the very words that frame a transfer and ends with a zero byte, so a reader
  // that searched for markers or treated the data as a C string would return the wrong contents.
  state.objectStore.objects[0].data = "X\r\nNO CARRIER\r\nCONNECT\r\n\x1A\x00y" + std::string(1, '\0');
  const std::string id = state.objectStore.objects[0].id;
  const std::string data = state.objectStore.objects[0].data;
  // Rebuilt here for its length, which sets the range of cuts. It must have the same form as the
  // simulator's answer, or some positions would not be tried.
  const std::string answer = "\r\n+KPSR: " + std::to_string(data.size()) + "\r\n\r\nCONNECT\r\n" + data + "\r\nNO CARRIER\r\n";
  for (std::size_t cut = 1; cut < answer.size(); ++cut) {
    nuvtest::PhoneSettings settings = infotest::QuietPhone();
    settings.commandTiming["+KPSR"].cutAt = {cut};
    // The phone pauses for 400 ms of virtual time at the cut, so the two pieces reach the host in
    // separate reads.
    settings.commandTiming["+KPSR"].chunkGapMs = 400;
    StoreLine<> line(log(), state, 2.04f, settings);
    std::string out;
    ASSERT_EQ(line.store().ReadObject(out, id), 1) << "cut at " << cut;
    EXPECT_EQ(out, data) << "cut at " << cut;
    // A pause within the answer must not be taken for its end, which would lead to a second
    // command.
    EXPECT_EQ(line.Sent("AT+KPSR="), 1u);
  }
  // Byte by byte.
  nuvtest::PhoneSettings trickle = infotest::QuietPhone();
  trickle.commandTiming["+KPSR"].chunkSize = 1;
  StoreLine<> line(log(), state, 2.04f, trickle);
  std::string out;
  EXPECT_EQ(line.store().ReadObject(out, id), 1);
  EXPECT_EQ(out, data);
}

TEST_F(ObjectStoreTest, SizesThePhoneLiesAbout) {
  struct Case {
    const char* what;
    std::uint64_t announced;
    int result;
  };
  // The first case announces 2 << 20 = 2097152 bytes, the second 5 bytes for a whole vCard, the
  // third none. All three end with 2, the plain failure without an error number.
  const Case cases[] = {
      {"an oversized announcement", 2u << 20, 2},
      {"fewer bytes announced than sent", 5, 2},
      {"no bytes announced", 0, 2},
  };
  for (const Case& c : cases) {
    nuvtest::PhoneState state = StoreWith(1);
    state.objectStore.announcedSize[state.objectStore.objects[0].id] = c.announced;
    const std::string id = state.objectStore.objects[0].id;
    StoreLine<> line(log(), state, 2.04f);
    // The old contents show that the output is emptied on failure, so a caller cannot mistake them
    // for the object.
    std::string out = "old";
    EXPECT_EQ(line.store().ReadObject(out, id), c.result) << c.what;
    EXPECT_EQ(out, "") << c.what;
    EXPECT_EQ(line.Sent("AT+KPSR="), 1u) << c.what << ": a refusal is not asked again";
  }
}

TEST_F(ObjectStoreTest, DeleteAnswersAreToldApart) {
  struct Case {
    const char* what;
    // Used up from the front, one per command. When the list is empty the simulator answers by
    // itself, so two busy answers are followed by a real deletion.
    std::deque<int> answers;  // scripted +CME ERROR numbers, -1 plain ERROR
    int result;
    std::size_t sends;
    std::uint64_t pauseMs;  // at least this much virtual time between the sends
    bool deleted;           // the phone deleted it
  };
  // Number 65511 means busy and is asked again, up to three commands in all. Number 65512 counts
  // as success although the phone deleted nothing, because the object is already gone.
  // WithErrorNumber keeps error 1 apart from the result 1 for success.
  const Case cases[] = {
      {"done", {}, 1, 1, 0, true},
      {"plain ERROR", {-1}, 2, 1, 0, false},
      {"error number 1 is no success", {1}, WithErrorNumber(1), 1, 0, false},
      {"error number 2", {2}, WithErrorNumber(2), 1, 0, false},
      {"not found", {22}, WithErrorNumber(22), 1, 0, false},
      {"busy, then done", {65511, 65511}, 1, 3, 2000, true},
      {"busy throughout", {65511, 65511, 65511}, WithErrorNumber(65511), 3, 2000, false},
      {"gone already", {65512}, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    nuvtest::PhoneState state = StoreWith(1);
    state.objectStore.answers["+KPSD"] = c.answers;
    const std::string id = state.objectStore.objects[0].id;
    StoreLine<> line(log(), state, 2.04f);
    // Virtual time, so the pauses between the repeats are measured without really waiting.
    const std::uint64_t start = Elapsed();
    EXPECT_EQ(line.store().DeleteObject(id), c.result) << c.what;
    // The full command with its line end is counted, so a repeat must name the same object.
    EXPECT_EQ(line.Sent("AT+KPSD=\"" + id + "\"\r"), c.sends) << c.what;
    EXPECT_GE(Elapsed() - start, c.pauseMs) << c.what;
    const bool gone = line.State([](nuvtest::ObjectStoreState& s) { return s.objects.empty(); });
    EXPECT_EQ(gone, c.deleted) << c.what;
  }
}

TEST_F(ObjectStoreTest, AnchorsSentForTheKindsAsked) {
  struct Case {
    int set, contacts, events, tasks;
    int result;
    std::vector<std::string> categories;  // +KPSC sent, in order
  };
  // With set at 0 nothing but "ALL" is sent. With set at 1 each kind asked for gets its own
  // command and "ALL" follows last, and if no kind is asked for nothing is sent.
  const Case cases[] = {
      {0, 1, 0, 0, 1, {"ALL"}},
      {1, 0, 0, 0, 1, {}},
      {1, 1, 1, 1, 1, {"VCARDS", "VEVENT", "VTODO", "ALL"}},
      {1, 0, 0, 1, 1, {"VTODO", "ALL"}},
  };
  for (const Case& c : cases) {
    StoreLine<> line(log(), StoreWith(0), 2.04f);
    EXPECT_EQ(line.store().UpdateSyncAnchors(c.set, c.contacts, c.events, c.tasks), c.result);
    std::vector<std::string> sent;
    const std::string text = line.HostText();
    // Collects the category of each command from the host's text. The searched text has 9
    // characters, so the name starts at at + 9 and runs to the next quote.
    for (std::size_t at = text.find("AT+KPSC=\""); at != std::string::npos; at = text.find("AT+KPSC=\"", at + 1)) {
      sent.push_back(text.substr(at + 9, text.find('"', at + 9) - at - 9));
    }
    EXPECT_EQ(sent, c.categories);
    // The events anchor is stored exactly when setting was asked for and events were included. The
    // registry outlives the phone of one case, so the three anchors are deleted afterwards and
    // cannot reach the next.
    EXPECT_EQ(StoredAnchorHex(5) != "(none)" && StoredAnchorHex(5) != "(no key)", c.set != 0 && c.events != 0);
    (void)DeleteProfileAlea(kProfile, 4);
    (void)DeleteProfileAlea(kProfile, 5);
    (void)DeleteProfileAlea(kProfile, 6);
  }
  // A 1.x store sends nothing.
  StoreLine<> old(log(), StoreWith(0, "1.5"), 1.5f);
  // Leaving the anchors alone counts as success on such a store, whereas asking for its changes
  // below gives 2, as there are none to report.
  EXPECT_EQ(old.store().UpdateSyncAnchors(1, 1, 1, 1), 1);
  EXPECT_EQ(old.store().SetSyncAnchor(4, 1), 1);
  int valid = 0, added = 0, modified = 0, deleted = 0;
  EXPECT_EQ(old.store().GetObjectChanges(4, valid, added, modified, deleted), 2);
  EXPECT_EQ(old.Sent("AT+KPSC"), 0u);
}

TEST_F(ObjectStoreTest, AnchorsAndTheirRegistryValues) {
  StoreLine<> line(log(), StoreWith(2), 2.04f);
  CObjectStoreCommands& store = line.store();
  EXPECT_EQ(store.SetSyncAnchor(CObjectStore::kCategoryVCards, 1), 1);
  EXPECT_EQ(StoredAnchorHex(4), line.State([](nuvtest::ObjectStoreState& s) { return s.anchors[4]; }));
  // One object added and one removed after the anchor was set, which gives the counts 1, 0 and 1
  // below.
  line.State([](nuvtest::ObjectStoreState& s) { (void)s.Add(4, ObjectstoreVCard("One more")); (void)s.Remove(s.objects[0].id); });
  // The counts start at -1, so a call that leaves them untouched cannot look like one that found
  // no changes.
  int valid = 0, added = -1, modified = -1, deleted = -1;
  EXPECT_EQ(store.GetObjectChanges(CObjectStore::kCategoryVCards, valid, added, modified, deleted), 1);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(deleted, 1);

  // The first call deletes the value, and the second returns 0 because nothing is left to delete.
  EXPECT_EQ(DeleteProfileAlea(kProfile, 4), 1);
  EXPECT_EQ(DeleteProfileAlea(kProfile, 4), 0);
  valid = 0;
  EXPECT_EQ(store.RefreshObjectList(CObjectStore::kCategoryVCards), 1);
  EXPECT_EQ(store.GetObjectChanges(CObjectStore::kCategoryVCards, valid, added, modified, deleted), 1);
  EXPECT_EQ(valid, 0) << "no anchor of ours: the counts are not known";

  // Without the application key nothing is stored and the reads are full.
  ASSERT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV", plat::regaccess::AllAccess).DeleteSubTree("Dravinsel"),
            plat::err::Success);
  // Setting the anchor still reports success without the key, although nothing was stored. The
  // registry is the only place where the difference shows.
  EXPECT_EQ(store.SetSyncAnchor(CObjectStore::kCategoryVCards, 1), 1);
  EXPECT_EQ(StoredAnchorHex(4), "(no key)");
  EXPECT_EQ(DeleteProfileAlea(kProfile, 4), 0);
}

TEST_F(ObjectStoreTest, ReadsFailRatherThanShowAnEmptyPhone) {
  struct Case {
    const char* what;
    std::string command;
    std::deque<int> answers;
    int result;
    std::size_t delivered;
  };
  // On a listing, 22 means that the category is empty, which is a success without objects; another
  // number is a failure. When one object cannot be read the other two are still delivered, but the
  // result carries the error so that the caller does not take the list for complete. Busy answers
  // are repeated until the object is there.
  const Case cases[] = {
      {"a refused listing", "+KPSL", {3}, WithErrorNumber(3), 0},
      {"an empty category", "+KPSL", {22}, 1, 0},
      {"an object that cannot be read", "+KPSR", {3}, WithErrorNumber(3), 2},
      {"a busy phone", "+KPSR", {65511, 65511}, 1, 3},
  };
  for (const Case& c : cases) {
    StoreLine<> line(log(), StoreWith(3), 2.04f);
    // Scripted after the store has been built, so commands sent during its setup cannot use up the
    // answers.
    line.State([&](nuvtest::ObjectStoreState& s) { s.answers[c.command] = c.answers; });
    std::vector<Delivered> got;
    EXPECT_EQ(Read(line.store(), CObjectStore::kCategoryVCards, true, got), c.result) << c.what;
    EXPECT_EQ(got.size(), c.delivered) << c.what;
  }
}

TEST_F(ObjectStoreTest, AListingSentAgainDeliversEachObjectOnce) {
  // A phone whose listing never ends with its final result: each attempt
  // lists every object again, and only one attempt's lines may count.
  nuvtest::PhoneSettings settings = infotest::QuietPhone();
  // The phone lists its objects but never sends the closing OK, so the host cannot tell that an
  // attempt was complete.
  settings.quirks.missingFinalOk = {"+KPSL"};
  StoreLine<> line(log(), StoreWith(3), 2.04f, settings);
  std::vector<ObjectStoreEntry> entries;
  (void)line.store().ListObjects(&entries, CObjectStore::kCategoryVCards, false);
  EXPECT_GT(line.Sent("AT+KPSL="), 1u) << "the listing was sent again";
  // Lines gathered by an attempt must be dropped before the next one. Keeping them would give
  // three entries more for each repeat.
  EXPECT_EQ(entries.size(), 3u) << "each object once";
}

TEST_F(ObjectStoreTest, CountsProbeAndWrites) {
  nuvtest::PhoneState state = StoreWith(12);
  state.objectStore.capacity = 200;
  // Categories 4 and 5 clear bits 5 and 6 of the mask checked below.
  state.objectStore.offered = {4, 5};
  {
    // From this version the test expects the phone to be asked for its numbers directly with ",2",
    // which gives the count and the capacity at once.
    StoreLine<> line(log(), state, 2.02f);
    EXPECT_EQ(line.store().unsupportedCategories(), 0xFFFFFFFFu & ~(1u << 5) & ~(1u << 6));
    int capacity = 0;
    EXPECT_EQ(line.store().CountObjects(CObjectStore::kCategoryVCards, capacity), 12);
    EXPECT_EQ(capacity, 200);
    EXPECT_EQ(line.Sent("AT+KPSL=\"VCARDS\",2\r"), 1u);
  }
  {
    // One version lower the count comes from listing the objects with ",0". Such a listing does
    // not tell the capacity, so it is -1 for unknown.
    StoreLine<> line(log(), state, 2.01f);
    int count = 0;
    int capacity = 0;
    EXPECT_EQ(line.store().GetObjectCount(count, capacity, CObjectStore::kCategoryVCards), 1);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(capacity, -1);
    EXPECT_EQ(line.Sent("AT+KPSL=\"VCARDS\",0\r"), 1u);
    EXPECT_EQ(line.Sent("AT+KPSL=\"VCARDS\",2\r"), 0u);

    // The name goes both ways: it is sent with the object and comes back as the identifier the
    // phone gave, so callers must keep a copy if they still need it.
    std::string name = "Card";
    EXPECT_EQ(line.store().WriteObject(ObjectstoreVCard("Written"), CObjectStore::kFormatVCard, name, 30), 1);
    const auto [id, data] = line.State([](nuvtest::ObjectStoreState& s) { return std::pair(s.objects.back().id, s.objects.back().data); });
    EXPECT_EQ(name, id);
    EXPECT_EQ(data, ObjectstoreVCard("Written"));
    std::string shortName = "x";
    EXPECT_EQ(line.store().WriteObject("BEGIN:VCALENDAR", CObjectStore::kFormatVCalendar, shortName, 10), 1);
    // An output size of 10 leaves 9 characters, as one place is kept for the terminator.
    EXPECT_EQ(shortName.size(), 9u) << "at most output size - 1 characters";
    // A write refused before CONNECT answers the phone's number; busy is asked again.
    line.State([](nuvtest::ObjectStoreState& s) { s.answers["+KPSW"] = {65511, 20}; });
    std::string refused = "y";
    // The busy answer is used up by a repeat, then 20 ends the write.
    EXPECT_EQ(line.store().WriteObject("data", 14, refused, 30), WithErrorNumber(20));
    // After a failure the name is still the caller's own, so the write can be tried again with it.
    EXPECT_EQ(refused, "y");
  }
}

// A phone that answers the first write command without its go-ahead:
// nothing at all, or a bare OK.
class FirstWriteWithoutConnect : public nuvtest::CommandFamily {
 public:
  // Ok chooses between the two ways of failing: true gives an OK without CONNECT, false gives no
  // answer at all.
  FirstWriteWithoutConnect(std::string name, bool ok) : name_(std::move(name)), ok_(ok) {}
  bool Execute(const nuvtest::AtCommand& command, nuvtest::CommandContext&, nuvtest::Reply& reply) override {
    // Only the first command of this name is caught. A repeat would reach the simulator and
    // succeed, so an unwanted second attempt shows in the results.
    if (command.name != name_ || answered_) return false;
    answered_ = true;
    // Without a final result the host hears nothing and has to run into its timeout.
    if (!ok_) reply.final = nuvtest::FinalResult::None;
    // The command counts as handled, so the simulator neither sends CONNECT nor waits for data.
    return true;
  }

 private:
  std::string name_;
  bool ok_;
  bool answered_ = false;
};

// A write the phone did not let through fails, and is not sent again (only
// a busy phone is asked again): a second command would become the data of
// the first, and an OK without CONNECT wrote nothing.
TEST_F(ObjectStoreTest, AWriteWithoutTheGoAheadFailsAndIsNotSentAgain) {
  // Set before the store is built, so that the silent case waits for this timeout and not for the
  // default one.
  ASSERT_EQ(plat::RegKey::Create(plat::HKeyCurrentUser, std::string(CPhoneProfile::kApplicationKey) + "\\Settings")
                .SetDword("KPSWTimeOut", 300),
            0u);
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "silence");
    StoreLine<> line(log(), StoreWith(2), 2.04f);
    // Taken before the write and compared afterwards, so an object stored in spite of the failure
    // would be noticed.
    const std::size_t before = line.State([](nuvtest::ObjectStoreState& s) { return s.objects.size(); });
    line.AddFamily(std::make_unique<FirstWriteWithoutConnect>("+KPSW", ok));
    std::string name = "Card";
    // The result is 0 in both cases, with no error number, as the phone gave none.
    EXPECT_EQ(line.store().WriteObject(ObjectstoreVCard("Late"), CObjectStore::kFormatVCard, name, 30), 0);
    EXPECT_EQ(name, "Card");
    EXPECT_EQ(line.Sent("AT+KPSW="), 1u);
    EXPECT_EQ(line.State([](nuvtest::ObjectStoreState& s) { return s.objects.size(); }), before);
  }
}

// Transfers are read with reads that hand over what came at once; whatever
// their end, the line's own read interval is back afterwards for the AT
// commands that judge an answer by the silence behind it.
TEST_F(ObjectStoreTest, TransfersGiveTheLineItsReadIntervalBack) {
  nuvtest::PhoneState state = StoreWith(2);
  state.objectStore.answers["+KPSW"] = {20};
  const std::string id = state.objectStore.objects[0].id;
  StoreLine<> line(log(), state, 2.04f);
  const plat::CommTimeouts before = line.serial().GetTimeouts();
  // Makes sure the line starts with its configured interval; otherwise the comparisons below could
  // hold for a wrong value.
  ASSERT_EQ(before.readIntervalTimeout, line.serial().settings().readInterval);
  std::vector<Delivered> got;
  std::string out;
  std::string name = "x";
  // One step for each way a transfer can end: with data, with an error in place of data, after
  // several transfers in a row, and refused before CONNECT.
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"an object read", [&] { EXPECT_EQ(line.store().ReadObject(out, id), 1); }},
      {"a read of an object that is not there", [&] { EXPECT_NE(line.store().ReadObject(out, "00000000000000000099"), 1); }},
      {"a full read", [&] { EXPECT_EQ(Read(line.store(), CObjectStore::kCategoryVCards, true, got), 1); }},
      {"a refused write", [&] { EXPECT_NE(line.store().WriteObject("data", CObjectStore::kFormatVCard, name, 30), 1); }},
  };
  for (const auto& [what, step] : steps) {
    step();
    // Compared after each step, so the message names the ending that left the timeouts changed.
    EXPECT_EQ(line.serial().GetTimeouts(), before) << what;
  }
  EXPECT_EQ(got.size(), 2u);
  // A caller already reading so keeps it.
  EXPECT_FALSE(line.serial().SetReadEndsWithData(true));
  const plat::CommTimeouts prompt = line.serial().GetTimeouts();
  // In the Win32 serial timeouts the largest DWORD as read interval stands for reads that do not
  // wait for silence between bytes. The total timeout still limits how long a read waits.
  EXPECT_EQ(prompt.readIntervalTimeout, plat::kMaxDword);
  EXPECT_EQ(prompt.readTotalTimeoutConstant, line.serial().settings().readTimeout);
  EXPECT_EQ(line.store().ReadObject(out, id), 1);
  // The transfer must put back what it found and not the default, or a caller that had switched
  // the mode itself would lose it.
  EXPECT_EQ(line.serial().GetTimeouts(), prompt);
  // SetReadEndsWithData returns the previous mode: false at the first switch, true here. That
  // return value is what allows nested use.
  EXPECT_TRUE(line.serial().SetReadEndsWithData(false));
  EXPECT_EQ(line.serial().GetTimeouts(), before);
}

TEST_F(ObjectStoreTest, NamesNeverChangeACommand) {
  // Each name holds something with a meaning in a command line: a closing quote, a semicolon, a
  // carriage return, Ctrl-Z or Escape. The literals are split before the B because B is a
  // hexadecimal digit and would otherwise become part of the escape.
  const char* names[] = {"A\"B", "A;+CPBW=1", "A\r+CPBW=1\r", "A\x1A" "B", "A\x1B" "B", "\",1,\"x"};
  for (const char* raw : names) {
    StoreLine<> line(log(), StoreWith(0), 2.04f);
    std::string name = raw;
    // The write itself must still succeed; the name is adapted and not refused.
    EXPECT_EQ(line.store().WriteObject(ObjectstoreVCard("N"), CObjectStore::kFormatVCard, name, 30), 1) << raw;
    const auto stored = line.State([](nuvtest::ObjectStoreState& s) {
      return std::pair(s.objects.size(), s.objects.empty() ? std::string() : s.objects[0].name);
    });
    EXPECT_EQ(stored.first, 1u) << raw;
    EXPECT_EQ(stored.second.find_first_of("\"\r\n\x1A\x1B"), std::string::npos) << raw;
    // The names contain +CPBW=1, a phone book write. An entry in the SIM phone book would mean
    // that it had run as a command of its own.
    EXPECT_TRUE(line.Phone([](nuvtest::PhoneState& s) { return s.FindPhoneBook("SM")->entries.empty(); })) << raw;
    EXPECT_EQ(line.Sent("AT"), 2u) << raw << ": the probe and the write, nothing else";
  }
  // Identifiers that are not quote-safe are not sent at all.
  StoreLine<> line(log(), StoreWith(1), 2.04f);
  std::string out;
  // Changing an identifier could address another object, so these are rejected with 2 and not
  // adapted as names are.
  EXPECT_EQ(line.store().ReadObject(out, "1\";+CPBW=1;\""), 2);
  EXPECT_EQ(line.store().DeleteObject("1\r+CPBW=1"), 2);
  EXPECT_EQ(line.Sent("AT+KPSR"), 0u);
  EXPECT_EQ(line.Sent("AT+KPSD"), 0u);
}

// --- the contact memory and the calendar of the family --------------------------

ContactFieldLimits AfterLine(std::string_view line) {
  // New limits for each call, so that the cleared bits and lengths stem from this one line.
  ContactFieldLimits limits;
  vcardcaps::ParseVCardCapabilities(std::string(line) + "\r\n", limits);
  return limits;
}

// The mask of unsupported fields starts with all bits set and a recognised line clears some.
// Inverting it leaves just those: a mask missing only bit 6 gives 1 << 6.
std::uint32_t Cleared(std::int32_t mask) { return ~static_cast<std::uint32_t>(mask); }
// Builds the expected mask from bit numbers, for example {1, 2} gives 2 + 4 = 6.
constexpr std::uint32_t Bits(std::initializer_list<int> bits) {
  std::uint32_t m = 0;
  for (int b : bits) m |= 1u << b;
  return m;
}

TEST(VCardCapabilities, LinesOfTheCapabilityList) {
  const ContactFieldLimits twoNotes = AfterLine("NOTE:100:2");
  EXPECT_EQ(twoNotes.commentLength, 100);
  EXPECT_EQ(twoNotes.secondNoteLength, 100);
  // The last number of the line is how many notes a contact can have. Two clear bit 10 as well,
  // while one or no number clears bit 6 alone.
  EXPECT_EQ(Cleared(twoNotes.unsupportedContactFields), Bits({6, 10}));
  for (const char* line : {"NOTE:100", "NOTE:100:1"}) {
    const ContactFieldLimits one = AfterLine(line);
    EXPECT_EQ(one.commentLength, 100) << line;
    // The length of the second note is filled in even when there is just one, so its bit in the
    // mask and not its length tells whether it can be used.
    EXPECT_EQ(one.secondNoteLength, 100) << line;
    EXPECT_EQ(Cleared(one.unsupportedContactFields), Bits({6})) << line;
  }
  // Seven lengths in the order of a vCard address, followed by a count of 2, which gives the
  // second address the same lengths.
  const ContactFieldLimits adr = AfterLine("ADR;HOME:0;0;50;30;30;10;20:2");
  EXPECT_EQ(adr.poBoxLength, 0);
  EXPECT_EQ(adr.extendedAddressLength, 0);
  EXPECT_EQ(adr.streetLength, 50);
  EXPECT_EQ(adr.localityLength, 30);
  EXPECT_EQ(adr.regionLength, 30);
  EXPECT_EQ(adr.postalCodeLength, 10);
  EXPECT_EQ(adr.countryLength, 20);
  const std::int32_t second[7] = {0, 0, 50, 30, 30, 10, 20};
  EXPECT_TRUE(std::equal(std::begin(second), std::end(second), std::begin(adr.secondAddressLengths)));
  // All seven fields count as supported, even the two with length 0. The second address has its
  // bits in the second mask.
  EXPECT_EQ(Cleared(adr.unsupportedContactFields), Bits({20, 21, 5, 17, 18, 16, 19}));
  EXPECT_EQ(Cleared(adr.unsupportedContactFields2), Bits({6, 7, 1, 3, 4, 2, 5}));
  const ContactFieldLimits tel = AfterLine("TEL:20:5");
  EXPECT_EQ(tel.phoneLength, 20);
  EXPECT_EQ(tel.vCardsPerContact, 5);
  // A TEL line sets lengths and the number of vCards for a contact but clears no field, so the
  // mask stays full.
  EXPECT_EQ(Cleared(tel.unsupportedContactFields), 0u);
  const ContactFieldLimits name = AfterLine("NAME:30");
  EXPECT_EQ(name.firstNameLength, 0) << "the N rows need ':' or ';' right after the N";
  EXPECT_EQ(Cleared(name.unsupportedContactFields), 0u);
  const ContactFieldLimits n = AfterLine("N:40;30");
  EXPECT_EQ(n.lastNameLength, 40);
  EXPECT_EQ(n.firstNameLength, 30);
  EXPECT_EQ(Cleared(n.unsupportedContactFields), Bits({1, 2}));
}

TEST(VCardCapabilities, NumberTypesByVersion) {
  // The position is the number type and -1 means that it has no counterpart. From version 3.0 on,
  // type 0 gives 1 where it gave 0, and type 4, which gave 1, has none.
  const int below3[7] = {0, 4, 3, -1, 1, 2, -1};
  const int from3[7] = {1, 4, 3, -1, -1, 2, -1};
  for (int type = 0; type < 7; ++type) {
    EXPECT_EQ(vcardcaps::MapNumberType(2.5f, type), below3[type]) << type;
    EXPECT_EQ(vcardcaps::MapNumberType(3.0f, type), from3[type]) << type;
  }
  // Type 7 lies just behind the table and gives -1 as well.
  EXPECT_EQ(vcardcaps::MapNumberType(2.5f, 7), -1);
}

TEST_F(ObjectStoreTest, ContactMemoryFromTheCapabilityList) {
 {
  nuvtest::PhoneState state = StoreWith(0, "2.04");
  // The last line has no line end on purpose: the parser must also take an entry that ends with
  // the text.
  state.objectStore.capabilities[4] = "N:40;30\r\nTEL:24:4\r\nX-MARVO-CG:1\r\nBDAY:1";
  StoreLine<CPhoneObjectStore> line(log(), state, 2.04f);
  CObjectStoreView& view = line.store();
  const ContactFieldLimits* limits = view.GetLimitsRecord();
  EXPECT_EQ(limits->lastNameLength, 40);
  EXPECT_EQ(limits->phoneLength, 24);
  EXPECT_EQ(limits->vCardsPerContact, 4);
  // Bits 1 and 2 come from the N line and bit 9 from X-MARVO-CG. TEL adds none.
  EXPECT_EQ(Cleared(limits->unsupportedContactFields), Bits({1, 2, 9}));
  EXPECT_EQ(Cleared(limits->unsupportedContactFields2), Bits({0})) << "a last line without its line end";
  EXPECT_EQ(view.IsCGEditable(), 1);
  EXPECT_EQ(view.IsRTEditable(), 1);
  EXPECT_EQ(view.GetNumberTypeName(4), "Mobile");
  EXPECT_EQ(view.GetNumberTypeName(5), "");
 }
  // No capability list: the fallback set; no caller groups without X-MARVO-CG.
  {
    StoreLine<CPhoneObjectStore> none(log(), StoreWith(0, "2.03"), 2.03f);
    // Without a list the mask must be this fixed set and not the full mask, which would mark all
    // fields as unsupported.
    EXPECT_EQ(none.store().GetLimitsRecord()->unsupportedContactFields, vcardcaps::kFallbackUnsupported);
    EXPECT_EQ(none.store().IsRTEditable(), 0);
  }
  nuvtest::PhoneState noGroups = StoreWith(0, "2.04");
  // The list exists but has no X-MARVO-CG line, so caller groups are not editable.
  noGroups.objectStore.capabilities[4] = "N:40;30\r\n";
  StoreLine<CPhoneObjectStore> without(log(), noGroups, 2.04f);
  EXPECT_EQ(without.store().IsCGEditable(), 0);
}

TEST_F(ObjectStoreTest, CalendarOfTheFamilyByVersion) {
  // The two sides of the step to version 2: below it contacts are held by position and there is no
  // calendar, from it on there are objects with events and tasks.
  for (const auto& [version, enabled] : {std::pair{1.5f, 0}, std::pair{2.0f, 1}}) {
    StoreLine<CPhoneObjectStore> line(log(), StoreWith(0, version < 2 ? "1.5" : "2.0"), version);
    CObjectStoreView& view = line.store();
    EXPECT_EQ(view.IsVEventEnabled(), enabled);
    EXPECT_EQ(view.IsVTodoEnabled(), enabled);
    EXPECT_EQ(view.IsPSEventCompatible(), enabled);
    EXPECT_EQ(view.IsPSTaskCompatible(), enabled);
    EXPECT_EQ(view.IsUTCCompatible(), 0);
    EXPECT_EQ(*view.GetUnsupportedFieldsMask(), CFamilyCalendarFieldMaps::kFamilyMask);
    // The opposite of the calendar flags: 1 for version 1.5 and 0 for version 2.0.
    EXPECT_EQ(view.IsIndexedStore(), 1 - enabled);
  }
}

TEST_F(ObjectStoreTest, IndexedContactMemory) {
 {
  nuvtest::PhoneState state = StoreWith(0, "1.5");
  state.objectStore.vcardLast = 500;
  state.objectStore.vcardNumberLength = 40;
  state.objectStore.vcardTextLength = 30;
  state.objectStore.vcards = {{2, ObjectstoreVCard("Two")}, {7, ObjectstoreVCard("Seven")}};
  nuvtest::PhoneBook* me = state.FindPhoneBook("ME");
  // The phone book lists three positions, but vCards exist only at 2 and 7, so the read meets one
  // listed position that cannot be delivered.
  for (int position : {2, 5, 7}) me->entries[position] = {"", "vCard"};  // 5 lists, but holds no vCard
  StoreLine<CPhoneObjectStore> line(log(), state, 1.5f);
  CObjectStoreView& view = line.store();
  int first = 0, last = 0, text = 0, number = 0;
  EXPECT_EQ(view.GetVCardLimits(&first, &last, &text, &number), 1);
  EXPECT_EQ(std::tuple(first, last, number, text), std::tuple(1, 500, 40, 30));

  std::vector<std::pair<int, std::string>> read;
  // The device object selects the "ME" phone book first.
  EXPECT_EQ(view.Execute("+CPBS=\"ME\""), 1);
  // Positions 1 to 10 are read, and the callback returns 1 to continue. The gap at 5 must not end
  // the read before 7.
  EXPECT_EQ(view.ReadVCards([&](const std::string& vcard, int index) { read.emplace_back(index, vcard); return 1; }, 1, 10), 1);
  EXPECT_EQ(read, (std::vector<std::pair<int, std::string>>{{2, ObjectstoreVCard("Two")}, {7, ObjectstoreVCard("Seven")}}))
      << "the empty position is passed over, the others read";

  EXPECT_EQ(view.DeleteVCard(7), 1);
  // A deletion is a write of length 0 to the position.
  EXPECT_EQ(line.Sent("AT+KPBW=7,0\r"), 1u);
  EXPECT_EQ(view.WriteVCard(ObjectstoreVCard("Three"), 3), 1);
  const auto vcards = line.State([](nuvtest::ObjectStoreState& s) { return s.vcards; });
  // Position 7 is gone and 3 is new, while 2 is untouched. This map is the reference for the
  // failed writes below.
  EXPECT_EQ(vcards, (std::map<int, std::string>{{2, ObjectstoreVCard("Two")}, {3, ObjectstoreVCard("Three")}}));
  int used = 0, total = 0;
  EXPECT_EQ(view.GetVCardCount(&used, &total), 1);
  EXPECT_EQ(total, 500);

  // An OK without CONNECT wrote and deleted nothing.
  for (const std::string_view card : {std::string_view{}, std::string_view("BEGIN:VCARD\r\nEND:VCARD\r\n")}) {
    // A new family in each pass, since one instance catches a single command. The empty card
    // stands for a deletion, which goes through the same command.
    line.AddFamily(std::make_unique<FirstWriteWithoutConnect>("+KPBW", true));
    EXPECT_EQ(view.WriteVCard(card, 2), 0) << card.size();
  }
  // Position 2 still holds its old card, so neither the write nor the deletion took effect.
  EXPECT_EQ(line.State([](nuvtest::ObjectStoreState& s) { return s.vcards; }), vcards);

  // A refusal before CONNECT carries the phone's number.
  line.State([](nuvtest::ObjectStoreState& s) { s.answers["+KPBW"] = {20}; });
  EXPECT_EQ(view.WriteVCard(ObjectstoreVCard("Full"), 4), WithErrorNumber(20));

  (void)WithErrorNumber(0);
 }
  // A version-2 store has no positions.
  int first = 0, last = 0, text = 0, number = 0;
  StoreLine<CPhoneObjectStore> objects(log(), StoreWith(0, "2.0"), 2.0f);
  // The variables start at 0, so the four values of -1 show that the call sets them even when it
  // reports that there are no positions.
  EXPECT_EQ(objects.store().GetVCardLimits(&first, &last, &text, &number), 0);
  EXPECT_EQ(std::tuple(first, last, text, number), std::tuple(-1, -1, -1, -1));
}

}  // namespace
}  // namespace dravinsel
