// libFuzzer target for the pure readers of a phone's answers: the AT answer
// splitter and final-result test, test-command lists, the device-information
// readers, the identification rule, the phone-book and the short-message
// answer readers. Under AddressSanitizer any read outside the answer is a
// crash; a reader that loops or grows its work out of proportion shows as a
// time-out of the run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "phonemanager/access/channel/ATResponse.h"
#include "phonemanager/access/identify/ModelRule.h"
#include "phonemanager/access/info/InfoAnswers.h"
#include "phonemanager/access/phonebook/PhoneBookAnswers.h"
#include "phonemanager/access/sms/SmsAnswers.h"

namespace {

using namespace dravinsel;

// Runs the line-level readers under two sets of result texts, because the same input can count as
// final under one set and not under the other.
void AtAnswer(std::string_view text) {
  const atresponse::ResultTexts phone{"\r\n", "OK", "ERROR", "ERROR:"};
  const atresponse::ResultTexts modem{};
  for (const atresponse::ResultTexts* texts : {&phone, &modem}) {
    (void)atresponse::CheckFinal(text, *texts);
    const atresponse::CollectedLines collected = atresponse::CollectLines(text, *texts);
    // The buffer is kept smaller than many inputs, so PackLines is also driven with more text than
    // fits. Its returned count is what UnpackLines is told to read; a count above 256 would make
    // that read leave the array.
    char buffer[256];
    const std::size_t used = atresponse::PackLines(collected.lines, buffer, sizeof buffer);
    (void)atresponse::UnpackLines(buffer, used);
  }
  (void)atresponse::CountMatches(text, "\r\n");
  (void)atresponse::StripValue(text);
  (void)atresponse::Unquote(text);
  (void)atresponse::ParseList(text);
}

void DeviceInformation(std::string_view text) {
  (void)info::PinStateFromValue(text);
  (void)info::SignalLevelFromValue(text);
  (void)info::BatteryChargeFromValue(text);
  (void)info::RoamingFromValue(text);
  (void)info::BatteryModeFromValue(text);
  (void)info::MaxListedSpeed(text);
  // The reader fills its result through a reference, so a fresh object is needed for each input.
  PasswordFacilities facilities;
  info::ReadPasswordFacilities(text, facilities);
  (void)info::FacilityStatusFromAnswer(text);
  (void)info::CharSetFromValue(text);
  (void)info::BestCharSet(info::CharSetNamesFromList(text), true);
  (void)info::OperatorsFromList(text, 16);
  (void)info::SeparateGroups(text);
  (void)info::OperatorFromValue(text);
  (void)info::ClockFromValue(text);
  // One input serves as two texts. Seven bytes give views of three and four bytes, one byte gives
  // an empty first text, and no bytes give two empty ones.
  const std::size_t half = text.size() / 2;
  (void)SelectModelClass(text.substr(0, half), text.substr(half));
}

void PhoneBook(std::string_view text) {
  (void)phonebook::StoragesFromValue(text);
  (void)phonebook::CurrentStorageFromValue(text);
  (void)phonebook::LimitsFromValue(text);
  for (const bool bare : {false, true}) {
    // DeliveredNumber gets a number and type that the entry reader has accepted, so it runs on
    // fields in the shape it meets in use.
    if (const auto fields = phonebook::EntryFromValue(text, bare)) (void)phonebook::DeliveredNumber(fields->number, fields->type);
  }
  for (const bool countQuotes : {true, false}) {
    phonebook::EntryLineRule rule;
    rule.countQuotes = countQuotes;
    // The copy is made inside the loop, so both quote rules start from the unchanged input.
    std::string buffer(text);
    (void)phonebook::IsEntryAnswerComplete(buffer, "+CPBR:", rule);
  }
}

void ShortMessages(std::string_view text) {
  for (const bool withIndex : {true, false}) {
    // User data is captured only from a header that parsed, once with each value of the flag.
    if (const auto header = sms::ParseEntryHeader(text, withIndex)) {
      (void)sms::CaptureUserData(*header, true);
      (void)sms::CaptureUserData(*header, false);
    }
  }
  (void)sms::ParseSendReference(text);
  (void)sms::ParseWriteIndex(text);
  (void)sms::ParseStoredIndication(text);
  (void)sms::StatusReportPdu(text);
  (void)sms::TextStatusReportStatus(text);
  (void)sms::ParseTextModeEntry(text);
  (void)sms::TextModeEntrySize(text);
  (void)sms::ParseTextModeTime(text);
  (void)sms::NeutraliseTextBody(text);
  (void)sms::NeutraliseUtf16Body(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The view covers the fuzzer's own bytes with no copy and no closing zero. A reader that looks
  // for a terminator therefore runs off the end, where AddressSanitizer sees it.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  AtAnswer(text);
  DeviceInformation(text);
  PhoneBook(text);
  ShortMessages(text);
  return 0;
}
