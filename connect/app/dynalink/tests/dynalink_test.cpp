// The bindings against real provider libraries placed in the install
// folder's providers folder: a complete dial-up provider, one with the plain
// names only, none at all, one that is no library, and a socket provider
// lacking an entry.
#include "connect/app/dynalink/DynaLink.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <optional>
#include <fstream>

#include "connect/app/dynalink/NewDevLink.h"
#include "connect/app/dynalink/RasLink.h"
#include "connect/app/dynalink/WS2Link.h"
#include "platform/files/Locations.h"
#include "platform/library/TrustedPath.h"
#include "testing/TraceCapture.h"
#include "testing/TrustedDataRoot.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;

// Code loads only from folders nobody else can change, which /tmp is not:
// the data root of these tests lies beside the test providers in the build
// tree instead.
class DynaLinkTest : public ::testing::Test {
 protected:
  // The root must exist before the trace, which is made on its folder. GTEST_FAIL returns at once,
  // and gtest then skips the test body, so no test runs with an empty trace_.
  void SetUp() override {
    root_.emplace(fs::path(TEST_RAS_ANSI).parent_path(), "nuvtest-dynalink");
    if (!root_->trusted()) GTEST_FAIL() << "the build folder is not a trusted place for code: " << root_->why();
    providers_ = root_->providers();
    trace_.emplace(root_->root());
  }
  // Undoes SetUp in reverse, because the trace was made on the root's folder. Resetting an
  // optional that SetUp never filled does nothing.
  void TearDown() override {
    trace_.reset();
    root_.reset();
  }

  void Provide(const char* built, const char* name) { root_->Provide(built, name); }

  // The trace lines, without the channel's control lines.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const std::string& line : trace_->Lines()) {
      // Keeps lines shaped like "W2 Error ...": a capital letter, one more character, then a
      // space. The size test guards line[2], and the cast is needed because isupper is undefined
      // for negative char values.
      if (line.size() > 2 && std::isupper(static_cast<unsigned char>(line[0])) && line[2] == ' ') lines.push_back(line);
    }
    return lines;
  }
  CLogClient* log() const { return trace_->client(); }

  std::optional<nuvtest::TrustedDataRoot> root_;
  fs::path providers_;
  std::optional<nuvtest::TraceCapture> trace_;
};

// Trace lines start with their level letter, so 'W' counts "W2 ..." whatever digit follows.
std::size_t CountLevel(const std::vector<std::string>& lines, char level) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return !l.empty() && l[0] == level; }));
}

using Entry = std::uint32_t (*)();

// Tells which function each pointer was bound to by calling it and collecting the number it
// returns, in the order of the array. The calls pass no arguments, whatever the pointer's declared
// type, so this suits only the test providers. pNameServerNote is left out, which keeps the list
// at thirteen.
std::vector<std::uint32_t> RasAnswers(const CRasLink& ras) {
  const void* pointers[] = {
      reinterpret_cast<const void*>(ras.pRasGetEntryProperties), reinterpret_cast<const void*>(ras.pRasSetEntryProperties),
      reinterpret_cast<const void*>(ras.pRasDial), reinterpret_cast<const void*>(ras.pRasHangUp),
      reinterpret_cast<const void*>(ras.pRasGetErrorString), reinterpret_cast<const void*>(ras.pRasEnumConnections),
      reinterpret_cast<const void*>(ras.pRasValidateEntryName), reinterpret_cast<const void*>(ras.pRasDeleteEntry),
      reinterpret_cast<const void*>(ras.pRasRenameEntry), reinterpret_cast<const void*>(ras.pRasEditPhonebookEntry),
      reinterpret_cast<const void*>(ras.pRasGetConnectionStatistics), reinterpret_cast<const void*>(ras.pRasGetConnectStatus),
      reinterpret_cast<const void*>(ras.pRasGetCountryInfo)};
  std::vector<std::uint32_t> answers;
  // A null pointer is not called and answers 0, so an unbound entry keeps its place in the list.
  for (const void* p : pointers) answers.push_back(p ? reinterpret_cast<Entry>(const_cast<void*>(p))() : 0);
  return answers;
}

TEST_F(DynaLinkTest, ACompleteProviderBindsThePreferredNames) {
  Provide(TEST_RAS_ANSI, "Rasapi32.so");
  CRasLink ras(log());
  EXPECT_TRUE(ras.IsLoaded());
  // The numbers follow the order in RasAnswers: 1003 is the third entry, pRasDial, bound to
  // "RasDialA".
  const std::vector<std::uint32_t> expected{1001, 1002, 1003, 1004, 1005, 1006, 1007,
                                            1008, 1009, 1010, 1011, 1012, 1013};
  EXPECT_EQ(RasAnswers(ras), expected) << "RasDialA, not the plain RasDial it also has";
  EXPECT_TRUE(Lines().empty()) << ::testing::PrintToString(Lines());
}

TEST_F(DynaLinkTest, AnOlderProviderIsBoundByThePlainNamesAfterOneWarningEach) {
  Provide(TEST_RAS_PLAIN, "Rasapi32.so");
  CRasLink ras(log());
  const std::vector<std::uint32_t> expected{2001, 2002, 2003, 2004, 2005, 2006, 2007,
                                            2008, 2009, 2010, 2011, 2012, 2013};
  EXPECT_EQ(RasAnswers(ras), expected);
  const auto lines = Lines();
  // Twelve "A" names and the plain statistics name fail first, one warning each, and the second
  // try then succeeds. The name server note is bound without tracing, so it cannot add a
  // fourteenth.
  EXPECT_EQ(CountLevel(lines, 'W'), 13u);
  EXPECT_EQ(CountLevel(lines, 'E'), 0u);
  ASSERT_FALSE(lines.empty());
  // The first line belongs to the first bind in the constructor, and it names the file as it was
  // asked for, ".dll" and not ".so".
  EXPECT_NE(lines[0].find("W2 Error method CDynaLink::GetProcAddress (Rasapi32.dll) / Function GetProcAddress (RasGetEntryPropertiesA)"),
            std::string::npos)
      << lines[0];
  const bool statisticsWarnedPlain = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("GetProcAddress (RasGetConnectionStatistics)") != std::string::npos;
  });
  EXPECT_TRUE(statisticsWarnedPlain) << "the statistics entry is looked for under its plain name first";
}

TEST_F(DynaLinkTest, NoProviderLeavesEveryEntryNoneWithOneErrorNamingTheFile) {
  CRasLink ras(log());
  EXPECT_FALSE(ras.IsLoaded());
  EXPECT_EQ(RasAnswers(ras), std::vector<std::uint32_t>(13, 0));
  const auto lines = Lines();
  // One error and its detail line, and no warnings, because the constructor returns before it
  // binds anything.
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  // rfind with position 0 matches only at the start of the line, so this is a prefix test.
  EXPECT_EQ(lines[0].rfind("E2 Error method CDynaLink::LoadLibrary / Function Rasapi32.dll { 126", 0), 0u) << lines[0];
  // The file looked for, as the user can find it, and why it was not taken.
  const std::string failure = (providers_ / "Rasapi32.so").string() + ": ";
  EXPECT_EQ(ras.LoadFailure().rfind(failure, 0), 0u) << ras.LoadFailure();
  EXPECT_GT(ras.LoadFailure().size(), failure.size()) << "a reason follows the file";
  EXPECT_EQ(lines[1], "T2 CDynaLink::LoadLibrary : " + ras.LoadFailure());
  EXPECT_EQ(CountLevel(lines, 'E'), 1u);
  EXPECT_EQ(CountLevel(lines, 'W'), 0u);
  // With nothing loaded, both calls return before they reach the library or the trace.
  EXPECT_EQ(ras.GetProcAddress("RasDialA"), nullptr);
  EXPECT_FALSE(ras.FreeLibrary());
}

// Each case puts a different bad file under the provider's name and expects its own platform
// error: 193 for content that is no library, 5 for a file others may write.
TEST_F(DynaLinkTest, FilesThatAreNoTrustedLibraryAreNotLoaded) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::uint32_t error;
  } cases[] = {
      {"not a library", [](const fs::path& p) { std::ofstream(p) << "MZ not an ELF file"; ::chmod(p.c_str(), 0755); }, 193},
      {"writable by others", [this](const fs::path& p) { Provide(TEST_RAS_ANSI, "Rasapi32.so"); ::chmod(p.c_str(), 0777); }, 5},
  };
  for (const Case& c : cases) {
    const fs::path file = providers_ / "Rasapi32.so";
    // Clears the file of the case before; on the first round there is none, and remove just
    // returns false.
    fs::remove(file);
    c.make(file);
    // The binding class gets no channel, so the lines checked below come from the plain CDynaLink
    // alone.
    CRasLink ras(nullptr);
    EXPECT_FALSE(ras.IsLoaded()) << c.what;
    CDynaLink link(log());
    EXPECT_FALSE(link.LoadLibrary("Rasapi32.dll")) << c.what;
    const auto lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    // The trace grows over both cases, so the newest load is read from the end: the detail line is
    // last and the error line with "{ <number>" is the one before it.
    EXPECT_NE(lines[lines.size() - 2].find("{ " + std::to_string(c.error)), std::string::npos)
        << c.what << ": " << lines[lines.size() - 2];
    EXPECT_NE(link.LoadFailure().find(file.string()), std::string::npos) << c.what << ": " << link.LoadFailure();
  }
}

// First the path mapping alone, then real loads with tempting copies in the current folder.
TEST_F(DynaLinkTest, NamesNeverLeaveTheProvidersFolder) {
  EXPECT_EQ(ProviderPath("Rasapi32.dll"), providers_ / "Rasapi32.so");
  // Only the last path component survives, so "../lib/" is dropped and ".dll" becomes ".so".
  EXPECT_EQ(ProviderPath("../lib/Rasapi32.dll"), providers_ / "Rasapi32.so");
  EXPECT_EQ(ProviderPath("./Rasapi32.dll"), providers_ / "Rasapi32.so");
  // An absolute path is returned before any of that, with its folder and extension unchanged.
  EXPECT_EQ(ProviderPath("/opt/x/Rasapi32.so"), fs::path("/opt/x/Rasapi32.so"));
  // A provider in the current folder is never looked at.
  const fs::path planted = root_->root() / "cwd";
  fs::create_directories(planted);
  ::chmod(planted.c_str(), 0755);
  fs::copy_file(TEST_RAS_ANSI, planted / "Rasapi32.so");
  fs::copy_file(TEST_RAS_ANSI, planted / "Rasapi32.dll");
  // The current folder belongs to the whole process, so it is put back below. The checks in
  // between are EXPECT, which carry on after a failure and so still reach that line.
  const fs::path cwd = fs::current_path();
  fs::current_path(planted);
  CDynaLink link(nullptr);
  EXPECT_FALSE(link.LoadLibrary("Rasapi32.dll"));
  EXPECT_FALSE(link.LoadLibrary("./Rasapi32.dll"));
  // Same name and same current folder as the refused loads; only the file in the providers folder
  // is new, so that is what makes the load succeed.
  Provide(TEST_RAS_ANSI, "Rasapi32.so");
  EXPECT_TRUE(link.LoadLibrary("Rasapi32.dll"));
  fs::current_path(cwd);
  EXPECT_TRUE(link.FreeLibrary());
  EXPECT_FALSE(link.FreeLibrary()) << "nothing loaded any more";
}

// A missing entry costs only its own pointer: the library stays loaded and the other three are
// bound.
TEST_F(DynaLinkTest, ASocketProviderWithoutAnEntryLeavesThatOneNone) {
  Provide(TEST_SOCKET, "WS2_32.so");
  CWS2Link ws2(log());
  EXPECT_NE(ws2.pWSASocketA, nullptr);
  EXPECT_NE(ws2.pWSAGetOverlappedResult, nullptr);
  EXPECT_NE(ws2.pWSASend, nullptr);
  EXPECT_EQ(ws2.pWSARecv, nullptr);
  const auto lines = Lines();
  // Socket entries have no second name, so the missing one gives exactly one warning.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("GetProcAddress (WSARecv)"), std::string::npos);
  // Made after the lines were copied, so its own failed load does not disturb the count above.
  CNewDevLink newDev(log());
  EXPECT_EQ(newDev.pUpdateDriverForPlugAndPlayDevicesA, nullptr);
  EXPECT_FALSE(newDev.IsLoaded());
}

}  // namespace
}  // namespace nuvgprs
