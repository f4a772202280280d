// libFuzzer target for the vCard / vCalendar reader, in the plain form and
// in the phone's dialect, and for the writers on what was read: every
// contact read is written again (the portable form, and the phone form in
// the reader's dialect) and every calendar record becomes an item written in both
// forms; what our writers make must read back as one contact or one
// calendar object, or the fuzzer aborts.
// Under AddressSanitizer any read outside the text is a crash; a reader
// that goes back over the text shows as a time-out of the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "phonemanager/data/versit/ContactVCardWriter.h"
#include "phonemanager/data/versit/PhoneVersitObject.h"
#include "phonemanager/data/versit/VersitObject.h"

namespace {

using namespace dravinsel;

constexpr NumberTypeMap kMap{0, 4, 3, -1, 1, 2, -1};

std::unique_ptr<CVersitObject> MakeReader(bool phone, std::string_view text) {
  if (phone) return std::make_unique<CPhoneVersitObject>(kMap, text);
  return std::make_unique<CVersitObject>(text);
}

// Our own text must give exactly one object of the kind that was written.
void ReadBack(bool phone, const std::string& written, int expected) {
  const std::unique_ptr<CVersitObject> again = MakeReader(phone, written);
  if (again->Parse() != expected) std::abort();
}

// A phone with a vCard contact memory and small limits, so that the phone
// form's cuts are reached.
class FuzzContactPhone : public IContactDevice {
 public:
  [[nodiscard]] bool IsVCardEnabled() const override { return true; }
  bool GetVCardCapabilities(VCardCapabilities& out) const override {
    out.firstNameMaxLen = 12;
    out.lastNameMaxLen = 16;
    out.emailAddressMaxLen = 24;
    out.companyMaxLen = 10;
    out.phoneMaxLen = 20;
    out.commentMaxLen = 30;
    out.vCardAllowedPerContactNb = 4;
    out.sameTypeContactAllowedNb = 2;
    return true;
  }
};

const CallerGroupEntry kFuzzGroups[] = {{"1", "Family"}, {"2", "Work"}};
const RingtoneEntry kFuzzRingtones[] = {{"7", "Bells", "Bells"}};

// The phone form reserves the phone's whole vCard buffer each time: it is
// written for the first contacts of an input only, in the reader's dialect.
constexpr int kPhoneFormsPerInput = 16;

void WriteContact(bool phone, CContact& contact, int* phoneForms) {
  ReadBack(phone, CContactVCardWriter::GetVCard(contact, NumberSelection::All), versitobject::kContact);
  (void)CContactVCardWriter::GetVCard(contact, NumberSelection::SelectedOnly);
  if (++*phoneForms > kPhoneFormsPerInput) return;
  static const FuzzContactPhone device;
  PhoneVCardContext context;
  context.device = &device;
  context.vObjectMarvo = phone;
  context.numberTypes = kMap;
  context.callerGroups = kFuzzGroups;
  context.ringtones = kFuzzRingtones;
  // The portable forms are written first: the phone form may resolve the
  // contact's caller group.
  const std::optional<std::string> written = CContactVCardWriter::WriteVCard(contact, context);
  if (!written) std::abort();  // a device with a vCard memory always gets a text
  ReadBack(phone, *written, versitobject::kContact);
}

void WriteCalendar(const VersitCalendarRecord& record) {
  const std::unique_ptr<CCalendarItem> item = CCalendarVCalendar::ItemFromRecord(record);
  if (!item) return;
  for (const bool marvo : {false, true}) {
    ReadBack(marvo, CCalendarVCalendar::ToVCalendar(*item, marvo), versitobject::kCalendar);
    ReadBack(marvo, CCalendarVCalendar::ToPhoneVCalendar(*item, marvo), versitobject::kCalendar);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool phone : {false, true}) {
    const std::unique_ptr<CVersitObject> reader = MakeReader(phone, text);
    // Each call reads at least one byte; more calls than bytes is a loop.
    std::size_t calls = 0;
    int phoneForms = 0;
    while (!reader->AtEnd()) {
      if (++calls > size + 1) std::abort();
      const int kind = reader->Parse();
      if (kind == versitobject::kContact) {
        const std::unique_ptr<CContact> contact = reader->TakeContact();
        if (contact) WriteContact(phone, *contact, &phoneForms);
      } else if (kind == versitobject::kCalendar) {
        WriteCalendar(reader->GetCalendarRecord());
      }
    }
  }
  (void)CCalendarVCalendar::ReadVCalendar(text, true);
  return 0;
}
