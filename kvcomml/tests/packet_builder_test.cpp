// The packets of an object write on an output buffer over a recording port:
// the "+KPSW" header and body (each body built a second time by a Python
// struct script), the "+KDOBJ" packets, and the result codes (20 in a child
// held short of memory), with every refused value refused before a byte is
// written.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <memory>
#include <string>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/drivers/DriverTable.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/OutputBuffer.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

using namespace kvcomml;

// A port kept in memory: accepted bytes pile up in bytes in send order, so a test can compare the
// exact stream, and failAfter turns it into a port that stops working partway through a packet.
class RecordingPort : public TransportLayer::CCommSerial {
 public:
  bool SendData(const unsigned char* data, std::uint32_t length, int /*ignored*/) override {
    // The limit is tested before sends is raised, so failAfter = 1 lets one call through and
    // refuses the second. A refused call leaves bytes and sends as they were.
    if (failAfter >= 0 && sends >= failAfter) return false;
    ++sends;
    bytes.append(reinterpret_cast<const char*>(data), length);
    return true;
  }
  std::string bytes;
  int sends = 0;
  // A negative value switches the limit off; 0 would refuse the very first send.
  int failAfter = -1;
};

// Pastes the expression into a script, so it must be valid Python that yields bytes. Writing
// through sys.stdout.buffer keeps them raw, with no newline or text encoding added. A failed run
// is a non-fatal failure here, and whatever output there was is still returned.
std::string PythonBytes(const std::string& expression, const nuvtest::TempDir& scratch) {
  const std::string script = "import struct, sys\nsys.stdout.buffer.write(" + expression + ")\n";
  const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/python3", "-c", script}, scratch.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

class PacketBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)InitFramework();
    std::string content(1000, '\0');
    // Byte i is i * 7 modulo 256: 0, 7, 14 and so on, which the Python side rebuilds as (i * 7) &
    // 0xFF. As 7 is odd the pattern repeats after 256 bytes and no sooner, so a lost or shifted
    // byte shows in the comparison.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    mainFile_ = (scratch_ / "main.jpg").string();
    nuvtest::WriteWholeFile(mainFile_, content.data(), content.size());
    shortFile_ = (scratch_ / "short.jpg").string();
    // One byte less than the 1000 that the tests announce as its length.
    nuvtest::WriteWholeFile(shortFile_, content.data(), 999);
  }
  void TearDown() override { (void)ExitFramework(); }

  // Takes the parameters by value, so the closing null pair goes on a copy and the caller's list
  // can be used again for the next packet. The recorded bytes are cleared first and thus belong to
  // this call alone, while sends and failAfter carry over from call to call.
  int Build(const std::string& packet, std::vector<DriverParameter> parameters, CCallMessage* call = nullptr) {
    parameters.push_back({nullptr, nullptr});
    port_.bytes.clear();
    const int result = driver_.BuildPacket(&output_, packet, parameters.data(), call);
    // Checked after failures as well as successes: a buffer left in the sending state would spoil
    // the next Build, which uses the same output_.
    EXPECT_FALSE(output_.IsSending()) << packet;
    return result;
  }

  nuvtest::TempDir scratch_{"packets"};
  std::string mainFile_;
  std::string shortFile_;
  RecordingPort port_;
  // Holds a pointer to port_, so port_ must stay declared above it: members are built in order and
  // destroyed in reverse.
  TransportLayer::COutputBuffer output_{&port_};
  MARVO_M09 driver_;
};

TEST_F(PacketBuilderTest, WriteHeaderAndBodyWithoutLabel) {
  // The entries are bare char pointers. The strings behind them, such as mainFile_, have to
  // outlive each Build that uses the list.
  const std::vector<DriverParameter> params = {
      {ParamKey_InExtension, "jpeg"}, {ParamKey_InMainPath, mainFile_.c_str()}, {ParamKey_InMainLength, "1000"}};
  CCallMessage call(nullptr);
  EXPECT_EQ(Build("KPSW_HEADER", params, &call), 0);
  // 1016 is the whole body: 16 leading bytes and 1000 of content. The lower-case "jpeg" given
  // above comes out in upper case.
  EXPECT_EQ(port_.bytes, "AT+KPSW=\"JPEG\",1016\r");
  // The call gets 1012, the value of the body's first field, which leaves out that field's own 4
  // bytes: 1016 - 4.
  EXPECT_EQ(call.GetDataSize(), 1012u);
  EXPECT_EQ(Build("KPSW_BODY", params), 0);
  ASSERT_EQ(port_.bytes.size(), 1016u);
  // '<' means little-endian without padding, so IIHHI takes 4 + 4 + 2 + 2 + 4 = 16 bytes. The last
  // three fields are the part's 8 leading bytes, ending with its content length.
  const std::string python = PythonBytes("struct.pack('<IIHHI', 1012, 0x00010001, 104, 1, 1000) + bytes((i * 7) & 0xFF "
                                         "for i in range(1000))",
                                         scratch_);
  EXPECT_EQ(port_.bytes, python);
}

TEST_F(PacketBuilderTest, WriteWithLabelAndIdentifier) {
  // Exactly 100 characters, the longest identifier the tests see accepted; the refusal table below
  // tries 101.
  const std::string id100(100, 'I');
  const std::vector<DriverParameter> params = {{ParamKey_InExtension, "JPEG"},
                                               {ParamKey_InMainPath, mainFile_.c_str()},
                                               {ParamKey_InMainLength, "1000"},
                                               {ParamKey_InLabel, "H\xC3\xA9llo"},
                                               {ParamKey_InObjectId, id100.c_str()}};
  EXPECT_EQ(Build("KPSW_HEADER", params), 0);
  // The label is a part of its own: 5 characters make 10 bytes of UTF-16, so 8 + 8 + 10 + 8 + 1000
  // = 1034. The identifier travels in the header alone and does not count.
  EXPECT_EQ(port_.bytes, "AT+KPSW=\"JPEG\",1034,\"" + id100 + "\"\r");
  EXPECT_EQ(Build("KPSW_BODY", params), 0);
  const std::string python = PythonBytes(
      "struct.pack('<IIHHI', 1030, 0x00010001, 0, 0, 10) + 'H\\u00e9llo'.encode('utf-16-le')"
      " + struct.pack('<HHI', 104, 1, 1000) + bytes((i * 7) & 0xFF for i in range(1000))",
      scratch_);
  EXPECT_EQ(port_.bytes, python);
}

TEST_F(PacketBuilderTest, OptionalPartFollowsTheMainOne) {
  // The announced lengths are far below the file sizes, so the content must stop at 3 and 2 bytes
  // instead of running to the end of each file.
  const std::vector<DriverParameter> params = {{ParamKey_InExtension, "WAV"},
                                               {ParamKey_InMainPath, mainFile_.c_str()},
                                               {ParamKey_InMainLength, "3"},
                                               {ParamKey_InOptionalPath, shortFile_.c_str()},
                                               {ParamKey_InOptionalLength, "2"}};
  EXPECT_EQ(Build("KPSW_BODY", params), 0);
  // The first field is 25, for 29 bytes in all. The parts follow each other with no padding after
  // the odd 3 bytes, and the optional part has 2 where the main one has 1.
  const std::string python = PythonBytes(
      "struct.pack('<IIHHI', 12 + 3 + 2 + 8, 0x00010001, 1, 1, 3) + bytes([0, 7, 14])"
      " + struct.pack('<HHI', 1, 2, 2) + bytes([0, 7])",
      scratch_);
  EXPECT_EQ(port_.bytes, python);
}

TEST_F(PacketBuilderTest, ResultCodesAndRefusalsBeforeAnyByte) {
  const std::string id101(101, 'I');
  struct ResultCase {
    const char* name;
    const char* packet;
    std::vector<DriverParameter> params;
    int result;
    std::size_t bytes;  // written before the end
  } cases[] = {
      {"unknown packet", "KPSW_TRAILER", {}, 4, 0},
      {"no extension", "KPSW_HEADER", {{ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "1"}}, 1007, 0},
      {"unknown tag", "KPSW_HEADER", {{ParamKey_InExtension, "JPG"}, {ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "1"}}, 1001, 0},
      {"length 12a", "KPSW_HEADER", {{ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "12a"}}, 1007, 0},
      {"length of 13 digits", "KPSW_HEADER", {{ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "1000000000000"}}, 1007, 0},
      {"negative length", "KPSW_BODY", {{ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "-5"}}, 1007, 0},
      {"length above 64 MiB", "KPSW_BODY", {{ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "67108865"}}, 1007, 0},
      {"no main path", "KPSW_HEADER", {{ParamKey_InExtension, "JPEG"}, {ParamKey_InMainLength, "1"}}, 1007, 0},
      {"identifier of 101", "KPSW_HEADER", {{ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "1"}, {ParamKey_InObjectId, id101.c_str()}}, 1007, 0},
      {"identifier with a quote", "KPSW_HEADER", {{ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "1"}, {ParamKey_InObjectId, "P1\",\"x"}}, 1007, 0},
      {"identifier with CR", "KPSW_HEADER", {{ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "1"}, {ParamKey_InObjectId, "P1\rATD1"}}, 1007, 0},
      {"identifier with a backslash", "KPSW_HEADER", {{ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "1"}, {ParamKey_InObjectId, "a\\b"}}, 1007, 0},
      {"optional path without length", "KPSW_HEADER", {{ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "1"}, {ParamKey_InOptionalPath, "y"}}, 1007, 0},
      {"empty optional path is absent", "KPSW_HEADER", {{ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "1"}, {ParamKey_InOptionalPath, ""}}, 0, 18},
      {"missing file", "KPSW_BODY", {{ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, "/nonexistent/x.jpg"}, {ParamKey_InMainLength, "10"}}, 22, 16},
      {"label without label", "KDOBJ_LABEL_HEADER", {}, 1007, 0},
      {"object without extension", "KDOBJ_OBJECT_HEADER", {{ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "1"}}, 1007, 0},
  };
  // The rows share one driver and one output buffer, so a refusal must leave both usable for the
  // next row. The accepted row writes 18 bytes, AT+KPSW="JPEG",17 and a CR, since 16 + 1 = 17. The
  // missing file is noticed only after the 16 leading bytes are out.
  for (const ResultCase& c : cases) {
    EXPECT_EQ(Build(c.packet, c.params), c.result) << c.name;
    EXPECT_EQ(port_.bytes.size(), c.bytes) << c.name;
  }
  // A file shorter than its length: the part's 8 leading bytes are out,
  // none of its content.
  const std::vector<DriverParameter> shortFile = {
      {ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, shortFile_.c_str()}, {ParamKey_InMainLength, "1000"}};
  EXPECT_EQ(Build("KPSW_BODY", shortFile), 1002);
  EXPECT_EQ(port_.bytes.size(), 16u);
  // A port that stops taking bytes.
  port_.failAfter = 1;
  // Build does not reset the counter, and the earlier rows have raised it; left alone, the limit
  // would refuse even the first send.
  port_.sends = 0;
  const std::vector<DriverParameter> good = {
      {ParamKey_InExtension, "JPEG"}, {ParamKey_InMainPath, mainFile_.c_str()}, {ParamKey_InMainLength, "1000"}};
  // This depends on the body going out in more than one send: the first is accepted, the second
  // refused.
  EXPECT_EQ(Build("KPSW_BODY", good), 1006);
  port_.failAfter = -1;
}

// With no memory for the file's content the body ends with 20 after its
// leading bytes and the part's, before any content: run in a child whose
// address space is held to a little more than it has, so that the buffer
// of a 64 MiB part cannot be had.
TEST_F(PacketBuilderTest, NoMemoryForTheContentGives20AfterTheLeadingBytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own mappings do not fit under an address-space limit";
#endif
  // Exactly the largest length allowed, one byte below the refused 67108865, so the length check
  // passes and memory is what runs out. The string must stay alive because params points into it.
  const std::string length = std::to_string(64 * 1024 * 1024);
  const std::vector<DriverParameter> params = {{ParamKey_InExtension, "JPEG"},
                                               {ParamKey_InMainPath, mainFile_.c_str()},
                                               {ParamKey_InMainLength, length.c_str()},
                                               {nullptr, nullptr}};
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  // The limit is set in a child because it holds for the whole process and would starve the tests
  // that follow.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    // The first number in statm is the total size in pages. With 10000 pages of 4096 bytes the
    // limit is 40960000 + 16777216 bytes: enough for small allocations, too little for a 64 MiB
    // buffer.
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + 16 * 1024 * 1024;
    const rlimit limit{room, room};
    // _exit leaves without running the test framework's or the fixture's cleanup a second time in
    // the child. Status 2 tells a failed setup from a failed packet, which ends with 3.
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    port_.bytes.clear();
    // Called directly because a failed EXPECT inside Build would be recorded in the child, where
    // the parent cannot see it. That is why params ends with its own null pair.
    const int result = driver_.BuildPacket(&output_, "KPSW_BODY", params.data(), nullptr);
    const std::string report = std::to_string(result) + "\n" + port_.bytes;
    const bool sent = ::write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(sent && !output_.IsSending() ? 0 : 3);
  }
  ::close(channel[1]);
  std::string report;
  char chunk[256];
  // The read returns 0 once every write end is closed: the parent has just closed its copy, and
  // the child's goes when it exits. Reading before waitpid also means the child cannot block on a
  // full pipe.
  for (ssize_t n; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The first newline ends the result code; what follows is raw packet data and is not searched.
  const std::size_t end = report.find('\n');
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(report.substr(0, end), "20");
  EXPECT_EQ(report.substr(end + 1),
            PythonBytes("struct.pack('<IIHHI', 64 * 1024 * 1024 + 12, 0x00010001, 104, 1, 64 * 1024 * 1024)", scratch_));
}

TEST_F(PacketBuilderTest, SecondWriteCommandPackets) {
  std::string longLabel(1500, 'a');
  // The tag "ignored" does no harm here, whereas an unknown tag ends KPSW_HEADER with 1001: these
  // four packets do not check the extension.
  const std::vector<DriverParameter> params = {{ParamKey_InLabel, "Caf\xC3\xA9"},
                                               {ParamKey_InExtension, "ignored"},
                                               {ParamKey_InMainPath, mainFile_.c_str()},
                                               {ParamKey_InMainLength, "4"}};
  EXPECT_EQ(Build("KDOBJ_LABEL_HEADER", params), 0);
  // The last number is the label's size as sent: 4, because the accented letter becomes the single
  // byte E9, although the UTF-8 input has 5 bytes. In the object header below, the 4 is the main
  // length.
  EXPECT_EQ(port_.bytes, "AT+KDOBJ=2,1,3,0,4\r");
  EXPECT_EQ(Build("KDOBJ_LABEL_BODY", params), 0);
  EXPECT_EQ(port_.bytes, "Caf\xE9");
  EXPECT_EQ(Build("KDOBJ_OBJECT_HEADER", params), 0);
  EXPECT_EQ(port_.bytes, "AT+KDOBJ=2,1,0,1,4\r");
  EXPECT_EQ(Build("KDOBJ_OBJECT_BODY", params), 0);
  // The length is given because the first byte is zero and would end a plain C string at once.
  EXPECT_EQ(port_.bytes, std::string("\0\x07\x0E\x15", 4));
  EXPECT_EQ(Build("KDOBJ_LABEL_BODY", {{ParamKey_InLabel, longLabel.c_str()}}), 0);
  EXPECT_EQ(port_.bytes.size(), 1024u);  // cut where the buffer is full
  // 1500 characters would need 3000 bytes of UTF-16, but the label part is held to 256 bytes, or
  // 128 characters. A main length of 0 is accepted and still adds its 8 leading bytes.
  EXPECT_EQ(Build("KPSW_HEADER", {{ParamKey_InLabel, longLabel.c_str()}, {ParamKey_InExtension, "JPEG"},
                                  {ParamKey_InMainPath, "x"}, {ParamKey_InMainLength, "0"}}), 0);
  EXPECT_EQ(port_.bytes, "AT+KPSW=\"JPEG\",280\r");  // 12 + 256 + 8, and 4
}

}  // namespace
