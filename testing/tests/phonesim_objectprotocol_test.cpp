// The object store of the simulated phone in the forms the maker's device
// library expects of its models: list lines with the hidden flag and the
// type tag, the synchronisation lock, blocks of parts both ways, the write
// that ends with OK, the second write command and the version asked as an
// action; and the phone manager's forms kept where the settings are off.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "testing/phonesim/PhoneScenario.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvtest {
namespace {

const char kLibraryModelScenario[] = R"scenario([phone]
echo = no
error-mode = 1
[object-store]
version = 2.04
flagged-list-lines = yes
parted-blocks = yes
sync-lock = yes
write-final-ok = yes
second-write-command = yes
version-as-action = yes
error-base = 10000000
deleted-first-change-codes = yes
upper-case-ids = yes
)scenario";

std::unique_ptr<PhoneSim> ObjectProtocolPhone(const std::string& scenario) {
  std::string why;
  std::optional<PhoneScenario> s = PhoneScenario::Parse(scenario, &why);
  if (!s) ADD_FAILURE() << why;
  PhoneScenario parsed = s.value_or(PhoneScenario{});
  return std::make_unique<PhoneSim>(std::move(parsed.state), std::move(parsed.settings));
}

std::string AskObjectStore(PhoneSim& phone, const std::string& bytes) {
  phone.Receive(bytes);
  return phone.ReadAvailable();
}

std::string LittleEndianBytes(std::uint64_t value, int width) {
  std::string out;
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// type code, nature, length, bytes
std::string PartBytes(int code, int nature, const std::string& bytes) {
  return LittleEndianBytes(static_cast<std::uint64_t>(code), 2) + LittleEndianBytes(static_cast<std::uint64_t>(nature), 2) +
         LittleEndianBytes(bytes.size(), 4) + bytes;
}

std::string PartedBytes(const std::string& parts) {
  const std::string rest = LittleEndianBytes(0x00010001u, 4) + parts;
  return LittleEndianBytes(rest.size(), 4) + rest;
}

TEST(PhoneSimObjectProtocolTest, ListsLocksAndReadsInTheLibrarysForms) {
  auto phone = ObjectProtocolPhone(kLibraryModelScenario);
  std::string first;
  std::string second;
  phone->WithState([&](PhoneState& s) {
    first = s.objectStore.Add(0, "abc", "A\xC3\xA9", "JPEG");
    second = s.objectStore.Add(0, "hidden!", "", "PNG");
    s.objectStore.Find(second)->hidden = true;
    s.objectStore.Find(first)->optional = "xy";
  });
  EXPECT_EQ(AskObjectStore(*phone, "AT+KPSV\r"), "\r\n+KPSV: 2.04\r\n\r\nOK\r\n");
  EXPECT_EQ(AskObjectStore(*phone, "AT+CSCS=\"UCS2\"\r"), "\r\nOK\r\n");
  EXPECT_EQ(AskObjectStore(*phone, "AT+KPSL=\"PICTURES\",1\r"),
            "\r\n+KPSL: \"" + first + "\",0,3,,\"JPEG\",,,\"004100E9\"\r\n\r\n+KPSL: \"" + second +
                "\",1,7,,\"PNG\",,,\"\"\r\n\r\nOK\r\n");

  // The lock: granted, refused while held (GPRS numbering), released by +KPSC.
  const std::string log = AskObjectStore(*phone, "AT+KPSA=\"PICTURES\"\r");
  EXPECT_EQ(log.substr(0, 22), "\r\n+KPSA: 33\r\n\r\nCONNECT");
  EXPECT_EQ(AskObjectStore(*phone, "AT+KPSA=\"PICTURES\"\r"), "\r\n+CME ERROR: 10065506\r\n");
  EXPECT_EQ(AskObjectStore(*phone, "AT+KPSC=\"PICTURES\",\"26121606300000000001\"\r"), "\r\nOK\r\n");
  const std::string again = AskObjectStore(*phone, "AT+KPSA=\"PICTURES\"\r");
  EXPECT_EQ(again, "\r\n+KPSA: 11\r\n\r\nCONNECT\r\n" + std::string(1, '\0') +
                       std::string("\x26\x12\x16\x06\x30\x00\x00\x00\x00\x01", 10) + "\r\nNO CARRIER\r\n");
  EXPECT_EQ(phone->WithState([](PhoneState& s) { return s.objectStore.lockCount; }), 2);

  // A read: label (UCS-2, low byte first), content, second content.
  const std::string parted =
      PartedBytes(PartBytes(0, 0, std::string("A\0\xE9\0", 4)) + PartBytes(104, 1, "abc") + PartBytes(104, 2, "xy"));
  EXPECT_EQ(AskObjectStore(*phone, "AT+KPSR=\"" + first + "\"\r"),
            "\r\n+KPSR: " + std::to_string(parted.size()) + "\r\n\r\nCONNECT\r\n" + parted + "\r\nNO CARRIER\r\n");
}

TEST(PhoneSimObjectProtocolTest, WritesTakeBlocksOfPartsAndTheSecondCommand) {
  auto phone = ObjectProtocolPhone(kLibraryModelScenario);
  const std::string body = PartedBytes(PartBytes(0, 0, std::string("N\0o\0", 4)) + PartBytes(1, 1, "RIFF....WAVE"));
  EXPECT_EQ(AskObjectStore(*phone, "AT+KPSW=\"WAV\"," + std::to_string(body.size()) + "\r"), "\r\nCONNECT\r\n");
  const std::string stored = AskObjectStore(*phone, body);
  std::string id;
  phone->WithState([&](PhoneState& s) {
    ASSERT_EQ(s.objectStore.objects.size(), 1u);
    const StoredObject& o = s.objectStore.objects[0];
    id = o.id;
    EXPECT_EQ(o.category, 1);
    EXPECT_EQ(o.name, "No");
    EXPECT_EQ(o.typeCode, 1);
    EXPECT_EQ(o.data, "RIFF....WAVE");
    EXPECT_EQ(s.objectStore.received.back(), body);
  });
  EXPECT_EQ(stored, "\r\nNO CARRIER\r\n\r\n+KPSW: \"" + id + "\"\r\n\r\nOK\r\n");
  // The same identifier again replaces the object.
  const std::string next = PartedBytes(PartBytes(1, 1, "WAVE2"));
  (void)AskObjectStore(*phone, "AT+KPSW=\"WAV\"," + std::to_string(next.size()) + ",\"" + id + "\"\r");
  EXPECT_EQ(AskObjectStore(*phone, next), "\r\nNO CARRIER\r\n\r\n+KPSW: \"" + id + "\"\r\n\r\nOK\r\n");

  // Blocks that are no blocks of parts: a length that is not the rest, a
  // part running past the end, no content part.
  for (const std::string& bad : {LittleEndianBytes(99, 4) + LittleEndianBytes(0x00010001u, 4) + PartBytes(1, 1, "x"),
                                 LittleEndianBytes(13, 4) + LittleEndianBytes(0x00010001u, 4) + LittleEndianBytes(1, 2) +
                                     LittleEndianBytes(1, 2) + LittleEndianBytes(5, 4) + "x",
                                 PartedBytes(PartBytes(0, 0, "L\0"))}) {
    (void)AskObjectStore(*phone, "AT+KPSW=\"WAV\"," + std::to_string(bad.size()) + "\r");
    EXPECT_EQ(AskObjectStore(*phone, bad), "\r\nNO CARRIER\r\n\r\n+CME ERROR: 10065509\r\n");
  }

  // The second write command: session, label, object, end.
  EXPECT_EQ(AskObjectStore(*phone, "AT+KDOBJ=2,1,3,0,4\r"), "\r\n+CME ERROR: 50\r\n");  // no session
  EXPECT_EQ(AskObjectStore(*phone, "AT+KDOBJ=1,1\r"), "\r\nOK\r\n");
  EXPECT_EQ(AskObjectStore(*phone, "AT+KDOBJ=2,1,3,0,4\r"), "\r\nCONNECT\r\n");
  EXPECT_EQ(AskObjectStore(*phone, "Caf\xE9"), "\r\nOK\r\n");
  EXPECT_EQ(AskObjectStore(*phone, "AT+KDOBJ=2,1,0,1,5\r"), "\r\nCONNECT\r\n");
  EXPECT_EQ(AskObjectStore(*phone, "\x01\x02\r\n\x03"), "\r\nOK\r\n");
  EXPECT_EQ(AskObjectStore(*phone, "AT+KDOBJ=1,0\r"), "\r\nOK\r\n");
  phone->WithState([](PhoneState& s) {
    const StoredObject& o = s.objectStore.objects.back();
    EXPECT_EQ(o.name, "Caf\xC3\xA9");
    EXPECT_EQ(o.data, "\x01\x02\r\n\x03");
  });
}

TEST(PhoneSimObjectProtocolTest, WithoutTheSettingsThePhoneManagersFormsStay) {
  auto phone = ObjectProtocolPhone("[phone]\necho = no\nerror-mode = 1\n[object-store]\nversion = 2.04\n");
  std::string id;
  phone->WithState([&](PhoneState& s) { id = s.objectStore.Add(0, "abc", "pic", "JPEG"); });
  EXPECT_EQ(AskObjectStore(*phone, "AT+KPSV\r"), "\r\nERROR\r\n");
  EXPECT_EQ(AskObjectStore(*phone, "AT+KDOBJ=1,1\r"), "\r\nERROR\r\n");
  EXPECT_EQ(AskObjectStore(*phone, "AT+KPSL=\"PICTURES\",1\r"),
            "\r\n+KPSL: \"" + id + "\",3,0,\"JPEG\",\"\",\"pic\",\"\",\"pic\"\r\n\r\nOK\r\n");
  EXPECT_EQ(AskObjectStore(*phone, "AT+KPSR=\"" + id + "\"\r"), "\r\n+KPSR: 3\r\n\r\nCONNECT\r\nabc\r\nNO CARRIER\r\n");
  // No lock: a second +KPSA is answered like the first.
  const std::string log = AskObjectStore(*phone, "AT+KPSA=\"PICTURES\"\r");
  EXPECT_EQ(AskObjectStore(*phone, "AT+KPSA=\"PICTURES\"\r"), log);
}

// The change log after an object added, one modified and one removed on
// the phone, in each numbering. The ids reach 0x1A, so the case of the
// listed identifier shows against the change record's bytes.
TEST(PhoneSimObjectProtocolTest, ChangeRecordsAreNumberedAndIdsCasedAsTheDialectSays) {
  struct ChangeDialectCase {
    const char* name;
    bool library;
    char added, removed, modified;
    const char* firstId;
  };
  for (const ChangeDialectCase& c : {ChangeDialectCase{"the phone manager's phones", false, 1, 2, 3, "0000000000000000001a"},
                                     ChangeDialectCase{"the device library's models", true, 2, 1, 3, "0000000000000000001A"}}) {
    SCOPED_TRACE(c.name);
    auto phone = ObjectProtocolPhone(c.library ? kLibraryModelScenario
                                               : "[phone]\necho = no\nerror-mode = 1\n[object-store]\nversion = 2.04\n");
    std::string kept, gone, fresh;
    phone->WithState([&](PhoneState& s) {
      s.objectStore.nextId = 0x1A;
      kept = s.objectStore.Add(0, "one", "kept", "JPEG");
      gone = s.objectStore.Add(0, "two", "gone", "JPEG");
      s.objectStore.anchors[0] = "26121606300000000001";
      s.objectStore.changes.clear();
      fresh = s.objectStore.Add(0, "three", "fresh", "JPEG");
      EXPECT_TRUE(s.objectStore.Modify(kept, "one again"));
      EXPECT_TRUE(s.objectStore.Remove(gone));
    });
    EXPECT_EQ(kept, c.firstId);
    const std::string idBytes[] = {std::string(9, '\0') + "\x1C", std::string(9, '\0') + "\x1A",
                                   std::string(9, '\0') + "\x1B"};
    const std::string block = std::string(1, '\0') + std::string("\x26\x12\x16\x06\x30\x00\x00\x00\x00\x01", 10) +
                              std::string(1, c.added) + idBytes[0] + std::string(1, c.modified) + idBytes[1] +
                              std::string(1, c.removed) + idBytes[2];
    EXPECT_EQ(AskObjectStore(*phone, "AT+KPSA=\"PICTURES\"\r"),
              "\r\n+KPSA: 44\r\n\r\nCONNECT\r\n" + block + "\r\nNO CARRIER\r\n");
  }
}

}  // namespace
}  // namespace nuvtest
