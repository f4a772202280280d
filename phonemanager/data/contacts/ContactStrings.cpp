#include "phonemanager/data/contacts/ContactStrings.h"

#include <string_view>

#include "phonemanager/data/contacts/NumberTypeSuffixes.h"
#include "phonemanager/data/messages/MessageStrings.h"

namespace dravinsel {
namespace {

struct BuiltInString {
  std::uint32_t id;
  std::string_view text;
};

constexpr BuiltInString kBuiltIn[] = {
    {ids::kNoAttachedUser, "<No attached user>"},
    {ids::kSimplePhonebookHeader, "Last name;Number;Memory;Position;Type"},
    {ids::kCardFullName, "Full name: %s\r\n"},
    {ids::kCardFirstName, "First name: %s\r\n"},
    {ids::kCardLastName, "Last name: %s\r\n"},
    {ids::kCardEmail, "E-mail: %s\r\n"},
    {ids::kCardCompany, "Company: %s\r\n"},
    {ids::kCardAddress, "Address:\r\n%s\r\n"},
    {ids::kCardComments, "Comments:\r\n%s\r\n"},
    {ids::kFullPhonebookHeader,
     "Full name;Last name;First name;Company;Email;Email 2;Address;Comments;Comments 2;Main phone;modem;"
     "Main fax machine;Assistant phone;Switchboard phone;Phone at home;Fax machine at home"},
    {ids::kNumberTypeLabel + 0, "Main phone"},
    {ids::kNumberTypeLabel + 1, "Mobile phone"},
    {ids::kNumberTypeLabel + 2, "Main fax machine"},
    {ids::kNumberTypeLabel + 3, "Assistant phone"},
    {ids::kNumberTypeLabel + 4, "Office switchboard"},
    {ids::kNumberTypeLabel + 5, "Phone at home (private)"},
    {ids::kNumberTypeLabel + 6, "Fax machine at home (private)"},
    // The message record's texts (messages/MessageStrings.h).
    {ids::kMessageNoTitle, "<No title>"},
    {ids::kActionSending, "Sending an SMS"},
    {ids::kActionStoring, "Storing an SMS in the phone"},
    {ids::kActionStoringAndSending, "Storing and sending an SMS"},
    {ids::kActionDeletingOnSim, "Deleting the SMS on the SIM [%d]"},
    {ids::kActionDeletingOnPhone, "Deleting the SMS on the phone [%d]"},
    {ids::kReportNotRead, "Message not read from: %s"},
    {ids::kReportReceived, "Message from: %s"},
    {ids::kReportStored, "Message stored"},
    {ids::kReportSent, "Message sent to: %s"},
    {ids::kReportAt, " at %s\r\n"},
};

}  // namespace

std::string LoadContactString(std::uint32_t id) {
  for (const BuiltInString& s : kBuiltIn) {
    if (s.id == id) return std::string(s.text);
  }
  return {};
}

std::string NumberTypeLabel(int type) {
  if (type < 0 || type >= kNumberTypeCount) return {};
  return LoadContactString(ids::kNumberTypeLabel + static_cast<std::uint32_t>(type));
}

}  // namespace dravinsel
