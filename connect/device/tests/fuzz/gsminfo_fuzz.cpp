// libFuzzer entry: every reader of the GSM information and packet-data parts
// on any bytes a device could send. No crash, no read past the input, and
// what the readers give stays inside the fields the records hold.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "connect/device/GSMInfoAnswers.h"
#include "connect/device/GSMModelAnswers.h"
#include "connect/device/PacketDataFormats.h"

namespace {

// Calls abort() instead of assert(), so the conditions still hold in a build with NDEBUG.
// libFuzzer takes the abort as a crash and keeps the input that led to it.
void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

// Hands the same bytes to one reader after another, so a single input exercises them all. Where a
// result has a known range or size it goes through Check; results cast to void have none, and
// those calls can fail only by crashing or by a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nuvgprs::gsminfo;
  // The copy adds the terminating zero that the ParseHexByte loop below relies on. The view v
  // points into this string, zeros inside the input included, so text has to outlive every use of
  // v.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string_view v = text;

  // This holds only while kPinBlocked is the lowest and kPinUnknown the highest PIN state; a state
  // numbered outside them would abort here.
  Check(PinStateOf(v) >= kPinBlocked && PinStateOf(v) <= kPinUnknown);
  PasswordFacilities facilities;
  ReadPasswordFacilities(v, facilities);
  Check(facilities.sc.size() <= 2 && facilities.p2.size() <= 2 && facilities.ps.size() <= 2);
  Check(RadioOnOf(v) == 0 || RadioOnOf(v) == 1);
  // An empty optional passes, as the bytes need not be a charge at all. -1 is allowed here, while
  // IndicatorChargeOf below has to start at 0.
  if (const auto charge = BatteryChargeOf(v)) Check(*charge >= -1 && *charge <= 100);
  if (const auto bars = SignalBarsOf(v)) Check(*bars >= 0 && *bars <= 5);
  (void)IsRoamingValue(v);
  (void)DecimalOf(v);
  (void)SpeedListed(v, 9600);
  Check(MaxSpeedOf(v) <= kMaxUsefulSpeed);
  (void)FirstTextItem(v);
  Check(ChooseCharSet(TextItems(v), true) >= 0);
  (void)NeedsUnicodeText(v);

  // The comparisons are strict: a name of exactly kLongSize characters already fails.
  for (const OperatorRecord& r : OperatorsOf(v, 50)) {
    Check(r.longName.size() < OperatorRecord::kLongSize && r.shortName.size() < OperatorRecord::kShortSize &&
          r.numeric.size() < OperatorRecord::kNumericSize);
  }
  (void)OperatorOf(v);
  // The readers of single families.
  {
    using namespace nuvgprs::modelanswers;
    if (const auto charge = IndicatorChargeOf(v)) Check(*charge >= 0 && *charge <= 100);
    if (const auto signal = IndicatorSignalOf(v)) {
      Check(signal->level >= 0 && signal->level <= 5 && (signal->service == 0 || signal->service == 1));
    }
    for (PinAnswerForm form : {PinAnswerForm::kPlain, PinAnswerForm::kOkFirst, PinAnswerForm::kMenuReady}) {
      const int state = CollectedPinStateOf(v, form);
      Check(state >= kPinBlocked && state <= kPinUnknown);
    }
    Check(UimPinStateOf(v) >= kPinBlocked && UimPinStateOf(v) <= kPinUnknown);
    (void)IsStandardFirmwareRevision(v);
    if (const auto revision = RebrandedRevision(v, 64)) Check(revision->size() < 64);
    for (OperatorListForm form : {OperatorListForm::kGeneric, OperatorListForm::kEmptyFieldsDropped,
                                  OperatorListForm::kEveryColon, OperatorListForm::kEveryCopsLine,
                                  OperatorListForm::kFirstLineJoined, OperatorListForm::kEveryLineJoined}) {
      // The last argument is true for kEveryColon alone; the other forms run with false. The limit
      // of 20 has to hold for each form, however many entries the bytes seem to list.
      const auto records = OperatorsOfForm(v, form, 20, form == OperatorListForm::kEveryColon);
      Check(records.size() <= 20);
      for (const OperatorRecord& r : records) {
        Check(r.longName.size() < OperatorRecord::kLongSize && r.shortName.size() < OperatorRecord::kShortSize &&
              r.numeric.size() < OperatorRecord::kNumericSize);
      }
    }
    (void)VoiceMailOf(v);
    if (const auto line = SecondLineOf(v, 64)) Check(line->size() < 64);
  }
  if (const auto clock = ClockOf(v)) {
    // The day is not tied to the month, so day 31 in month 2 passes.
    Check(clock->time.month >= 1 && clock->time.month <= 12 && clock->time.day >= 1 && clock->time.day <= 31);
    Check(clock->zone >= -56 && clock->zone <= 56);
  }
  // Lines found under each prefix go to every line reader, not just to the one for that command,
  // so CallOf also sees what follows "+CLIR:".
  for (const std::string_view prefix : {"+CLCC:", "+CCFC:", "+CCWA:", "+CLCK:", "+CLIR:"}) {
    for (const std::string& line : AnswerLinesAfter(v, prefix)) {
      if (const auto call = CallOf(line)) Check(call->number.size() < CallRecord::kNumberSize);
      if (const auto forwarding = ForwardingOf(line, 0, 1)) Check(forwarding->number.size() < ForwardingRecord::kNumberSize);
      (void)FacilityStatusOf(line);
      (void)CallWaitingStatusOf(line, 1);
      (void)ClirOf(line);
    }
    (void)AnswerComplete(v, prefix, 0);
  }
  (void)CallerIdOf(v);
  (void)CallProgressOf(v, 0);
  const char* at = text.c_str();
  const char* end = at + text.size();
  // ParseHexByte moves the pointer itself. Each call must advance it, or this loop would never
  // end, and must not pass the terminating zero: with one character left, it may reach end but not
  // end + 1.
  while (at < end && *at != '\0') {
    const char* before = at;
    (void)ParseHexByte(at);
    Check(at > before && at <= end);
  }

  // The outside texts of the init string: what is accepted never carries a
  // quote, a separator or a line end into the command.
  if (const auto command = nuvgprs::packetdata::PdpContextApn(1, v)) {
    Check(command->find_first_of(";\r\n") == std::string::npos);
    // Four quotes are the pair around IP and the pair around the APN; a fifth would have come from
    // the input. The forms with an address field have a third pair, hence six.
    Check(std::count(command->begin(), command->end(), '"') == 4);
  }
  // The per-model forms: the same, EASTCOM's form having its own two
  // separators and no more.
  if (const auto command = nuvgprs::packetdata::PdpContextEmptyAddress(1, v)) {
    Check(command->find_first_of(";\r\n") == std::string::npos);
    Check(std::count(command->begin(), command->end(), '"') == 6);
  }
  if (const auto command = nuvgprs::packetdata::PdpContextWithAddress(1, v, {1, 2, 3, 4})) {
    Check(command->find_first_of(";\r\n") == std::string::npos);
    Check(std::count(command->begin(), command->end(), '"') == 6);
  }
  if (const auto command = nuvgprs::packetdata::ContextByApnAlone(v)) {
    Check(command->find_first_of("\r\n") == std::string::npos);
    Check(std::count(command->begin(), command->end(), ';') == 2);
    Check(std::count(command->begin(), command->end(), '"') == 2);
  }
  // Any value above 0 counts as attached, so 2 does as well as 1.
  Check(nuvgprs::packetdata::IsAttachedValue(v) == (DecimalOf(v) > 0));
  return 0;
}
