// The task and shell allocator: sizes, foreign and double frees, and blocks
// allocated by one thread and freed by another.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/com/Malloc.h"

namespace {

// Checks the task allocator through its free functions and through the IMalloc interface, which
// must agree about the same blocks. Pointers that are not live blocks are offered as well, and
// have to be told apart without harm. The second test frees in one thread what another allocated.
TEST(TaskAllocatorTest, BlocksKnowTheirSizeAndForeignMemoryIsLeftAlone) {
  plat::IMalloc* malloc = nullptr;
  ASSERT_EQ(plat::SHGetMalloc(&malloc), plat::S_OK);
  ASSERT_NE(malloc, nullptr);
  EXPECT_EQ(plat::SHGetMalloc(nullptr), plat::E_POINTER);

  void* block = plat::CoTaskMemAlloc(40);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, 40);
  EXPECT_EQ(malloc->GetSize(block), 40u);
  EXPECT_EQ(malloc->DidAlloc(block), 1);
  void* grown = plat::CoTaskMemRealloc(block, 4000);
  ASSERT_NE(grown, nullptr);
  // Byte 39 is the last of the original 40, so the contents moved with the block.
  EXPECT_EQ(static_cast<unsigned char*>(grown)[39], 0x5A);
  EXPECT_EQ(malloc->GetSize(grown), 4000u);
  plat::CoTaskMemFree(grown);
  // Nothing was allocated since the free, so the address cannot belong to a new block.
  EXPECT_EQ(malloc->DidAlloc(grown), 0);
  plat::CoTaskMemFree(grown);  // a second free does nothing

  int local = 0;
  EXPECT_EQ(malloc->DidAlloc(&local), 0);
  EXPECT_EQ(malloc->GetSize(&local), static_cast<std::size_t>(-1));
  malloc->Free(&local);  // not ours: ignored
  EXPECT_EQ(plat::CoTaskMemRealloc(&local, 10), nullptr);
  // Null has an answer of its own, apart from the 0 for foreign memory.
  EXPECT_EQ(malloc->DidAlloc(nullptr), -1);
  plat::CoTaskMemFree(nullptr);

  void* empty = malloc->Alloc(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(malloc->GetSize(empty), 0u);
  // Null means here that the block was freed, not that the call failed.
  EXPECT_EQ(malloc->Realloc(empty, 0), nullptr);  // freed
  EXPECT_EQ(malloc->DidAlloc(empty), 0);
}

TEST(TaskAllocatorTest, BlocksCrossThreads) {
  std::vector<void*> blocks(200, nullptr);
  std::thread maker([&] {
    for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = plat::CoTaskMemAlloc(i + 1);
  });
  // Joining before the second thread starts lets the vector pass between them without a lock.
  maker.join();
  std::thread freer([&] {
    for (void* block : blocks) plat::CoTaskMemFree(block);
  });
  freer.join();
  plat::IMalloc* malloc = nullptr;
  ASSERT_EQ(plat::SHGetMalloc(&malloc), plat::S_OK);
  for (void* block : blocks) EXPECT_EQ(malloc->DidAlloc(block), 0);
}

}  // namespace
