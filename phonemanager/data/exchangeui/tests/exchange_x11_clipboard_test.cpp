// The clipboard between two running instances and to and from another
// program (xclip), on a real X server (Xvfb) with Qt's xcb platform: the
// address list's copy read by the other instance's paste and by xclip as
// file URLs, the calendar's copy read by xclip as text, and a vCard that
// xclip offers pasted as a contact.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

// Which of a child's outputs the test reads: its standard output, a second
// pipe as descriptor 3 (the X server's display number), or its standard
// error (xclip's -verbose says there when it owns the selection).
enum class X11ChildOutput { kStdout, kDisplayFd, kStderr };

// A child process of the test with the chosen output on a pipe, stopped by
// its pid.
class X11ChildProcess {
 public:
  X11ChildProcess(const std::vector<std::string>& argv, X11ChildOutput output, const std::string& input = {}) {
    const bool displayPipe = output == X11ChildOutput::kDisplayFd;
    const bool errorPipe = output == X11ChildOutput::kStderr;
    int out[2];
    int extra[2] = {-1, -1};
    int in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) return;
    if (displayPipe && ::pipe(extra) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Move every end out of the way first, so that no dup2 below lands
      // on a descriptor still needed; only the child's own ends stay open.
      const int inFd = ::fcntl(in[0], F_DUPFD, 10);
      const int outFd = ::fcntl(out[1], F_DUPFD, 10);
      const int displayFd = displayPipe ? ::fcntl(extra[1], F_DUPFD, 10) : -1;
      for (int fd : {in[0], in[1], out[0], out[1], extra[0], extra[1]}) {
        if (fd >= 0) ::close(fd);
      }
      ::dup2(inFd, 0);
      ::dup2(outFd, 1);
      if (displayPipe) ::dup2(displayFd, 3);
      for (int fd : {inFd, outFd, displayFd}) {
        if (fd > 3) ::close(fd);
      }
      const int null = ::open("/dev/null", O_WRONLY);
      if (errorPipe) {
        ::dup2(1, 2);
        ::dup2(null, 1);
      } else {
        ::dup2(null, 2);
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    outFd_ = displayPipe ? extra[0] : out[0];
    if (displayPipe) {
      ::close(extra[1]);
      ::close(out[0]);
    }
  }
  ~X11ChildProcess() { Stop(); }
  X11ChildProcess(const X11ChildProcess&) = delete;
  X11ChildProcess& operator=(const X11ChildProcess&) = delete;

  // The next line of its output (blocking until it comes or the pipe ends).
  std::string ReadLine() {
    std::string line;
    char c = 0;
    while (outFd_ >= 0 && ::read(outFd_, &c, 1) == 1) {
      if (c == '\n') return line;
      line.push_back(c);
    }
    return line;
  }
  std::string ReadAll() {
    std::string all;
    char buffer[4096];
    ssize_t n = 0;
    while (outFd_ >= 0 && (n = ::read(outFd_, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      (void)Wait();
    }
    if (outFd_ >= 0) ::close(outFd_);
    outFd_ = -1;
  }
  [[nodiscard]] bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
};

bool HaveX11Tool(const char* path) { return ::access(path, X_OK) == 0; }

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveX11Tool("/usr/bin/Xvfb") || !HaveX11Tool("/usr/bin/xclip")) GTEST_SKIP() << "Xvfb or xclip missing";
    server_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                                             "640x480x24"},
                    X11ChildOutput::kDisplayFd);
    const std::string display = server_->ReadLine();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    if (const char* old = std::getenv("DISPLAY")) savedDisplay_ = old;
    if (const char* old = std::getenv("QT_QPA_PLATFORM")) savedPlatform_ = old;
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  void TearDown() override {
    if (savedDisplay_) ::setenv("DISPLAY", savedDisplay_->c_str(), 1); else ::unsetenv("DISPLAY");
    if (savedPlatform_) ::setenv("QT_QPA_PLATFORM", savedPlatform_->c_str(), 1); else ::unsetenv("QT_QPA_PLATFORM");
    server_.reset();
  }

  static std::vector<std::string> Peer(std::vector<std::string> args) {
    args.insert(args.begin(), NUV_CLIPBOARD_PEER);
    return args;
  }
  static std::string RunToEnd(const std::vector<std::string>& argv) {
    X11ChildProcess child(argv, X11ChildOutput::kStdout);
    std::string out = child.ReadAll();
    (void)child.Wait();
    return out;
  }

  std::optional<X11ChildProcess> server_;
  std::optional<std::string> savedDisplay_;
  std::optional<std::string> savedPlatform_;
};

TEST_F(X11ClipboardTest, ContactsCopiedInOneInstancePasteInAnotherAndReachXclip) {
  X11ChildProcess copier(Peer({"copy-contacts", "Dupont", "+33611111111"}), X11ChildOutput::kStdout);
  ASSERT_EQ(copier.ReadLine(), "ready");

  // Another program sees the address list's copy as a file of vCards.
  const std::string uris = RunToEnd({"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"});
  ASSERT_EQ(uris.rfind("file://", 0), 0u) << uris;
  std::string path;
  for (std::size_t i = 7; i < uris.size() && uris[i] != '\r' && uris[i] != '\n'; ++i) {
    if (uris[i] == '%' && i + 2 < uris.size()) {
      path.push_back(static_cast<char>(std::stoi(uris.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      path.push_back(uris[i]);
    }
  }
  const std::string card = nuvtest::ReadWholeFile(path);
  EXPECT_NE(card.find("BEGIN:VCARD"), std::string::npos);
  EXPECT_NE(card.find("+33611111111"), std::string::npos);

  // The second instance pastes it on its address book.
  const std::string pasted = RunToEnd(Peer({"paste", "0"}));
  EXPECT_NE(pasted.find("can-paste 1"), std::string::npos) << pasted;
  EXPECT_NE(pasted.find("contact Dupont +33611111111"), std::string::npos) << pasted;
}

TEST_F(X11ClipboardTest, EventsCopiedAreTextForOthersAndEventsForTheOtherInstance) {
  X11ChildProcess copier(Peer({"copy-events", "Standup"}), X11ChildOutput::kStdout);
  ASSERT_EQ(copier.ReadLine(), "ready");
  const std::string text = RunToEnd({"/usr/bin/xclip", "-o", "-selection", "clipboard"});
  EXPECT_NE(text.find("BEGIN:VEVENT"), std::string::npos) << text;
  EXPECT_NE(text.find("SUMMARY"), std::string::npos) << text;
  EXPECT_NE(text.find("Standup"), std::string::npos) << text;
  const std::string pasted = RunToEnd(Peer({"paste", "3"}));
  EXPECT_NE(pasted.find("item 0 Standup"), std::string::npos) << pasted;
  // The received messages take nothing.
  EXPECT_NE(RunToEnd(Peer({"paste", "1"})).find("can-paste 0"), std::string::npos);
}

TEST_F(X11ClipboardTest, AVCardAnotherProgramOffersPastesAsAContact) {
  const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roux;Zoe\r\nTEL;TYPE=CELL:+33622222222\r\nEND:VCARD\r\n";
  // xclip keeps offering its input until another program takes the
  // clipboard. With -verbose it says on its standard error when it has read
  // its input and owns the selection: the test waits for that line instead
  // of asking the clipboard in a loop, which under a loaded machine could
  // use up its tries before xclip had even started.
  X11ChildProcess offer({"/usr/bin/xclip", "-i", "-selection", "clipboard", "-t", "text/x-vcard", "-verbose"},
                        X11ChildOutput::kStderr, card);
  ASSERT_TRUE(offer.Started());
  std::string said;
  std::string line;
  do {
    line = offer.ReadLine();
    said += line + "\n";
  } while (!line.empty() && line.find("Waiting for selection requests") == std::string::npos);
  ASSERT_NE(line.find("Waiting for selection requests"), std::string::npos) << "xclip said:\n" << said;
  const std::string back = RunToEnd({"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", "text/x-vcard"});
  ASSERT_NE(back.find("BEGIN:VCARD"), std::string::npos) << back;
  const std::string pasted = RunToEnd(Peer({"paste", "0"}));
  EXPECT_NE(pasted.find("can-paste 1"), std::string::npos) << pasted;
  EXPECT_NE(pasted.find("contact Roux +33622222222"), std::string::npos) << pasted;
}

}  // namespace
