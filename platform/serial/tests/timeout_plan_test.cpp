// How the port's time-outs turn into waits for one read or write.
#include "platform/serial/TimeoutPlan.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

// Stands for "no limit" in the expected totals and intervals below.
constexpr std::uint32_t kNone = TimeoutPlan::kNone;

TEST(TimeoutPlanTest, Reads) {
  struct Case {
    const char* what;
    // In the rows: interval, read multiplier, read constant, write multiplier, write constant, in
    // milliseconds.
    CommTimeouts timeouts;
    std::uint32_t count;
    TimeoutPlan expected;
  };
  // The read total is multiplier * count + constant: 10 * 7 + 50 gives 120. With multiplier and
  // constant both zero there is no total limit, and 0x10000000 * 100 no longer fits 32 bits, so it
  // gives none either.
  const Case cases[] = {
      {"the serial channel's defaults", {25, 0, 3000, 2, 100}, 100, {false, false, 3000, 25}},
      {"multiplier counts per byte", {0, 10, 50, 0, 0}, 7, {false, false, 120, kNone}},
      {"all zero: wait for every byte", {0, 0, 0, 0, 0}, 10, {false, false, kNone, kNone}},
      {"interval only", {40, 0, 0, 0, 0}, 10, {false, false, kNone, 40}},
      {"MAXDWORD interval, no totals: return at once", {kMaxDword, 0, 0, 0, 0}, 10, {true, false, kNone, kNone}},
      {"MAXDWORD interval and multiplier: first byte within the constant",
       {kMaxDword, kMaxDword, 1, 5, 300},
       30720,
       {false, true, 1, kNone}},
      {"MAXDWORD interval and multiplier with a MAXDWORD constant is no special case",
       {kMaxDword, kMaxDword, kMaxDword, 0, 0},
       1,
       {false, false, kNone, kMaxDword}},
      {"MAXDWORD interval with a plain constant", {kMaxDword, 0, 500, 0, 0}, 4, {false, false, 500, kMaxDword}},
      {"a total past 32 bits is no limit", {0, 0x10000000, 0, 0, 0}, 100, {false, false, kNone, kNone}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TimeoutPlan plan = PlanRead(c.timeouts, c.count);
    EXPECT_EQ(plan.immediate, c.expected.immediate);
    EXPECT_EQ(plan.returnOnFirst, c.expected.returnOnFirst);
    EXPECT_EQ(plan.totalMs, c.expected.totalMs);
    EXPECT_EQ(plan.intervalMs, c.expected.intervalMs);
  }
}

TEST(TimeoutPlanTest, Writes) {
  // 2 ms for each of 3 bytes plus 100 gives 106; the read fields play no part.
  EXPECT_EQ(PlanWrite({25, 0, 3000, 2, 100}, 3).totalMs, 106u);
  EXPECT_EQ(PlanWrite({0, 0, 0, 0, 0}, 3).totalMs, kNone);
  // A multiplier with no bytes to write is a real limit of 0 ms, unlike the line above, where both
  // write fields are zero.
  EXPECT_EQ(PlanWrite({0, 0, 0, 5, 0}, 0).totalMs, 0u);
  // kMaxDword * 2 + 1 passes 32 bits and so counts as no limit.
  EXPECT_EQ(PlanWrite({0, 0, 0, kMaxDword, 1}, 2).totalMs, kNone);
}

}  // namespace
}  // namespace plat
