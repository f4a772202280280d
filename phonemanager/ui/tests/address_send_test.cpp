// The address book's messages and calls: who receives an SMS, EMS or MMS
// opened for the selection (the questions about numbers that are no mobile
// numbers answered as the user would), the numbers sent as text, what the
// document queues after the composer's OK, a failing EMS composer, and
// dialling.
#include <stdexcept>

#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/ui/tests/AddressCommandsFixture.h"

namespace dravinsel::uitest {
namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDNO;
using plat::ui::IDOK;
using plat::ui::IDYES;

// The list gets callbacks that write into this fixture's fields, so the tests can tell what it
// asked for without a real composer, multimedia program or phone. The callbacks hold `this` and
// must not be called once the fixture is gone.
class AddressSendTest : public AddressCommandsTest {
 protected:
  // A composer that keeps what it was opened with and answers OK (1) or
  // Cancel.
  AddressComposer RecordingComposer(int result) {
    // `result` is captured by value, so each service set keeps its own answer. What was asked is
    // recorded before the answer is chosen, so a cancelled composer can be examined too.
    return [this, result](const ComposerRequest& request) -> std::optional<ComposerResult> {
      ++opened;
      seenKind = request.kind;
      seenCaption = request.caption;
      seenText = request.text;
      // Emptied at each opening, so the field holds the recipients of the latest composer and not
      // a running total.
      seenRecipients.clear();
      for (const CContactNumber& r : request.recipients) seenRecipients.push_back(r.GetNumber());
      // Any value but 1 counts as Cancel; the tests pass 2.
      if (result != 1) return std::nullopt;
      ComposerResult out;
      const std::string hello = "Hello";
      out.message.SetTextAndEncoding(&hello);
      out.message.pendingAction = 1;  // send
      // Hands back the recipients it was opened with, so the number of queued messages follows
      // from the selection.
      out.recipients = seenRecipients;
      return out;
    };
  }
  // `result` affects the composer alone: the multimedia start reports success whatever it is.
  // Numbers for an MMS replace the earlier ones, while dialled numbers are appended in the order
  // of the calls.
  AddressListServices Services(int result) {
    AddressListServices services;
    services.compose = RecordingComposer(result);
    services.startMms = [this](const std::vector<std::string>& numbers) {
      mmsNumbers = numbers;
      return true;
    };
    services.synchronizeMessages = [this] { ++synchronised; };
    services.dial = [this](CContactNumber& entry) { dialled.push_back(entry.GetNumber()); };
    return services;
  }

  int opened = 0;
  // Stays -1 until a composer has been opened.
  int seenKind = -1;
  int synchronised = 0;
  std::string seenCaption;
  std::string seenText;
  std::vector<std::string> seenRecipients;
  std::vector<std::string> mmsNumbers;
  std::vector<std::string> dialled;
};

// `answers` and `questions` go together, one answer for each box in the order the boxes appear.
// Both are empty where no question may be asked.
struct RecipientCase {
  const char* what;
  int view;
  std::vector<const char*> selected;  // labels of the sample
  std::vector<int> answers;
  std::vector<std::string> questions;  // the start of each box's text
  std::vector<std::string> recipients;
  // Tells apart two outcomes that both have no recipients: after No for U1 and U2 the composer
  // opens empty, after Cancel for U1 it does not open at all.
  bool opens = true;  // whether the composer opens
};

// The same selection is answered in different ways to show what each answer does. With U1, D1 and
// M1, No drops +4930003 and keeps +4917001 and +4917005; with U1 and D1, Yes keeps both numbers.
TEST_F(AddressSendTest, TheRecipientsFollowTheMobileNumbersOfTheSelection) {
  const std::vector<RecipientCase> cases = {
      {"a contact's other number sends to its mobile number without asking", viewmode::kClassic, {"D2"}, {}, {},
       {"+4917001"}},
      {"a lone number that is no mobile number: Yes marks it as one", viewmode::kClassic, {"U1"}, {IDYES},
       {"You have selected [zed] which is not registered as a modem number."}, {"+4930003"}},
      {"... No sends to it as it is", viewmode::kClassic, {"U2"}, {IDNO},
       {"You have selected [Alpha] which is not registered"}, {"+4930001"}},
      {"... Cancel sends nothing", viewmode::kClassic, {"U1"}, {IDCANCEL}, {"You have selected [zed]"}, {}, false},
      {"several numbers: after No only the mobile ones", viewmode::kClassic, {"U1", "D1", "M1"}, {IDNO},
       {"At least one selected number does not correspond to a cell phone number."}, {"+4917001", "+4917005"}},
      {"several numbers: Yes makes them mobile numbers first", viewmode::kClassic, {"U1", "D1"}, {IDYES},
       {"At least one selected number does not correspond"}, {"+4930003", "+4917001"}},
      {"several numbers, none a mobile number: after No the composer opens for recipients still to give",
       viewmode::kClassic, {"U1", "U2"}, {IDNO}, {"At least one selected number does not correspond"}, {}},
      {"only mobile numbers: no question", viewmode::kNumbers, {"D1", "M1"}, {}, {}, {"+4917001", "+4917005"}},
      {"contact rows send to all their numbers", viewmode::kContacts, {"D1", "M1"}, {}, {},
       {"+4917001", "+3302", "+4917005", "+4917006"}},
      {"a number nobody owns without the mobile type is warned about", viewmode::kContacts, {"U3"}, {IDOK},
       {"No \"Mobile\" type number has been found for the contact or number mia."}, {"+3301"}},
  };
  for (const RecipientCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // Boxes of an earlier case would otherwise be counted among this one's.
    ui.ClearRecords();
    // This class has no SetUp of its own, so its fields live on from case to case. Without the
    // reset the count would go on rising, and a case whose composer stays closed would still show
    // the recipients of the last one.
    opened = 0;
    seenRecipients.clear();
    MakeList(c.view, Services(2));
    list->ClearStateOfSelected(plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
    for (const char* label : c.selected) {
      const int row = list->FindRow(book->ByLabel(label));
      ASSERT_GE(row, 0) << label;
      (void)list->SetItemState(row, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
    }
    // Queued beforehand, because the boxes come up inside the call below and it does not return
    // until they are answered.
    for (const int answer : c.answers) ui.AnswerNextMessageBox(answer);
    // The argument picks the kind of message: 1 reaches the EMS composer and 2 the multimedia
    // program, as the later tests show.
    list->DisplayEMSDialog(0);
    const std::vector<std::string> boxes = BoxTexts();
    // Fatal, because the loop below uses the index of a box to read `questions` and would run past
    // its end if there were more boxes than expected.
    ASSERT_EQ(boxes.size(), c.questions.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].rfind(c.questions[i], 0), 0u) << boxes[i];
    EXPECT_EQ(opened, c.opens ? 1 : 0);
    EXPECT_EQ(seenRecipients, c.recipients);
    // The caption is not reset between cases, so it says something about this case only if the
    // composer opened.
    if (opened != 0) {
      EXPECT_EQ(seenCaption, "New message");
    }
  }
}

// The user setting is written before the list is made, as the selected row is a user without a
// number. The list must beep once and not open an empty composer.
TEST_F(AddressSendTest, NothingToSendBeeps) {
  (void)profile.WriteProfileInt("Settings", "ManageUsers", 1);
  MakeList(viewmode::kClassic, Services(2));
  Select({book->b0});  // Berger Carl has no number
  list->DisplayEMSDialog(0);
  EXPECT_EQ(ui.Beeps().size(), 1u);
  EXPECT_EQ(opened, 0);
}

TEST_F(AddressSendTest, TheComposersOkQueuesOneMessagePerRecipientAndSynchronises) {
  MakeList(viewmode::kNumbers, Services(1));
  Select({book->d1, book->m1});
  // Counted relative to what the document already holds, so messages in the sample do not matter.
  const std::size_t before = document->messages().size();
  list->DisplayEMSDialog(0);
  EXPECT_EQ(document->messages().size(), before + 2);
  // One synchronisation for the two messages, not one for each.
  EXPECT_EQ(synchronised, 1);
  // Cancel queues nothing.
  list->SetServices(Services(2));
  // The same selection goes through again, this time with a composer that cancels. Both totals
  // must stay where the first call left them.
  list->DisplayEMSDialog(1);
  EXPECT_EQ(seenKind, composerkind::kEms);
  EXPECT_EQ(document->messages().size(), before + 2);
  EXPECT_EQ(synchronised, 1);
}

// Both commands are asked about with the same selection, so the EMS command being off cannot come
// from the selection: SMS has to stay on.
TEST_F(AddressSendTest, APhoneWithoutEmsOffersNoEms) {
  AddressListServices services = Services(2);
  services.composerServices.emsAbility = [] { return 2; };
  MakeList(viewmode::kNumbers, std::move(services));
  Select({book->d1});
  CommandStateUI ems(addresscmd::kSendEms);
  ASSERT_TRUE(list->UpdateCommand(ems));
  EXPECT_FALSE(ems.enabled);
  CommandStateUI sms(addresscmd::kSendSms);
  ASSERT_TRUE(list->UpdateCommand(sms));
  EXPECT_TRUE(sms.enabled);
}

// The services would answer OK to a composer, so `opened` staying 0 shows that the MMS path goes
// past it.
TEST_F(AddressSendTest, AnMmsGoesToTheMultimediaProgramWithTheNumbers) {
  MakeList(viewmode::kNumbers, Services(1));
  Select({book->d1, book->m1});
  list->DisplayEMSDialog(2);
  EXPECT_EQ(mmsNumbers, (std::vector<std::string>{"+4917001", "+4917005"}));
  EXPECT_EQ(opened, 0);
}

TEST_F(AddressSendTest, AFailingEmsComposerIsWrittenToTheTraceAndShown) {
  AddressListServices services = Services(1);
  std::vector<std::string> trace;
  // Throws for an EMS alone. The exception must be caught inside DisplayEMSDialog, as one that got
  // out would fail the test before the box and the trace are looked at.
  services.compose = [](const ComposerRequest& request) -> std::optional<ComposerResult> {
    if (request.kind == composerkind::kEms) throw std::runtime_error("no picture library");
    return std::nullopt;
  };
  services.trace = [&trace](const std::string& line) { trace.push_back(line); };
  MakeList(viewmode::kNumbers, std::move(services));
  Select({book->d1});
  ui.AnswerNextMessageBox(IDOK);
  list->DisplayEMSDialog(1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"An error has occurred in handling EMS.\nFor more information, "
                                                 "please contact your distributor."});
  EXPECT_NE(ui.MessageBoxes()[0].style & plat::ui::MB_ICONERROR, 0u);
  ASSERT_EQ(trace.size(), 1u);
  // Checks just the start of the line, which names where the error arose; what follows is left
  // open.
  EXPECT_EQ(trace[0].rfind("An error occurs during EMS process : CAddressList::DisplayEMSDialog", 0), 0u) << trace[0];
  EXPECT_EQ(synchronised, 0);
}

// Each number gives a name line and a number line, with an empty line between blocks. The contact
// row contributes both its numbers, the mobile one under "Dupont:M".
TEST_F(AddressSendTest, TheNumbersGoAsTheTextOfAMessageWithoutRecipients) {
  MakeList(viewmode::kContacts, Services(2));
  Select({book->d1, book->u3});  // Dupont's row and "mia"
  list->OnSendNumbersInMessage();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(seenRecipients.empty());
  // The rows in the list's order: "mia" before Dupont's numbers.
  const std::vector<CContactNumber*> rows = list->SelectedEntries();
  // Fatal, since rows[0] is read below.
  ASSERT_EQ(rows.size(), 2u);
  const std::string mia = "mia\r\n+3301\r\n";
  const std::string dupont = "Dupont:M\r\n+4917001\r\n\r\nDupont\r\n+3302\r\n";
  // The expected text is put together from the order the list really has, so the test checks that
  // the text follows the rows and does not depend on how they are sorted.
  EXPECT_EQ(seenText, rows[0] == book->u3 ? mia + "\r\n" + dupont : dupont + "\r\n" + mia);
}

// Only the contact with several numbers brings up the dialog; the other is dialled without a
// question. The dialog is answered once, and two numbers must have been dialled.
TEST_F(AddressSendTest, DiallingAContactWithSeveralNumbersAsksWhichOne) {
  MakeList(viewmode::kContacts, Services(2));
  Select({book->u1, book->d1});
  ASSERT_EQ(ui.RunModal([&] { list->OnCallNumber(); return 0; }, [&] {
    ui.SelectRow(1054, 1);  // Dupont's second number
    ui.Click(IDOK);
  }), 0);
  ASSERT_EQ(dialled.size(), 2u);
  EXPECT_EQ(dialled[0], "+4930003");
  // Either number of the contact will do, because the order of the rows in the dialog is not what
  // is tested here.
  EXPECT_TRUE(dialled[1] == "+3302" || dialled[1] == "+4917001") << dialled[1];
}

}  // namespace
}  // namespace dravinsel::uitest
