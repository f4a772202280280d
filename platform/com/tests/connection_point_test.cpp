// Connection points: finding an event interface's point, advising sinks
// that do and do not speak it, cookies, and the references the point holds.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/com/ConnectionPoint.h"

namespace {

// Follows event sinks through a connection point, from the search by interface identifier to
// Advise, a round of events and Unadvise by cookie. The sinks count their own references and
// calls, which lets the test see what the point holds and whom an event reaches. One sink denies
// the event interface, to show that Advise asks before it accepts.
struct IPointTestEvents : plat::IUnknown {
  static constexpr plat::IID kIid = plat::ParseGuid("{6C1D0A10-3E2B-4F5A-8B7C-9D0E1F2A3B4C}");
  virtual void ListChanged() = 0;

 protected:
  ~IPointTestEvents() = default;
};

class PointTestSink final : public IPointTestEvents {
 public:
  explicit PointTestSink(bool speaksEvents) : speaksEvents_(speaksEvents) {}
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    // A sink that does not speak the events still answers for IUnknown, so it can be offered to
    // Advise and is refused only when asked for the event interface.
    if (iid == plat::IUnknown::kIid || (speaksEvents_ && iid == IPointTestEvents::kIid)) {
      *out = static_cast<IPointTestEvents*>(this);
      AddRef();
      return plat::S_OK;
    }
    *out = nullptr;
    return plat::E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return ++refs; }
  std::uint32_t Release() override { return --refs; }  // owned by the test
  void ListChanged() override { ++calls; }
  // Starts at one for the test itself: 2 means that the point holds a reference, 1 that it holds
  // none.
  std::atomic<std::uint32_t> refs{1};
  int calls = 0;

 private:
  bool speaksEvents_;
};

TEST(ConnectionPointTest, SinksAdvisedAndTakenBackByCookie) {
  const plat::IID other = plat::ParseGuid("{6C1D0A11-3E2B-4F5A-8B7C-9D0E1F2A3B4C}");
  plat::ConnectionPointContainer container({IPointTestEvents::kIid});
  plat::IConnectionPoint* point = nullptr;
  EXPECT_EQ(container.FindConnectionPoint(other, &point), plat::CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point, nullptr);
  ASSERT_EQ(container.FindConnectionPoint(IPointTestEvents::kIid, &point), plat::S_OK);
  plat::IID offered{};
  EXPECT_EQ(point->GetConnectionInterface(&offered), plat::S_OK);
  EXPECT_EQ(offered, IPointTestEvents::kIid);

  PointTestSink first(true);
  PointTestSink second(true);
  PointTestSink mute(false);
  std::uint32_t cookie1 = 0;
  std::uint32_t cookie2 = 0;
  // Starts at 99 so that the zero afterwards shows a refused Advise clearing the cookie.
  std::uint32_t refused = 99;
  ASSERT_EQ(point->Advise(&first, &cookie1), plat::S_OK);
  ASSERT_EQ(point->Advise(&second, &cookie2), plat::S_OK);
  EXPECT_EQ(point->Advise(&mute, &refused), plat::CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(refused, 0u);
  EXPECT_NE(cookie1, 0u);
  EXPECT_NE(cookie1, cookie2);
  EXPECT_EQ(first.refs.load(), 2u);  // the point holds one
  EXPECT_EQ(mute.refs.load(), 1u);

  // The cast without a query rests on Advise having turned away sinks that do not answer for this
  // interface.
  for (const auto& sink : container.Point(IPointTestEvents::kIid)->Sinks())
    static_cast<IPointTestEvents*>(sink.Get())->ListChanged();
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);

  // A cookie is good for one Unadvise; used again, it fares like 12345, which was never handed
  // out.
  EXPECT_EQ(point->Unadvise(cookie1), plat::S_OK);
  EXPECT_EQ(point->Unadvise(cookie1), plat::CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(12345), plat::CONNECT_E_NOCONNECTION);
  EXPECT_EQ(first.refs.load(), 1u);
  // Gives back the reference that FindConnectionPoint handed out in the raw pointer.
  point->Release();
  // The container's end releases the sinks still advised.
  EXPECT_EQ(second.refs.load(), 2u);
}

}  // namespace
