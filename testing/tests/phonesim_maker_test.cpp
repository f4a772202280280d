// The makers' commands of the simulated phone: each family answers only on a
// phone whose scenario switches it on, keeps what the host set and refuses
// values out of range; the R-UIM card's PIN texts, the module's restart
// report and the operator list written a line per operator.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhoneScenario.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvtest {
namespace {

// The phone of a scenario text, without echo, with numbered errors.
std::unique_ptr<PhoneSim> MakerPhone(const std::string& scenario) {
  std::string why;
  std::optional<PhoneScenario> s = PhoneScenario::Parse("[phone]\necho = no\nerror-mode = 1\n" + scenario, &why);
  if (!s) ADD_FAILURE() << why;
  PhoneScenario parsed = s.value_or(PhoneScenario{});
  return std::make_unique<PhoneSim>(std::move(parsed.state), std::move(parsed.settings));
}

std::string AskMaker(PhoneSim& phone, const std::string& line) {
  phone.Receive(line + "\r");
  return phone.ReadAvailable();
}

const char kAllMakerFamilies[] = R"scenario([quirks]
maker-version = "V3.1.2 (build 77)"
auth-types = 0, 1
hands-free-commands = yes
indication-commands = yes
voice-mail = 2, 1
application-state = 1
receive-gain-commands = yes
)scenario";

struct MakerCase {
  const char* command;
  const char* on;   // the answer with the families switched on
  const char* off;  // on a phone without them
};
const MakerCase kMakerCases[] = {
    {"AT%V", "\r\nV3.1.2 (build 77)\r\n\r\nOK\r\n", "\r\nERROR\r\n"},
    {"AT^SGAUTH=1", "\r\nOK\r\n", "\r\nERROR\r\n"},
    {"AT^SGAUTH=2", "\r\nERROR\r\n", "\r\nERROR\r\n"},
    {"AT^SGAUTH=x", "\r\n+CME ERROR: 50\r\n", "\r\nERROR\r\n"},
    {"AT^SNFS=4", "\r\nOK\r\n", "\r\nERROR\r\n"},
    {"AT^SNFS=9", "\r\n+CME ERROR: 50\r\n", "\r\nERROR\r\n"},
    {"AT^SNFO=1,4000,8000,12000,16000,20000,2,8192", "\r\nOK\r\n", "\r\nERROR\r\n"},
    {"AT^SNFO=1,a", "\r\n+CME ERROR: 50\r\n", "\r\nERROR\r\n"},
    {"AT_ONRI=1", "\r\nOK\r\n", "\r\nERROR\r\n"},
    {"AT_ONRI=2", "\r\n+CME ERROR: 50\r\n", "\r\nERROR\r\n"},
    {"AT_OCVMI=1", "\r\nOK\r\n", "\r\nERROR\r\n"},
    {"AT_OCVMI?", "\r\n_OCVMI: 1,2,1\r\n\r\nOK\r\n", "\r\nERROR\r\n"},
    {"AT+WAIP?", "\r\n+WAIP: 1\r\n\r\nOK\r\n", "\r\nERROR\r\n"},
    {"AT+VGR=3", "\r\nOK\r\n", "\r\nERROR\r\n"},
    {"AT+VGR=300", "\r\n+CME ERROR: 50\r\n", "\r\nERROR\r\n"},
    {"AT+SPEAKER=1", "\r\nOK\r\n", "\r\nERROR\r\n"},
};

TEST(PhoneSimMakerTest, EachFamilyAnswersOnlyWhereItsQuirkIsSet) {
  VirtualTimeScope time;
  std::unique_ptr<PhoneSim> onPhone = MakerPhone(kAllMakerFamilies);
  std::unique_ptr<PhoneSim> offPhone = MakerPhone("");
  PhoneSim& on = *onPhone;
  PhoneSim& off = *offPhone;
  for (const MakerCase& c : kMakerCases) {
    EXPECT_EQ(AskMaker(on, c.command), c.on) << c.command;
    EXPECT_EQ(AskMaker(off, c.command), c.off) << c.command;
  }
  const MakerState kept = on.WithState([](PhoneState& s) { return s.maker; });
  EXPECT_EQ(kept.authType, 1);
  EXPECT_EQ(kept.handsFreeMode, 4);
  EXPECT_EQ(kept.handsFreeProfile, "1,4000,8000,12000,16000,20000,2,8192");
  EXPECT_EQ(kept.ringIndicator, 1);
  EXPECT_EQ(kept.voiceMailIndication, 1);
  EXPECT_EQ(kept.receiveGain, 3);
  EXPECT_EQ(kept.speaker, 1);
  // A bad value of a key is refused with the scenario.
  std::string why;
  EXPECT_FALSE(PhoneScenario::Parse("[quirks]\nauth-types = 0, x\n", &why));
  EXPECT_FALSE(PhoneScenario::Parse("[quirks]\nvoice-mail = 1\n", &why));
}

TEST(PhoneSimMakerTest, TheUimCardAndTheModulesRestart) {
  VirtualTimeScope time;
  std::unique_ptr<PhoneSim> owned = MakerPhone("[sim]\nstate = pin\npin = 2468\n[quirks]\nuim-card = yes\nrestart-report-ms = 500\n");
  PhoneSim& phone = *owned;
  EXPECT_EQ(AskMaker(phone, "AT+CPIN?"), "\r\n+CPIN: UIM PIN\r\n\r\nOK\r\n");
  EXPECT_EQ(AskMaker(phone, "AT+CPIN=2468"), "\r\nOK\r\n");  // the code unquoted
  EXPECT_EQ(phone.ReadAvailable(), "");
  plat::Sleep(600);
  EXPECT_EQ(phone.ReadAvailable(), "\r\n+WIND: 8\r\n");
  EXPECT_EQ(AskMaker(phone, "AT+CPIN?"), "\r\n+CPIN: READY\r\n\r\nOK\r\n");
  EXPECT_EQ(AskMaker(phone, "AT+CFUN=1"), "\r\nOK\r\n");
  plat::Sleep(600);
  EXPECT_EQ(phone.ReadAvailable(), "\r\n+WIND: 8\r\n");
}

TEST(PhoneSimMakerTest, TheOperatorListALinePerOperator) {
  VirtualTimeScope time;
  std::unique_ptr<PhoneSim> owned = MakerPhone("[quirks]\noperator-line-per-group = yes\n");
  PhoneSim& phone = *owned;
  EXPECT_EQ(AskMaker(phone, "AT+COPS=?"),
            "\r\n+COPS: (2,\"Velnet Mobile\",\"Velnet\",\"26201\"),,(0-4),(0-2)\r\n"
            "+COPS: (1,\"Orvant\",\"Orvant\",\"26202\"),,(0-4),(0-2)\r\n\r\nOK\r\n");
}

}  // namespace
}  // namespace nuvtest
