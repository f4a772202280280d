// The main window's commands in the running program: each command's
// enabled, checked and removed state after the frame's own update pass, on
// each tab of the demonstration phone, in the messages-only edition and on
// a phone with a vCard memory that takes no EMS; the toolbar's buttons per
// view; and what the backup, restore, user and view commands do.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <ctime>
#include <fstream>
#include <iterator>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/CallJournalRecord.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/core/Errors.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel::frametest {
namespace {

namespace fs = std::filesystem;

enum class FrameSetting { Demonstration, MessagesOnly, VCardPhone };

const char* SettingName(FrameSetting setting) {
  switch (setting) {
    case FrameSetting::Demonstration: return "demonstration";
    case FrameSetting::MessagesOnly: return "messages only";
    case FrameSetting::VCardPhone: return "vCard phone without EMS";
  }
  return "?";
}

// What the update pass leaves of one command.
enum Shown : int { kRemoved, kGrey, kOn, kOnChecked, kGreyChecked };

struct FrameCommandRow {
  unsigned id;
  FrameSetting setting;
  // The state on the address book, the received and the sent messages.
  Shown onTabs[3];
};

std::string FrameFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FrameCommandsTest : public AppFixture {
 protected:
  CGSMSyncDoc& StartIn(FrameSetting setting) {
    PrepareDemonstration();
    std::vector<std::string> arguments;
    if (setting == FrameSetting::MessagesOnly) arguments = {"/SMSEMSOnly", "1"};
    auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Profile_0");
    const bool vCard = setting == FrameSetting::VCardPhone;
    (void)profile.SetDword("VCardEnabled", vCard ? 1 : 0);
    (void)profile.SetDword("EMS_ABILITY", vCard ? 1 : 0);
    CGSMSync& app = Start(arguments);
    EXPECT_TRUE(started_);
    Pump();
    return *app.GetDocument();
  }
  void ShowTab(unsigned command) {
    Frame().SendCommand(command);
    Pump();
  }
  static Shown ShownOf(const FrameCommandState& state) {
    if (!state.present) return kRemoved;
    if (state.checked) return state.enabled ? kOnChecked : kGreyChecked;
    return state.enabled ? kOn : kGrey;
  }
  fs::path BackupPath() const { return DataFolder() / "Backup_0.dvz"; }

  // The backup command run in a child process under `limit` (the child's
  // restrictions end with it); the texts of the message boxes it showed.
  std::vector<std::string> BackupInChild(const std::function<void()>& limit) {
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipeEnds[0]);
      limit();
      ui.ClearRecords();
      ui.AnswerNextMessageBox(plat::ui::IDOK);  // overwrite the backup
      ui.AnswerNextMessageBox(plat::ui::IDOK);  // the outcome
      Frame().SendCommand(32852);
      std::string out;
      for (const auto& box : ui.MessageBoxes()) out += box.text + '\x1e';
      (void)!write(pipeEnds[1], out.data(), out.size());
      _exit(0);
    }
    close(pipeEnds[1]);
    std::string got;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> texts;
    for (std::size_t start = 0, end; (end = got.find('\x1e', start)) != std::string::npos; start = end + 1) {
      texts.push_back(got.substr(start, end - start));
    }
    return texts;
  }
};

// Root writes anywhere: the child gives up overriding the folders'
// permission bits.
void DropFolderOverride() {
  if (geteuid() != 0) return;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) _exit(98);
  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
    data[cap / 32].permitted &= ~(1u << (cap % 32));
  }
  if (syscall(SYS_capset, &header, data) != 0) _exit(97);
}

TEST_F(FrameCommandsTest, EachCommandsStateOnEachTabAndEdition) {
  using S = FrameSetting;
  // Tabs: address book, received messages, sent messages.
  static const FrameCommandRow kRows[] = {
      // New number, new contact: not in the messages-only edition.
      {32785, S::Demonstration, {kOn, kOn, kOn}},
      {32785, S::MessagesOnly, {kRemoved, kRemoved, kRemoved}},
      {32792, S::Demonstration, {kOn, kOn, kOn}},
      {32792, S::MessagesOnly, {kRemoved, kRemoved, kRemoved}},
      // New SMS always; EMS not to a phone of EMS ability 1.
      {32822, S::VCardPhone, {kOn, kOn, kOn}},
      {32897, S::Demonstration, {kOn, kOn, kOn}},
      {32897, S::VCardPhone, {kGrey, kGrey, kGrey}},
      // The multimedia program is never offered from the frame.
      {32900, S::Demonstration, {kRemoved, kRemoved, kRemoved}},
      {32901, S::Demonstration, {kRemoved, kRemoved, kRemoved}},
      // New event: the demonstration phone has no calendar.
      {32912, S::Demonstration, {kGrey, kGrey, kGrey}},
      {32912, S::MessagesOnly, {kRemoved, kRemoved, kRemoved}},
      {32913, S::MessagesOnly, {kRemoved, kRemoved, kRemoved}},
      // Backup always; restore only with a backup file.
      {32852, S::Demonstration, {kOn, kOn, kOn}},
      {32851, S::Demonstration, {kGrey, kGrey, kGrey}},
      {32783, S::MessagesOnly, {kOn, kOn, kOn}},
      // Reading now needs a poll thread, which no virtual phone has.
      {32839, S::Demonstration, {kGrey, kGrey, kGrey}},
      // Undo: nothing to take back yet.
      {57643, S::Demonstration, {kGrey, kGrey, kGrey}},
      // User grouping: the address book of a phone without vCard memory.
      {32811, S::Demonstration, {kOn, kGrey, kGrey}},
      // A vCard phone groups its numbers by contact: on, and not the user's to switch.
      {32811, S::VCardPhone, {kGreyChecked, kGreyChecked, kGreyChecked}},
      // Calls: never on a virtual profile.
      {32849, S::Demonstration, {kGrey, kGrey, kGrey}},
      {32899, S::Demonstration, {kGrey, kGrey, kGrey}},
      {32815, S::Demonstration, {kOn, kOn, kOn}},
      {32896, S::Demonstration, {kOn, kOn, kOn}},
      {32874, S::Demonstration, {kOn, kOn, kOn}},
      {32832, S::MessagesOnly, {kOn, kOn, kOn}},
      // The views: checked on their own tab; calendar tabs absent.
      {32772, S::Demonstration, {kOnChecked, kOn, kOn}},
      {32773, S::Demonstration, {kOn, kOnChecked, kOn}},
      {32775, S::MessagesOnly, {kOn, kOn, kOnChecked}},
      {32910, S::Demonstration, {kGrey, kGrey, kGrey}},
      {32889, S::Demonstration, {kGrey, kGrey, kGrey}},
      // Contact view: the vCard phone shows contacts.
      {17026, S::Demonstration, {kOn, kOn, kOn}},
      {17027, S::VCardPhone, {kOnChecked, kOnChecked, kOnChecked}},
      {17028, S::VCardPhone, {kOn, kOn, kOn}},
      // The code items; the bare bases stand for a phone without codes.
      {40000, S::Demonstration, {kGrey, kGrey, kGrey}},
      {45000, S::Demonstration, {kGrey, kGrey, kGrey}},
      {40002, S::Demonstration, {kOn, kOn, kOn}},
      {45006, S::Demonstration, {kOn, kOn, kOn}},
      // Print: the address book and the message lists hold items.
      {57607, S::Demonstration, {kOn, kOn, kOn}},
      // Saving a message's numbers writes into the address book, which the
      // messages-only edition keeps read-only.
      {32826, S::Demonstration, {kGrey, kGrey, kGrey}},
      {32826, S::MessagesOnly, {kRemoved, kRemoved, kRemoved}},
  };
  static const unsigned kTabs[] = {tabcmd::kAddressBook, tabcmd::kReceived, tabcmd::kSent};
  for (const S setting : {S::Demonstration, S::MessagesOnly, S::VCardPhone}) {
    (void)StartIn(setting);
    for (int tab = 0; tab < 3; ++tab) {
      ShowTab(kTabs[tab]);
      for (const FrameCommandRow& row : kRows) {
        if (row.setting != setting) continue;
        EXPECT_EQ(ShownOf(Frame().CommandState(row.id)), row.onTabs[tab])
            << row.id << " in " << SettingName(setting) << " on tab " << tab;
      }
    }
    Stop();
  }
}

// A menu's items as texts, "-" for a separator.
std::vector<std::string> FrameMenuTexts(const plat::ui::Menu& menu) {
  std::vector<std::string> texts;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const unsigned state = menu.GetMenuState(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
    texts.push_back((state & plat::ui::MF_SEPARATOR) != 0 ? "-"
                                                           : menu.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION));
  }
  return texts;
}

TEST_F(FrameCommandsTest, TheMenuBarLosesTheItemsTheEditionDoesNotOffer) {
  (void)StartIn(FrameSetting::MessagesOnly);
  plat::ui::Menu& bar = Frame().GetMenuBar();
  plat::ui::Menu* file = bar.GetSubMenu(0);
  ASSERT_NE(file, nullptr);
  // No backup, import or synchronisation, and one separator between groups.
  EXPECT_EQ(FrameMenuTexts(*file),
            (std::vector<std::string>{"Ne&w", "-", "Change p&rofile...\tCtrl+O", "-", "&Export...\tCtrl+E", "-",
                                      "&Messages and modem status", "-", "&Print...\tCtrl+P", "-", "E&xit"}));
  plat::ui::Menu* items = file->GetSubMenu(0);
  ASSERT_NE(items, nullptr) << "File > New";
  Frame().UpdateMenuItems(*items, true);
  std::vector<unsigned> left;
  for (int i = 0; i < items->GetMenuItemCount(); ++i) left.push_back(items->GetMenuItemID(i));
  EXPECT_EQ(left, (std::vector<unsigned>{32822, 32897})) << "only the messages";
}

TEST_F(FrameCommandsTest, TheHelpItemIsOfferedOnlyWithTheHelpFile) {
  const fs::path helpFile = CMainFrame::HelpFilePath();
  ASSERT_FALSE(helpFile.empty());
  // The file lies beside the program; this test alone puts one there.
  struct RemoveHelpFile {
    fs::path path;
    ~RemoveHelpFile() {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  } remove{helpFile};
  fs::remove(helpFile);
  const auto helpMenu = [this] {
    plat::ui::Menu& bar = Frame().GetMenuBar();
    return FrameMenuTexts(*bar.GetSubMenu(bar.GetMenuItemCount() - 1));
  };
  (void)StartIn(FrameSetting::Demonstration);
  EXPECT_EQ(helpMenu(), std::vector<std::string>{"&About NUV Phone Manager..."}) << "the item and its separator go";
  Stop();
  std::ofstream(helpFile) << "help";
  (void)StartIn(FrameSetting::Demonstration);
  EXPECT_EQ(helpMenu(), (std::vector<std::string>{"Help...\tF1", "-", "&About NUV Phone Manager..."}));
}

// Without a profile (the emergency view, which opens none): the document
// is empty and no phone is there; the commands that need one do nothing.
TEST_F(FrameCommandsTest, WithoutAProfileTheCommandsFindNoPhone) {
  PrepareDemonstration();
  ui.AnswerNextMessageBox(plat::ui::IDOK);  // no line to dial the emergency number on
  CGSMSync& app = Start({"/View", "10"});
  ASSERT_NE(app.GetMainFrame(), nullptr);
  ASSERT_EQ(app.GetSyncManager()->GetDevice(), nullptr);
  struct NoProfileRow {
    unsigned id;
    Shown shown;
  };
  static const NoProfileRow kRows[] = {
      {32851, kGrey},       // no backup to restore
      {32839, kGrey},       // no poll thread
      {57643, kGrey},       // nothing to undo
      {32772, kOnChecked},  // the address book is shown
      {32910, kOn},         // every tab stays until a phone says what it keeps
      {17026, kOn},
      {40000, kGrey},
      {32852, kOn},
      {32815, kOn},
  };
  for (const NoProfileRow& row : kRows) EXPECT_EQ(ShownOf(Frame().CommandState(row.id)), row.shown) << row.id;
  // A call, the operator and a synchronisation find no phone and ask nothing.
  ui.ClearRecords();
  for (const unsigned id : {32849u, 32896u, 32783u, 32839u}) Frame().SendCommand(id);
  EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(FrameCommandsTest, TheToolbarShowsTheButtonsOfEachView) {
  struct ToolbarCase {
    FrameSetting setting;
    unsigned view;
    std::vector<unsigned> shown;
  };
  const ToolbarCase cases[] = {
      {FrameSetting::Demonstration, tabcmd::kAddressBook, {32833, 32783, 32839, 32782, 32899}},
      {FrameSetting::Demonstration, tabcmd::kReceived, {32833, 32783, 32839, 32816, 32899}},
      {FrameSetting::MessagesOnly, tabcmd::kSent, {32833, 32839, 32816, 32899}},
      // The edition synchronises nothing: no button for it on any view.
      {FrameSetting::MessagesOnly, tabcmd::kAddressBook, {32833, 32839, 32782, 32899}},
      {FrameSetting::VCardPhone, tabcmd::kAddressBook, {32833, 32783, 32839, 32780, 32899}},
  };
  const unsigned all[] = {32833, 32783, 32839, 32782, 32780, 32816, 32894, 32919, 32920, 32899};
  for (const ToolbarCase& c : cases) {
    (void)StartIn(c.setting);
    ShowTab(c.view);
    std::vector<unsigned> shown;
    for (const unsigned id : all) {
      if (Frame().IsToolbarButtonShown(id)) shown.push_back(id);
    }
    EXPECT_EQ(shown, c.shown) << SettingName(c.setting) << " view " << c.view;
    Stop();
  }
}

TEST_F(FrameCommandsTest, TheContactViewModeFollowsThePhonesContactMemory) {
  CGSMSyncDoc& doc = StartIn(FrameSetting::VCardPhone);
  ShowTab(tabcmd::kAddressBook);
  Frame().SendCommand(17026);
  EXPECT_EQ(doc.GetVCardView(), 0);
  EXPECT_TRUE(Frame().IsToolbarButtonShown(32782));
  EXPECT_FALSE(Frame().IsToolbarButtonShown(32780));
  Frame().SendCommand(17028);
  EXPECT_EQ(doc.GetVCardView(), 2);
  EXPECT_EQ(ShownOf(Frame().CommandState(17028)), kOnChecked);
  EXPECT_TRUE(doc.IsManageUsers()) << "a vCard phone's numbers are grouped by contact";
  EXPECT_TRUE(Frame().IsToolbarButtonShown(32780)) << "with the grouping the mixed view shows the users";
  Stop();

  CGSMSyncDoc& plain = StartIn(FrameSetting::Demonstration);
  ShowTab(tabcmd::kAddressBook);
  Frame().SendCommand(17027);
  EXPECT_EQ(plain.GetVCardView(), -1) << "a phone without vCard memory has no contact view";
  EXPECT_TRUE(Frame().IsToolbarButtonShown(32782));
}

TEST_F(FrameCommandsTest, UserManagementAndTheNewContactQuestionSwitchTheGrouping) {
  CGSMSyncDoc& doc = StartIn(FrameSetting::Demonstration);
  ShowTab(tabcmd::kReceived);
  ASSERT_FALSE(doc.IsManageUsers());
  Frame().SendCommand(32811);
  EXPECT_FALSE(doc.IsManageUsers()) << "only on the address book";
  ShowTab(tabcmd::kAddressBook);
  Frame().SendCommand(32811);
  EXPECT_TRUE(doc.IsManageUsers());
  EXPECT_EQ(ShownOf(Frame().CommandState(32811)), kOnChecked);
  Frame().SendCommand(32811);
  ASSERT_FALSE(doc.IsManageUsers());

  // New contact without grouping: the question, and No changes nothing.
  ShowTab(tabcmd::kSent);
  ui.AnswerNextMessageBox(plat::ui::IDNO);
  Frame().SendCommand(32792);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text,
            "User management is not enabled. Do you want to enable it and create the new user? ");
  EXPECT_EQ(ui.MessageBoxes()[0].style & 0xFFu, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION);
  EXPECT_FALSE(doc.IsManageUsers());
  EXPECT_EQ(doc.GetCurrentTab(), tabkind::kSent);

  // Yes: the grouping goes on, the address book comes to the front and the
  // new user's editor opens, without asking a second time.
  ui.ClearRecords();
  ui.AnswerNextMessageBox(plat::ui::IDYES);
  std::uint32_t editor = 0;
  (void)ui.RunModal([&] { Frame().SendCommand(32792); return 0; }, [&] {
    editor = ui.Active().templateId();
    ui.Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(editor, 164u);
  EXPECT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_TRUE(doc.IsManageUsers());
  EXPECT_EQ(doc.GetCurrentTab(), tabkind::kAddressBook);
}

TEST_F(FrameCommandsTest, ABackupIsWrittenAndOfferedForRestoreWithItsDate) {
  CGSMSyncDoc& doc = StartIn(FrameSetting::Demonstration);
  ASSERT_FALSE(fs::exists(BackupPath()));
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  Frame().SendCommand(32852);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u) << "no question without a backup";
  EXPECT_EQ(ui.MessageBoxes()[0].text, "Save successfully ended");
  EXPECT_EQ(ui.MessageBoxes()[0].style & 0xF0u, plat::ui::MB_ICONINFORMATION);
  ASSERT_TRUE(fs::exists(BackupPath()));
  const std::string written = FrameFileText(BackupPath());
  EXPECT_NE(written.find("Anna=20Berger"), std::string::npos);
  EXPECT_NE(written.find("Running=20late"), std::string::npos) << "messages are in the backup";

  CSyncManager& manager = *app_->GetSyncManager();
  const std::string date = manager.GetBackupDateText(-1, false);
  ASSERT_FALSE(date.empty());
  const FrameCommandState restore = Frame().CommandState(32851);
  EXPECT_TRUE(restore.enabled);
  EXPECT_EQ(restore.text, "Res&tore backup of " + date);

  // A second backup asks first, with the date and time; Cancel keeps the
  // first one as it is.
  ui.ClearRecords();
  ui.AnswerNextMessageBox(plat::ui::IDCANCEL);
  Frame().SendCommand(32852);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "Overwrite the backup of " + manager.GetBackupDateText(-1, true));
  EXPECT_EQ(ui.MessageBoxes()[0].style & 0xFFu, plat::ui::MB_OKCANCEL | plat::ui::MB_ICONQUESTION);
  EXPECT_EQ(FrameFileText(BackupPath()), written);

  // Restore, replacing: a contact added since the backup goes.
  auto contact = std::make_unique<CContact>("Later", "Lena", "");
  (void)contact->AddNumber("Lena", "+4930777", storage::kComputer, -1, numtype::kMain);
  doc.AddUser(std::move(contact));
  ASSERT_NE(doc.FindNumber("+4930777"), nullptr);
  ui.ClearRecords();
  ui.AnswerNextMessageBox(plat::ui::IDNO);
  ui.AnswerNextMessageBox(plat::ui::IDOK);  // the messages come back into the computer
  Frame().SendCommand(32851);
  ASSERT_EQ(ui.MessageBoxes().size(), 2u) << "add or replace, then the notice";
  EXPECT_EQ(doc.FindNumber("+4930777"), nullptr);
  EXPECT_NE(doc.FindNumber("+4917012341001"), nullptr);
}

TEST_F(FrameCommandsTest, AFailedBackupTellsTheSystemsReasonAndKeepsTheOldOne) {
  (void)StartIn(FrameSetting::Demonstration);
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  Frame().SendCommand(32852);
  ASSERT_TRUE(fs::exists(BackupPath()));
  const std::string before = FrameFileText(BackupPath());
  struct FailedBackupCase {
    const char* what;
    std::function<void()> limit;
    plat::ErrorCode error;
  };
  const fs::path folder = DataFolder();
  const FailedBackupCase cases[] = {
      {"disk full",
       [] {
         signal(SIGXFSZ, SIG_IGN);
         const struct rlimit limit = {16, 16};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       plat::err::DiskFull},
      {"read-only folder",
       [folder] {
         chmod(folder.c_str(), 0555);
         DropFolderOverride();
       },
       plat::err::AccessDenied},
  };
  for (const FailedBackupCase& c : cases) {
    const std::vector<std::string> texts = BackupInChild(c.limit);
    chmod(folder.c_str(), 0755);
    ASSERT_EQ(texts.size(), 2u) << c.what;
    EXPECT_EQ(texts[1], "An error occurred during the save!\n" + plat::ErrorText(c.error)) << c.what;
    EXPECT_EQ(FrameFileText(BackupPath()), before) << c.what << ": the old backup stays";
  }
}

TEST_F(FrameCommandsTest, TheMessagesOnlyEditionNeitherOverwritesABackupNorSynchronises) {
  (void)StartIn(FrameSetting::MessagesOnly);
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  Frame().SendCommand(32852);
  ASSERT_TRUE(fs::exists(BackupPath())) << "a first backup is made";
  const auto written = fs::last_write_time(BackupPath());
  ui.ClearRecords();
  Frame().SendCommand(32852);
  EXPECT_TRUE(ui.MessageBoxes().empty()) << "an existing backup: nothing happens";
  EXPECT_EQ(fs::last_write_time(BackupPath()), written);
  Frame().SendCommand(32783);
  EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(FrameCommandsTest, TheCodeItemsOpenTheChangeAndLockDialogsOfTheirCode) {
  (void)StartIn(FrameSetting::Demonstration);
  struct CodeItemCase {
    unsigned id;
    std::uint32_t dialog;
  };
  for (const CodeItemCase c : {CodeItemCase{40002, 216}, CodeItemCase{45002, 217}}) {
    std::uint32_t shown = 0;
    (void)ui.RunModal([&] { Frame().SendCommand(c.id); return 0; }, [&] {
      shown = ui.Active().templateId();
      ui.Click(plat::ui::IDCANCEL);
    });
    EXPECT_EQ(shown, c.dialog) << c.id;
  }
}

TEST_F(FrameCommandsTest, EachAcceleratorKeyRunsItsCommand) {
  (void)StartIn(FrameSetting::Demonstration);
  struct AcceleratorCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    unsigned command;
  };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const AcceleratorCase cases[] = {
      {Qt::Key_A, ctrl, 57642},
      {Qt::Key_C, ctrl, 57634},
      {Qt::Key_Insert, ctrl, 57634},
      {Qt::Key_V, ctrl, 57637},
      {Qt::Key_Insert, Qt::ShiftModifier, 57637},
      {Qt::Key_X, ctrl, 57635},
      {Qt::Key_Delete, Qt::ShiftModifier, 57635},
      {Qt::Key_Z, ctrl, 57643},
      {Qt::Key_Backspace, Qt::AltModifier, 57643},
      {Qt::Key_Z, ctrl | Qt::ShiftModifier, 32813},
      {Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier, 32813},
      {Qt::Key_D, ctrl, 32849},
      {Qt::Key_E, ctrl, 57604},
      {Qt::Key_I, ctrl, 57601},
      {Qt::Key_M, ctrl, 32897},
      {Qt::Key_N, ctrl, 32822},
      {Qt::Key_O, ctrl, 57600},
      {Qt::Key_P, ctrl, 57607},
      {Qt::Key_R, ctrl, 32839},
      {Qt::Key_S, ctrl, 32852},
      {Qt::Key_U, ctrl, 32900},
      {Qt::Key_Delete, none, 32827},
      {Qt::Key_Delete, Qt::AltModifier, 32828},
      {Qt::Key_Insert, Qt::AltModifier, 32814},
      {Qt::Key_Return, none, 32829},
      {Qt::Key_F1, none, 32874},
      {Qt::Key_F5, none, 32783},
  };
  // The keys' table alone: every command offered (what a key may run is
  // the next test's).
  std::vector<unsigned> ran;
  for (const AcceleratorCase& c : cases) {
    Frame().messageMap().OnCommand(c.command, [&ran, id = c.command] { ran.push_back(id); });
    Frame().messageMap().OnUpdateCommand(c.command, [](plat::ui::CmdUI& ui) { ui.Enable(true); });
  }
  QWidget* list = Frame().GetTabView()->GetCurrentList()->widget();
  ASSERT_NE(list, nullptr);
  for (const AcceleratorCase& c : cases) {
    ran.clear();
    QTest::keyClick(list, c.key, c.modifiers);
    Pump();
    EXPECT_EQ(ran, std::vector<unsigned>{c.command}) << "key " << c.key << " modifiers " << c.modifiers;
  }
  // Keys a table does not name, and keys typed into a text field of the
  // window, stay where they are.
  ran.clear();
  QTest::keyClick(list, Qt::Key_B, ctrl);
  QTest::keyClick(list, Qt::Key_Delete, ctrl);
  auto* field = new QLineEdit(Frame().mainWindow()->centralWidget());
  field->setText("abc");
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClick(field, Qt::Key_A, ctrl);
  QTest::keyClick(field, Qt::Key_Delete);
  Pump();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(field->text().toStdString(), "") << "Delete and Ctrl+A were the field's";
  delete field;
}

// A key runs only what the menus offer at that moment: the same update
// handlers decide. The menus' removal of the multimedia item leaves its key.
TEST_F(FrameCommandsTest, AKeyRunsOnlyWhatTheMenusOffer) {
  // A virtual phone that takes no EMS, nothing to undo, no poll thread.
  (void)StartIn(FrameSetting::VCardPhone);
  struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    unsigned command;
    bool runs;
  };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const KeyCase cases[] = {
      {Qt::Key_M, ctrl, 32897, false},  // a new EMS
      {Qt::Key_D, ctrl, 32849, false},  // a call on a virtual profile
      {Qt::Key_Z, ctrl, 57643, false},  // Undo
      {Qt::Key_R, ctrl, 32839, false},  // reading now
      {Qt::Key_N, ctrl, 32822, true},
      {Qt::Key_S, ctrl, 32852, true},
      {Qt::Key_U, ctrl, 32900, true},
      {Qt::Key_F5, Qt::NoModifier, 32783, true},
  };
  std::vector<unsigned> ran;
  for (const KeyCase& c : cases) {
    if (!c.runs) EXPECT_FALSE(Frame().CommandState(c.command).enabled) << c.command << " is greyed in the menus";
    Frame().messageMap().OnCommand(c.command, [&ran, id = c.command] { ran.push_back(id); });
  }
  QWidget* list = Frame().GetTabView()->GetCurrentList()->widget();
  ASSERT_NE(list, nullptr);
  for (const KeyCase& c : cases) {
    ran.clear();
    QTest::keyClick(list, c.key, c.modifiers);
    Pump();
    EXPECT_EQ(ran, c.runs ? std::vector<unsigned>{c.command} : std::vector<unsigned>{}) << c.command;
  }
}

// Ctrl+U: the document starts the multimedia program, without a
// recipient; it is not installed beside the program here, and its trace
// says so.
TEST_F(FrameCommandsTest, CtrlUStartsTheMultimediaProgramWithoutRecipient) {
  (void)StartIn(FrameSetting::Demonstration);
  QTest::keyClick(Frame().GetTabView()->GetCurrentList()->widget(), Qt::Key_U, Qt::ControlModifier);
  Pump();
  const fs::path log = app_->GetLogFilePath();
  Stop();
  const std::string trace = FrameFileText(log);
  EXPECT_NE(trace.find("CGSMSyncDoc::StartMMSApp : Can't start application, file missing"), std::string::npos)
      << trace;
}

// "Send an enhanced message" from the selection of the sent messages or a
// call list, as from the address book, is not offered to a phone that
// takes no EMS; the SMS is.
TEST_F(FrameCommandsTest, NoEnhancedMessageForTheSelectionOfAPhoneThatTakesNone) {
  for (const FrameSetting setting : {FrameSetting::Demonstration, FrameSetting::VCardPhone}) {
    SCOPED_TRACE(SettingName(setting));
    auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Profile_0");
    (void)profile.SetDword("INCOMING_CALL_ENABLED", 1);
    CGSMSyncDoc& document = StartIn(setting);
    document.AddCallRecord(std::make_unique<CCallJournalRecord>(0, 0, 0, std::time(nullptr) - 60, "+4917012341001", ""));
    const bool ems = setting == FrameSetting::Demonstration;
    for (const unsigned tab : {tabcmd::kAddressBook, tabcmd::kSent, tabcmd::kIncomingCalls}) {
      ShowTab(tab);
      plat::ui::ReportList* list = Frame().GetTabView()->GetCurrentList();
      ASSERT_NE(list, nullptr) << tab;
      ASSERT_GT(list->GetItemCount(), 0) << tab;
      (void)list->SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                               plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
      Pump();
      EXPECT_TRUE(MenuCommandEnabled(32823)) << tab;
      EXPECT_EQ(MenuCommandEnabled(32898), ems) << tab;
    }
    Stop();
  }
}

// Tools > Telephone profiles: the open profile renamed and the dialog
// closed with OK (no other profile loaded) names the window anew.
TEST_F(FrameCommandsTest, RenamingTheOpenProfileRenamesTheWindow) {
  CGSMSyncDoc& document = StartIn(FrameSetting::Demonstration);
  ASSERT_EQ(Frame().mainWindow()->windowTitle().toStdString(), "Demonstration - NUV Phone Manager");
  constexpr int kNameEdit = 1096;
  ui.RunModal([&] { Frame().SendCommand(32815); return 0; }, [&] {
    ui.Retype(kNameEdit, "My old phone");
    ui.Click(plat::ui::IDOK);
  });
  EXPECT_EQ(document.GetTitle(), "My old phone");
  EXPECT_EQ(Frame().mainWindow()->windowTitle().toStdString(), "My old phone - NUV Phone Manager");
}

}  // namespace
}  // namespace dravinsel::frametest
