/*
 * Checks how the words of a command line become the settings the program starts with. Each case
 * feeds its words to a fresh parser object, which keeps a switch pending until its value arrives,
 * and then reads the results back. Bad input does not stop the parsing: it leaves a default behind
 * and, in some cases, a noted problem. The last tests also write registry keys and open the one
 * that /RegLine names, which must give a key for reading or, where there is none, an invalid one.
 */
#include "phonemanager/data/cmdline/GSMSyncCommandLineInfo.h"

#include <gtest/gtest.h>

#include "platform/core/Errors.h"
#include "platform/text/StringUtil.h"
#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

using Info = CGSMSyncCommandLineInfo;

// Starts from a new object, so no value or pending switch is carried over from an earlier line.
// The words are passed without a program name.
Info Parse(const std::vector<std::string>& args) {
  Info info;
  info.ParseCommandLine(args);
  return info;
}

// The last two fields have defaults, so a row names them only when the line opens a file or ends
// in a switch that still waits for its value.
struct LineCase {
  const char* what;
  std::vector<std::string> args;
  std::string profileType;
  int view;
  int newMessage;
  int dial;
  bool messagesOnly;
  Info::ShellCommand shell = Info::ShellCommand::FileNew;
  int pending = Info::kPendingNone;
};

TEST(CommandLine, SwitchesGiveTheirValues) {
  const std::string key = "HKEY_CURRENT_USER\\SOFTWARE\\NUV\\NUVGPRS\\Line";
  // A known switch takes the next word as its value unless that word is a switch too. In {"/View",
  // "/Quiet", "2"} the unknown switch ends the wait of /View, so 2 is not a view but a file name,
  // and the command becomes FileOpen. A dial value is read up to the first character that is no
  // digit, and thirty nines stop at 2147483647, the largest 32-bit int.
  const LineCase cases[] = {
      {"no arguments", {}, "", 0, 0, 0, false},
      {"the connection manager's full line",
       {"/ProfileType", "GPRS", "/SMSEMSOnly", "0", "/View", "2", "/NewMsg", "1", "/RegLine", key, "/Dial", "1"},
       "GPRS", 2, 1, 1, false},
      {"switch names without regard to case, '-' as well as '/'",
       {"-profiletype", "Wlan Card", "/VIEW", "3", "/newmsg", "2"}, "Wlan Card", 3, 2, 0, false},
      {"emergency call view", {"/View", "10"}, "", 10, 0, 0, false},
      {"an unknown view shows the address book", {"/View", "4"}, "", 0, 0, 0, false},
      {"a text view shows the address book", {"/View", "x"}, "", 0, 0, 0, false},
      {"a switch without value keeps its reset value", {"/View", "/NewMsg", "1"}, "", 0, 1, 0, false},
      {"messages only as the last pair", {"/ProfileType", "GSM", "/SMSEMSOnly", "1"}, "GSM", 0, 0, 0, true},
      {"messages only needs exactly 1", {"/SMSEMSOnly", "yes"}, "", 0, 0, 0, false},
      {"dial 0 asks for no call", {"/Dial", "0"}, "", 0, 0, 0, false},
      {"dial text asks for no call", {"/Dial", "abc"}, "", 0, 0, 0, false},
      {"dial takes the leading number", {"/Dial", "42x"}, "", 0, 0, 42, false},
      {"a huge dial value does not overflow", {"/Dial", std::string(30, '9')}, "", 0, 0, 2147483647, false},
      {"profile type kept as given", {"/ProfileType", "  Mixed Case  "}, "  Mixed Case  ", 0, 0, 0, false},
      {"a lone file name opens it", {"profile.dvz"}, "", 0, 0, 0, false, Info::ShellCommand::FileOpen},
      {"an unknown switch ends the pending one", {"/View", "/Quiet", "2"}, "", 0, 0, 0, false,
       Info::ShellCommand::FileOpen},
      {"a switch last on the line stays pending", {"/NewMsg"}, "", 0, 0, 0, false, Info::ShellCommand::FileNew,
       Info::kPendingNewMessage},
  };
  for (const LineCase& c : cases) {
    const Info info = Parse(c.args);
    EXPECT_EQ(info.GetProfileType(), c.profileType) << c.what;
    EXPECT_EQ(info.GetView(), c.view) << c.what;
    EXPECT_EQ(info.GetNewMessage(), c.newMessage) << c.what;
    EXPECT_EQ(info.GetDial(), c.dial) << c.what;
    EXPECT_EQ(info.IsMessagesOnly(), c.messagesOnly) << c.what;
    EXPECT_EQ(info.GetShellCommand(), c.shell) << c.what;
    EXPECT_EQ(info.GetPending(), c.pending) << c.what;
  }
}

TEST(CommandLine, RegLineNamesARootAndAKeyPath) {
  const struct {
    // A known root name, short or long, is taken off the front of the path. Without one, the whole
    // text is a path under the local machine; HKEY_USERS is not among the known names, so it stays
    // in the path like an ordinary key.
    const char* value;
    plat::HKey root;
    const char* path;
  } cases[] = {
      {"SOFTWARE\\NUV\\NUVGPRS\\Line", plat::HKeyLocalMachine, "SOFTWARE\\NUV\\NUVGPRS\\Line"},
      {"hkcu\\SOFTWARE\\NUV\\NUVGPRS\\Line", plat::HKeyCurrentUser, "SOFTWARE\\NUV\\NUVGPRS\\Line"},
      {"HKEY_CURRENT_USER\\Software\\X", plat::HKeyCurrentUser, "Software\\X"},
      {"HKLM\\Software\\X", plat::HKeyLocalMachine, "Software\\X"},
      {"HKEY_CLASSES_ROOT\\.dvz", plat::HKeyClassesRoot, ".dvz"},
      {"hkcc\\System", plat::HKeyCurrentConfig, "System"},
      {"HKEY_USERS\\S-1\\Software", plat::HKeyLocalMachine, "HKEY_USERS\\S-1\\Software"},
      {"Line", plat::HKeyLocalMachine, "Line"},
  };
  for (const auto& c : cases) {
    const Info info = Parse({"/RegLine", c.value});
    EXPECT_EQ(info.GetLineKeyRoot(), c.root) << c.value;
    EXPECT_EQ(info.GetLineKeyPath(), c.path) << c.value;
  }
  // The switch itself clears the earlier root and path before a value is there, so with none
  // following both stay empty.
  const Info reset = Parse({"/RegLine", "HKCU\\X", "/RegLine"});
  EXPECT_EQ(reset.GetLineKeyRoot(), nullptr) << "a second /RegLine starts again";
  EXPECT_EQ(reset.GetLineKeyPath(), "");
}

TEST(CommandLine, BadInputIsNotedAndAnOverlongKeyOpensNothing) {
  // 305 characters with the root name. Such a key is dropped whole, root included, because a cut
  // path would name a different key.
  const std::string longKey = "HKCU\\" + std::string(300, 'k');
  const Info info = Parse({"/RegLine", longKey, "/Dial", "abc", "/Verbose", "/View", std::string(300, '1')});
  EXPECT_EQ(info.GetLineKeyRoot(), nullptr);
  EXPECT_EQ(info.GetLineKeyPath(), "");
  EXPECT_FALSE(info.OpenRegLineKey().valid());
  EXPECT_EQ(info.GetView(), 0) << "an over-long value is cut, and names no view";
  // Problems come in the order of the words. The over-long view value adds none, which leaves the
  // key, the dial text and the unknown switch, quoted without its slash.
  ASSERT_EQ(info.Problems().size(), 3u);
  EXPECT_NE(info.Problems()[0].find("/RegLine"), std::string::npos);
  EXPECT_NE(info.Problems()[1].find("\"abc\""), std::string::npos);
  EXPECT_NE(info.Problems()[2].find("\"Verbose\""), std::string::npos);
  const Info clean = Parse({"/ProfileType", "GPRS", "/View", "1"});
  EXPECT_TRUE(clean.Problems().empty());
}

TEST(CommandLine, ArgvFormSkipsTheProgramName) {
  const char* argv[] = {"Dravinsel", "/View", "1", "/Dial", "3", nullptr};
  Info info;
  // The count takes in the program name and the four words after it, but not the closing nullptr.
  info.ParseCommandLine(5, argv);
  EXPECT_EQ(info.GetView(), 1);
  EXPECT_EQ(info.GetDial(), 3);
}

class RegLineKey : public nuvtest::DataRootFixture {
 protected:
  // Both roots get the same path, so the title alone tells which one was opened. On failure ASSERT
  // leaves only this function; the test that called it runs on.
  static void WriteLine(plat::HKey root, std::string_view title) {
    plat::RegKey key = plat::RegKey::Create(root, "SOFTWARE\\NUV\\NUVGPRS\\Line");
    ASSERT_TRUE(key.valid());
    ASSERT_EQ(key.SetString("Title", title), plat::err::Success);
  }
};

TEST_F(RegLineKey, OpensTheLineUnderTheRootItNames) {
  WriteLine(plat::HKeyLocalMachine, "machine line");
  WriteLine(plat::HKeyCurrentUser, "user line");
  const struct {
    // The third row gives the path in lower case and must still find the same key.
    const char* value;
    const char* title;
  } cases[] = {
      {"SOFTWARE\\NUV\\NUVGPRS\\Line", "machine line"},
      {"hkcu\\SOFTWARE\\NUV\\NUVGPRS\\Line", "user line"},
      {"HKEY_CURRENT_USER\\software\\nuv\\nuvgprs\\line", "user line"},
  };
  for (const auto& c : cases) {
    const Info info = Parse({"/RegLine", c.value});
    plat::RegKey key = info.OpenRegLineKey();
    ASSERT_TRUE(key.valid()) << c.value;
    EXPECT_EQ(key.GetString("Title"), c.title) << c.value;
    // The second and third rows open the same key, so a write that got through here would make the
    // third row read "changed" as its title.
    EXPECT_EQ(key.SetString("Title", "changed"), plat::err::AccessDenied) << "opened for reading values only";
  }
}

TEST_F(RegLineKey, GivesNoKeyWhenThereIsNone) {
  EXPECT_FALSE(Info().OpenRegLineKey().valid()) << "no /RegLine";
  // The key is returned by value and outlives the temporary Info it came from. An invalid key
  // still carries its error, so a caller can tell why it did not open.
  const plat::RegKey missing = Parse({"/RegLine", "HKCU\\Software\\Missing"}).OpenRegLineKey();
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(missing.error(), plat::err::FileNotFound);
  EXPECT_FALSE(Parse({"/RegLine", "HKCC\\System"}).OpenRegLineKey().valid()) << "a root that holds nothing here";
  // In the Windows registry an empty path opens the root itself, which /RegLine with an empty
  // value must not do.
  EXPECT_FALSE(Parse({"/RegLine", ""}).OpenRegLineKey().valid()) << "an empty key path";
}

}  // namespace
}  // namespace dravinsel
