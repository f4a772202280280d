/*
 * Pins down what the Interlocked calls return and store for signed 32-bit and 64-bit and unsigned
 * 32-bit integers. Each typed test runs once per width, covering single calls, wrap-around at the
 * limits and concurrent updates of one counter.
 */
#include "platform/sync/Interlocked.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace plat {
namespace {

template <class T>
class InterlockedTest : public testing::Test {};
using Widths = testing::Types<std::int32_t, std::int64_t, std::uint32_t>;
TYPED_TEST_SUITE(InterlockedTest, Widths);

TYPED_TEST(InterlockedTest, ResultsOfEachCall) {
  using T = TypeParam;
  T v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), T{6});
  EXPECT_EQ(InterlockedDecrement(&v), T{5});
  // Unlike increment and decrement, which return the new value, this returns the value from before
  // the addition.
  EXPECT_EQ(InterlockedExchangeAdd(&v, T{10}), T{5});
  EXPECT_EQ(v, T{15});
  EXPECT_EQ(InterlockedExchange(&v, T{3}), T{15});
  EXPECT_EQ(v, T{3});
  // The new value comes before the comparand: 3 is not 4, so 9 is not stored.
  EXPECT_EQ(InterlockedCompareExchange(&v, T{9}, T{4}), T{3});  // no match: unchanged
  EXPECT_EQ(v, T{3});
  EXPECT_EQ(InterlockedCompareExchange(&v, T{9}, T{3}), T{3});
  EXPECT_EQ(v, T{9});
}

TYPED_TEST(InterlockedTest, WrapsAround) {
  using T = TypeParam;
  T v = std::numeric_limits<T>::max();
  EXPECT_EQ(InterlockedIncrement(&v), std::numeric_limits<T>::min());
  EXPECT_EQ(InterlockedDecrement(&v), std::numeric_limits<T>::max());
}

TYPED_TEST(InterlockedTest, NoIncrementIsLostBetweenThreads) {
  using T = TypeParam;
  T counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // Each pass adds a net 1, so four threads reach 4 * 50,000 = 200,000.
      for (int i = 0; i < 50'000; ++i) {
        (void)InterlockedIncrement(&counter);
        (void)InterlockedIncrement(&counter);
        (void)InterlockedDecrement(&counter);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, T{200'000});
}

}  // namespace
}  // namespace plat
