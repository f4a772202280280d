/*
 * Checks the bounded queue between tracing callers and the writer: what it accepts, what it counts
 * and when its event is set. Push adds a line or refuses it, and TakeAll hands over the pending
 * ones in order.
 */
#include "connect/app/tracelog/LogQueue.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using nuvgprs::tracelog::LogQueue;
using nuvgprs::tracelog::LogStatistics;

// The statistics are peak, posted and dropped; refused lines count as posted too, hence 1026.
TEST(LogQueueTest, TheLineAfter1024PendingIsDroppedAndCounted) {
  LogQueue queue;
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(queue.Push("line " + std::to_string(i)));
  EXPECT_FALSE(queue.Push("one too many"));
  EXPECT_FALSE(queue.Push("and another"));
  EXPECT_EQ(queue.Statistics(), (LogStatistics{1024, 1026, 2}));
  std::vector<std::string> taken;
  ASSERT_TRUE(queue.TakeAll(taken));
  ASSERT_EQ(taken.size(), 1024u);
  EXPECT_EQ(taken.front(), "line 0");
  EXPECT_EQ(taken.back(), "line 1023");
  EXPECT_TRUE(queue.Push("room again"));
}

// The total of posted lines goes on, 5 + 1 = 6, while the peak starts over.
TEST(LogQueueTest, PeakRestartsAtOneWheneverTheQueueRanEmpty) {
  LogQueue queue;
  std::vector<std::string> taken;
  for (int i = 0; i < 5; ++i) queue.Push("x");
  EXPECT_EQ(queue.Statistics().peakDepth, 5u);
  ASSERT_TRUE(queue.TakeAll(taken));
  taken.clear();
  queue.Push("y");
  EXPECT_EQ(queue.Statistics(), (LogStatistics{1, 6, 0}));
  queue.Push("z");
  EXPECT_EQ(queue.Statistics().peakDepth, 2u);
}

// A writer must call TakeAll until it returns false, or the event stays set.
TEST(LogQueueTest, PendingEventFollowsTheQueue) {
  LogQueue queue;
  std::vector<std::string> taken;
  EXPECT_FALSE(queue.pendingEvent().IsSet());
  queue.Push("a");
  EXPECT_TRUE(queue.pendingEvent().IsSet());
  ASSERT_TRUE(queue.TakeAll(taken));
  EXPECT_TRUE(queue.pendingEvent().IsSet());  // reset only once the queue is found empty
  taken.clear();
  EXPECT_FALSE(queue.TakeAll(taken));
  EXPECT_FALSE(queue.pendingEvent().IsSet());
  queue.Push("b");
  EXPECT_TRUE(queue.pendingEvent().IsSet());
}

}  // namespace
