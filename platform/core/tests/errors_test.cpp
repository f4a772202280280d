/*
 * Pins the numeric values callers depend on and the separation of last errors between threads.
 */
#include "platform/core/Errors.h"

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(Errors, NumbersCallersCompareAgainst) {
  struct Case { int errnoValue; plat::ErrorCode code; };
  const Case cases[] = {{ENOENT, 2}, {EACCES, 5}, {EBUSY, 170}, {ENOSPC, 112}, {EEXIST, 183}};
  for (const auto& c : cases) EXPECT_EQ(plat::ErrorFromErrno(c.errnoValue), c.code) << c.errnoValue;
}

TEST(Errors, LastErrorIsPerThread) {
  plat::SetLastError(plat::err::MoreData);
  // A new thread must start at Success although this one has just set MoreData.
  std::thread([] { EXPECT_EQ(plat::LastError(), plat::err::Success); }).join();
  EXPECT_EQ(plat::LastError(), 234u);
  EXPECT_EQ(plat::ErrorText(259), "error 259: no more items");
}

}  // namespace
