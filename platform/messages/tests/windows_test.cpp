/*
 * Exercises window classes and the life of a window, from creation through subclassing and lookup
 * to destruction. A class is registered first, windows are created from it by name, and it can be
 * unregistered only when they are gone. Many tests record what the procedure receives and compare
 * it with the expected messages. Because those procedures often refer to locals of the test, the
 * windows are destroyed before the test returns.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/messages/Messages.h"
#include "platform/messages/tests/MessageTestSupport.h"
#include "platform/sync/Thread.h"

namespace plat {
namespace {

using testsupport::RecordingClass;
using testsupport::UniqueClassName;

TEST(Classes, RegistrationRules) {
  // Registered names are shared between tests, so each needs one that nothing else has used.
  const std::string name = UniqueClassName("Rules");
  ASSERT_TRUE(RegisterClass(WindowClass{name, {}, false}));
  struct Case {
    const char* what;
    std::function<bool()> call;
    ErrorCode error;
  };
  std::string lower = name;
  // The cast matters because tolower is undefined for negative values, which a plain char may
  // hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"the same name again", [&] { return RegisterClass(WindowClass{name, {}, false}); }, err::ClassAlreadyExists},
      {"the same name in other case", [&] { return RegisterClass(WindowClass{lower, {}, false}); }, err::ClassAlreadyExists},
      {"an empty name", [] { return RegisterClass(WindowClass{"", {}, false}); }, err::InvalidParameter},
      {"a name over 256 bytes", [] { return RegisterClass(WindowClass{std::string(257, 'x'), {}, false}); }, err::InvalidParameter},
      {"unregistering an unknown class", [] { return UnregisterClass("NoSuchClass_x"); }, err::ClassDoesNotExist},
      {"a window of an unknown class", [] { return static_cast<bool>(CreateWindow("NoSuchClass_x")); }, err::ClassDoesNotExist},
  };
  // The error is read straight after the call, before another call can change it.
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(LastError(), c.error) << c.what;
  }
  const WindowHandle hwnd = CreateWindow(lower);
  ASSERT_TRUE(hwnd) << "class names compare without regard to case";
  // The window was created through the lower-case name, but the class keeps the spelling it was
  // registered with.
  EXPECT_EQ(GetClassName(hwnd), name);
  // A class with a window cannot go; once the window is destroyed, the same call succeeds, in
  // either case of the name.
  EXPECT_FALSE(UnregisterClass(name));
  EXPECT_EQ(LastError(), kErrorClassHasWindows);
  DestroyWindow(hwnd);
  EXPECT_TRUE(UnregisterClass(lower));
  EXPECT_TRUE(RegisterClass(WindowClass{name, {}, false})) << "registrable again once gone";
  EXPECT_TRUE(UnregisterClass(name));
}

TEST(Handles, OfDestroyedWindowsStayDeadAndAreNeverReused) {
  RecordingClass cls("Handles");
  std::set<std::uint64_t> seen;
  std::vector<WindowHandle> dead;
  for (int i = 0; i < 1000; ++i) {
    const WindowHandle hwnd = CreateWindow(cls.name());
    ASSERT_TRUE(hwnd);
    // insert reports false for a value already in the set, so one reuse among the 1000 handles
    // would be caught.
    EXPECT_TRUE(seen.insert(hwnd.value).second) << "handle given twice";
    ASSERT_TRUE(DestroyWindow(hwnd));
    // Keeps ten handles, from rounds 0, 100 and so on to 900. They are tested only after all the
    // later windows were created, so a handle that came back to life through a reused slot would
    // show.
    if (i % 100 == 0) dead.push_back(hwnd);
  }
  for (const WindowHandle hwnd : dead) {
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(LastError(), err::InvalidWindowHandle);
    EXPECT_FALSE(SetWindowText(hwnd, "x"));
    EXPECT_EQ(LastError(), err::InvalidWindowHandle);
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_EQ(LastError(), err::InvalidWindowHandle);
  }
}

TEST(Destroying, SendsDestroyToTheWindowThenItsChildrenAndDropsTheirMessages) {
  std::vector<std::pair<WindowHandle, MessageId>> order;
  const std::string name = UniqueClassName("Tree");
  ASSERT_TRUE(RegisterClass(WindowClass{name, [&](WindowHandle h, MessageId m, WParam w, LParam l) -> LResult {
                                          // Both messages are recorded because they run through
                                          // the tree in opposite directions.
                                          if (m == WM_DESTROY || m == WM_NCDESTROY) order.emplace_back(h, m);
                                          return DefWindowProc(h, m, w, l);
                                        },
                                        false}));
  const WindowHandle parent = CreateWindow(name);
  const WindowHandle child = CreateWindow(name, {}, parent);
  const WindowHandle grandchild = CreateWindow(name, {}, child);
  ASSERT_TRUE(parent && child && grandchild);
  EXPECT_EQ(GetParent(grandchild), child);
  // Three things are pending when the tree goes: a message for the child, one for the thread and a
  // timer on the grandchild. Only the thread's message may survive.
  ASSERT_TRUE(PostMessage(child, WM_USER, 0, 0));
  ASSERT_TRUE(PostMessage({}, WM_USER + 1, 0, 0));
  ASSERT_TRUE(SetTimer(grandchild, 1, 100));

  ASSERT_TRUE(DestroyWindow(parent));
  // WM_DESTROY runs from the parent down, and WM_NCDESTROY from the innermost window up, so the
  // parent receives both the first message and the last.
  const std::vector<std::pair<WindowHandle, MessageId>> expected = {
      {parent, WM_DESTROY}, {child, WM_DESTROY}, {grandchild, WM_DESTROY},
      {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (const WindowHandle h : {parent, child, grandchild}) EXPECT_FALSE(IsWindow(h));
  Message m;
  ASSERT_TRUE(PeekMessage(m, {}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1) << "only the thread's own message is left";
  EXPECT_FALSE(PeekMessage(m, {}, 0, 0, PM_REMOVE));
  EXPECT_EQ(NextTimerDelayMs(), kInfinite) << "the timer went with its window";
  EXPECT_TRUE(UnregisterClass(name));
}

TEST(Destroying, IsForTheOwningThreadOnly) {
  RecordingClass cls("OwnerOnly");
  const WindowHandle hwnd = CreateWindow(cls.name());
  // Starts as true so that the false expected below must come from DestroyWindow.
  bool destroyed = true;
  ErrorCode error = 0;
  Thread other([&] {
    destroyed = DestroyWindow(hwnd);
    // Read on the thread whose call failed, right after that call.
    error = LastError();
  });
  ASSERT_TRUE(other.Join());
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, err::AccessDenied);
  EXPECT_TRUE(IsWindow(hwnd));
  // WM_CLOSE's default handling destroys the window.
  EXPECT_EQ(SendMessage(hwnd, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Creating, AProcedureThatRefusesCreateLeavesNoWindow) {
  const std::string name = UniqueClassName("Refuse");
  ASSERT_TRUE(RegisterClass(WindowClass{name, [](WindowHandle h, MessageId m, WParam w, LParam l) -> LResult {
                                          // Answering WM_CREATE with -1 refuses the window.
                                          // CreateWindow then returns an empty handle, and the
                                          // half-made window must not keep its class in use.
                                          return m == WM_CREATE ? -1 : DefWindowProc(h, m, w, l);
                                        },
                                        false}));
  EXPECT_FALSE(CreateWindow(name));
  EXPECT_EQ(LastError(), err::GenFailure);
  EXPECT_TRUE(UnregisterClass(name)) << "no window of the class is left behind";
}

TEST(Creating, CreateGetsTheCreationParameterAndAChildNeedsALiveParent) {
  LParam got = 0;
  const std::string name = UniqueClassName("Param");
  ASSERT_TRUE(RegisterClass(WindowClass{name, [&](WindowHandle h, MessageId m, WParam w, LParam l) -> LResult {
                                          // In Win32 the lParam of WM_CREATE points to a
                                          // CREATESTRUCT; here it is the creation parameter
                                          // itself.
                                          if (m == WM_CREATE) got = l;
                                          return DefWindowProc(h, m, w, l);
                                        },
                                        false}));
  const WindowHandle hwnd = CreateWindow(name, "t", {}, 0x5EED);
  // WM_CREATE is handled before CreateWindow returns, so the value is already there.
  EXPECT_EQ(got, 0x5EED);
  DestroyWindow(hwnd);
  // The handle of a destroyed window is refused as a parent; the new window does not quietly
  // become a top-level one.
  EXPECT_FALSE(CreateWindow(name, "orphan", hwnd));
  EXPECT_EQ(LastError(), err::InvalidWindowHandle);
  EXPECT_TRUE(UnregisterClass(name));
}

TEST(Subclassing, TheNewProcedureCanPassMessagesToTheOldOne) {
  RecordingClass cls("Subclass", [](WindowHandle h, MessageId m, WParam w, LParam l) -> LResult {
    return m == WM_USER ? 1 : DefWindowProc(h, m, w, l);
  });
  const WindowHandle hwnd = CreateWindow(cls.name());
  // Declared on its own because the new procedure captures it by reference, while its value is
  // known only once SetWindowProc has returned the old procedure.
  WindowProc original;
  original = SetWindowProc(hwnd, [&original](WindowHandle h, MessageId m, WParam w, LParam l) -> LResult {
    if (m == WM_USER + 1) return 2;
    return CallWindowProc(original, h, m, w, l);
  });
  ASSERT_TRUE(original);
  EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 0, 0), 2);
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 1);
  EXPECT_EQ(cls.UserMessages().size(), 1u) << "only the passed-on message reached the class procedure";
  // The replacement refers to the local original, so the old procedure is put back before the
  // window is destroyed and its last messages are sent.
  SetWindowProc(hwnd, original);
  DestroyWindow(hwnd);
}

TEST(Properties, TitleAndUserData) {
  RecordingClass cls("Props");
  const WindowHandle hwnd = CreateWindow(cls.name(), "first");
  EXPECT_EQ(GetWindowText(hwnd), "first");
  EXPECT_TRUE(SetWindowText(hwnd, "second"));
  EXPECT_EQ(GetWindowText(hwnd), "second");
  // Returns the previous value: 0 for a new window, then 77 when 78 replaces it.
  EXPECT_EQ(SetWindowUserData(hwnd, 77), 0);
  EXPECT_EQ(SetWindowUserData(hwnd, 78), 77);
  EXPECT_EQ(GetWindowUserData(hwnd), 78);
  EXPECT_EQ(GetWindowThreadId(hwnd), CurrentThreadId());
  DestroyWindow(hwnd);
}

TEST(Finding, TopLevelWindowsByClassAndTitle) {
  testsupport::ScopedRuntimeRoot runtime;
  RecordingClass cls("Find");
  RecordingClass other("FindOther");
  const WindowHandle plain = CreateWindow(cls.name(), "Main");
  const WindowHandle titled = CreateWindow(cls.name(), "Second");
  // The child's class differs from its parent's, so a search for that class can match only the
  // child, and must find nothing.
  const WindowHandle child = CreateWindow(other.name(), "Child", plain);
  std::string upper = cls.name();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string cls;
    // No value means any title, which is not the same as searching for an empty one.
    std::optional<std::string_view> title;
    WindowHandle expected;
  };
  // Both top-level windows share a class, so a search without a title has two candidates and is
  // expected to give plain, the one created first.
  const Case cases[] = {
      {cls.name(), std::nullopt, plain},
      {upper, std::nullopt, plain},
      {cls.name(), "Second", titled},
      {cls.name(), "second", {}},  // titles compare exactly
      {cls.name(), "Nothing", {}},
      {other.name(), std::nullopt, {}},  // children are not top-level windows
      {"NoSuchClass_y", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindWindow(c.cls, c.title), c.expected) << c.cls << " " << c.title.value_or("(any)");
  }
  DestroyWindow(plain);
  // With plain gone, the same search moves on to the remaining window.
  EXPECT_EQ(FindWindow(cls.name()), titled);
  DestroyWindow(titled);
  // The child was never destroyed by name; it went when its parent plain did.
  EXPECT_FALSE(IsWindow(child));
}

}  // namespace
}  // namespace plat
