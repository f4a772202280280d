// The trace interface: listeners, their indentation and the collection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commserver/frameworklib/Trace.h"
#include "commserver/frameworklib/TraceListener.h"
#include "commserver/frameworklib/TraceListenerCollection.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "platform/core/DebugOutput.h"

namespace {

using System::Diagnostics::CDefaultTraceListener;
using System::Diagnostics::CTrace;
using System::Diagnostics::CTraceListener;
using System::Diagnostics::CTraceListenerCollection;

// Checks how a trace listener indents and formats its output, how a collection walks and owns its
// listeners, and how the static trace creates and destroys its collection. A recording listener
// keeps each string that reaches its Write, in order, and reports its destruction through a
// counter held by the test. What the default listener sends to the debugger is caught by a hook.
// The last test ends the static trace itself, so it has to start it again before the fixture
// finishes.
class TraceTest : public kvfrmkltest::FrameworkTest {};

// Records what it is given to write, after the base class's indentation.
class RecordingListener : public CTraceListener {
 public:
  // The counter belongs to the caller and must outlive the listener, whose destructor raises it.
  explicit RecordingListener(int* destroyed = nullptr) : destroyed_(destroyed) {}
  ~RecordingListener() override {
    if (destroyed_) ++*destroyed_;
  }
  void Close() override {}
  void Flush() override {}
  using CTraceListener::Write;
  // The base call comes first. If an indent is due, it arrives here as a write of its own, so it
  // is recorded as a separate entry ahead of the message.
  void Write(std::string message) override {
    CTraceListener::Write(message);
    written.push_back(message);
  }
  std::vector<std::string> written;

 private:
  int* destroyed_;
};

struct TraceDebugCapture {
  // The hook gets this object's address, so the object must stay in place until its destructor
  // removes the hook.
  TraceDebugCapture() { plat::SetDebugOutputHook(&TraceDebugCapture::Hook, this); }
  ~TraceDebugCapture() { plat::SetDebugOutputHook(nullptr, nullptr); }
  static void Hook(void* user, std::string_view text) { static_cast<TraceDebugCapture*>(user)->text += text; }
  std::string text;
};

TEST_F(TraceTest, AfterALineTheNextWriteIsIndentedByLevelTimesSize) {
  RecordingListener listener;
  listener.put_IndentLevel(2);
  listener.put_IndentSize(4);
  listener.WriteLine("first");
  listener.Write("second");
  listener.Write("third");
  // Level 2 times size 4 gives eight spaces. A fresh listener starts with an indent due and
  // WriteLine makes one due again; "third" gets none because "second" did not end a line.
  EXPECT_EQ(listener.written,
            (std::vector<std::string>{"        ", "first\n", "        ", "second", "third"}));
}

struct IndentCase {
  const char* name;
  int level;
  int size;
  std::string indent;
};

class IndentTest : public kvfrmkltest::FrameworkTest, public ::testing::WithParamInterface<IndentCase> {};

TEST_P(IndentTest, TheIndentIsLevelTimesSizeSpacesOrNothing) {
  RecordingListener listener;
  listener.put_IndentLevel(GetParam().level);
  listener.put_IndentSize(GetParam().size);
  listener.Write("m");
  // Two entries even when the indent is empty: an empty string is still written for it.
  ASSERT_EQ(listener.written.size(), 2u);
  EXPECT_EQ(listener.written[0], GetParam().indent);
  EXPECT_FALSE(listener.get_NeedIndent());
}

// Only the product counts: -1 times 4 is negative and gives nothing, while -2 times -3 gives six
// spaces.
INSTANTIATE_TEST_SUITE_P(Indents, IndentTest,
                         ::testing::Values(IndentCase{"Default", 0, 4, ""}, IndentCase{"OneLevel", 1, 4, "    "},
                                           IndentCase{"NegativeLevel", -1, 4, ""},
                                           IndentCase{"NegativeBothMakeAPositiveProduct", -2, -3, "      "},
                                           IndentCase{"ThreeOfTwo", 3, 2, "      "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceTest, TheCategoryFormsPutTheCategoryFirst) {
  RecordingListener listener;
  // Switched off so that no indent entry comes before the first message; the WriteLine below
  // switches it on again.
  listener.put_NeedIndent(false);
  listener.Write("m", "cat");
  listener.WriteLine("n", "cat");
  EXPECT_EQ(listener.written, (std::vector<std::string>{" cat: m", " cat: n\n"}));
  EXPECT_TRUE(listener.get_NeedIndent());
}

TEST_F(TraceTest, TheDefaultListenerWritesToTheDebuggerUnindented) {
  TraceDebugCapture debug;
  CDefaultTraceListener listener;
  listener.put_IndentLevel(3);
  listener.Write("m", "cat");
  listener.WriteLine("line");
  listener.Fail("ignored");
  // Level 3 leaves no spaces here, and Fail adds no text.
  EXPECT_EQ(debug.text, " cat: mline\n");
}

TEST_F(TraceTest, ANameIsKept) {
  RecordingListener listener;
  // Called without an argument, put_Name reads the name.
  EXPECT_EQ(listener.put_Name(), "");
  listener.put_Name("listener one");
  EXPECT_EQ(listener.put_Name(), "listener one");
}

TEST_F(TraceTest, TheCollectionWalksItsListenersAndDestroysThemOnClear) {
  int destroyed = 0;
  CTraceListenerCollection collection;
  ASSERT_NE(collection.DefaultListener(), nullptr);
  // Add hands the listener over to the collection, which deletes it on Clear; deleting it here too
  // would free it twice.
  auto* a = new RecordingListener(&destroyed);
  auto* b = new RecordingListener(&destroyed);
  collection.Add(a);
  collection.Add(b);
  std::vector<CTraceListener*> walked;
  // Next returns the listener at the position and then moves on. At the end it returns null and
  // leaves the position there, so it can be called again.
  auto position = collection.Begin();
  EXPECT_EQ(collection.Current(position), collection.DefaultListener());
  while (CTraceListener* listener = collection.Next(position)) walked.push_back(listener);
  EXPECT_EQ(walked, (std::vector<CTraceListener*>{collection.DefaultListener(), a, b}));
  EXPECT_EQ(position, collection.End());
  EXPECT_EQ(collection.Current(position), nullptr);
  EXPECT_EQ(collection.Next(position), nullptr);
  collection.Clear();
  EXPECT_EQ(destroyed, 2);  // through the base class, derived destructors included
  // Clear takes the default listener out as well, leaving the collection empty.
  EXPECT_EQ(collection.Begin(), collection.End());
}

TEST_F(TraceTest, TheTraceKeepsItsListenersWhileTheFrameworkRunsAndWritesNothing) {
  ASSERT_NE(CTrace::m_Listeners, nullptr);
  EXPECT_EQ(CTrace::GetListeners(), CTrace::m_Listeners);
  int destroyed = 0;
  auto* listener = new RecordingListener(&destroyed);
  CTrace::m_Listeners->Add(listener);
  CTrace::WriteLine("nothing");
  CTrace::Write("nothing", "cat");
  // A false condition neither reaches the listeners nor stops the program.
  CTrace::Assert(false, "nothing");
  CTrace::Fail("nothing");
  EXPECT_TRUE(listener->written.empty());
  EXPECT_EQ(CTrace::get_IndentSize(), 5);
  EXPECT_FALSE(CTrace::get_AutoFlush());
  // The last stop destroys the listeners added.
  ASSERT_TRUE(InitFramework());
  // This pair of start and stop is nested in the fixture's own, so the listeners must survive it.
  ASSERT_TRUE(ExitFramework());
  EXPECT_EQ(destroyed, 0);
  // Destroys the collection together with the listener, whose pointer must not be used from here
  // on.
  CTrace::Terminate();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(CTrace::m_Listeners, nullptr);
  CTrace::Init();  // given back to the framework's stop
}

}  // namespace
