// The byte collection and the block list: contents, copies, reading across
// blocks, releasing, taking the whole queue.
#include <gtest/gtest.h>

#include <string>

#include "commserver/frameworklib/DataBlockLinkedList.h"
#include "commserver/frameworklib/DataCollection.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"

namespace {

using System::Collection::FDataBlockLinkedList;
using System::Collection::FDataCollection;

const unsigned char* BytesOf(const char* s) { return reinterpret_cast<const unsigned char*>(s); }
// The block list's Add is handed a non-const pointer, so its input comes from a std::string's own
// buffer rather than from a literal.
unsigned char* MutableBytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

class CollectionsTest : public kvfrmkltest::FrameworkTest {};

TEST_F(CollectionsTest, CollectionGrowsCopiesAndClears) {
  FDataCollection c(BytesOf("abc"), 3);
  EXPECT_EQ(c.Add(BytesOf("de"), 2), 5u);
  // A null pointer adds nothing even with a count of 4; Add answers the unchanged total, 5.
  EXPECT_EQ(c.Add(nullptr, 4), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.get_Data()), c.get_Count()), "abcde");
  unsigned char v = 0;
  // Index 4 is the last of five bytes and index 5 the first past the end, which get_At refuses.
  EXPECT_TRUE(c.get_At(4, v));
  EXPECT_EQ(v, 'e');
  EXPECT_FALSE(c.get_At(5, v));

  unsigned char* copy = nullptr;
  unsigned count = 0;
  // This Clone hands over an array that the caller frees with delete[]; the form without arguments
  // returns a heap object that the caller deletes.
  ASSERT_TRUE(c.Clone(copy, count));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy), count), "abcde");
  delete[] copy;
  FDataCollection* clone = c.Clone();
  ASSERT_NE(clone, nullptr);
  c.Clear();
  EXPECT_EQ(clone->get_Count(), 5u);  // a copy, not a share
  delete clone;

  EXPECT_EQ(c.get_Count(), 0u);
  EXPECT_EQ(c.get_Data(), nullptr);
  // Cloning an empty collection fails but still writes both outputs: until here copy holds the
  // pointer freed above and count holds 5.
  EXPECT_FALSE(c.Clone(copy, count));
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(count, 0u);
  FDataCollection empty(nullptr, 7);
  EXPECT_EQ(empty.get_Count(), 0u);
}

TEST_F(CollectionsTest, CollectionRefusesACountPast32Bits) {
  // With 3 bytes held, adding 0xFFFFFFFE more would make 0x100000001, which wraps to 1 in 32 bits.
  // The refused Add answers the old count, 3, and logs one message.
  FDataCollection c(BytesOf("abc"), 3);
  // The count is checked before a byte is read.
  EXPECT_EQ(c.Add(BytesOf("x"), 0xFFFFFFFEu), 3u);
  EXPECT_EQ(c.get_Count(), 3u);
  EXPECT_EQ(log().Messages().size(), 1u);
}

// Blocks of 3 and 5 bytes.
void FillThreeAndFive(FDataBlockLinkedList& q) {
  // Both strings die when this function returns, yet the tests read the bytes afterwards, so they
  // depend on Add copying its input.
  std::string a = "abc";
  std::string b = "defgh";
  q.Add(MutableBytesOf(a), 3);
  q.Add(MutableBytesOf(b), 5);
}

// Returns up to `size` bytes without consuming them. The buffer is made as long as the request and
// then cut to `copied`, so asking for 100 with 4 left gives a string of 4.
std::string Peek(FDataBlockLinkedList& q, std::uint64_t size) {
  std::string out(size, '\0');
  std::uint64_t copied = 0;
  (void)q.GetDataBlock(reinterpret_cast<unsigned char*>(out.data()), size, copied);
  out.resize(copied);
  return out;
}

TEST_F(CollectionsTest, BlockListPeeksAcrossBlocksAndReleases) {
  FDataBlockLinkedList q;
  FillThreeAndFive(q);
  EXPECT_EQ(q.GetFullDataLength(), 8);
  // Six bytes take the whole first block and three bytes of the second.
  EXPECT_EQ(Peek(q, 6), "abcdef");
  EXPECT_EQ(q.GetFullDataLength(), 8);  // nothing consumed
  // Releasing 4 drops "abc" and the "d" of the next block, so the following peek starts inside a
  // block.
  EXPECT_TRUE(q.ReleaseDataBlock(4));
  EXPECT_EQ(q.GetFullDataLength(), 4);
  EXPECT_EQ(Peek(q, 100), "efgh");
  // Releasing more than is held answers false but still empties the queue: 4 bytes were left and
  // 10 were asked for.
  EXPECT_FALSE(q.ReleaseDataBlock(10));
  EXPECT_EQ(q.GetFullDataLength(), 0);
  EXPECT_FALSE(q.ReleaseDataBlock(1));
  // The 9 is there to be overwritten: a failed GetDataBlock must set the count to 0.
  std::uint64_t copied = 9;
  unsigned char byte = 0;
  EXPECT_FALSE(q.GetDataBlock(&byte, 1, copied));
  EXPECT_EQ(copied, 0u);
}

TEST_F(CollectionsTest, BlockListTakesBytesOneByOne) {
  FDataBlockLinkedList q;
  FillThreeAndFive(q);
  std::string taken;
  unsigned char b = 'x';
  while (q.NextDataElement(&b)) taken += static_cast<char>(b);
  EXPECT_EQ(taken, "abcdefgh");
  // The call that finds the queue empty also clears its output; otherwise b would still be 'h'.
  EXPECT_EQ(b, 0);
  EXPECT_EQ(q.GetFullDataLength(), 0);
  // Emptied, the queue takes new blocks as before.
  std::string more = "z";
  q.Add(MutableBytesOf(more), 1);
  EXPECT_TRUE(q.NextDataElement(&b));
  EXPECT_EQ(b, 'z');
}

TEST_F(CollectionsTest, BlockListPopsTheWholeChain) {
  FDataBlockLinkedList q;
  // A non-null start value that is never dereferenced; it shows that a failed pop sets the pointer
  // to null.
  FDataBlockLinkedList* list = reinterpret_cast<FDataBlockLinkedList*>(1);
  EXPECT_FALSE(q.PopDataList_NF(list));
  EXPECT_EQ(list, nullptr);

  FillThreeAndFive(q);
  // One byte is released first so that the popped chain starts with a partly read block: 8 - 1 = 7
  // bytes, and the read position moves with them.
  ASSERT_TRUE(q.ReleaseDataBlock(1));
  ASSERT_TRUE(q.PopDataList_NF(list));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(q.GetFullDataLength(), 0);
  EXPECT_EQ(list->GetFullDataLength(), 7);
  EXPECT_EQ(Peek(*list, 10), "bcdefgh");
  delete list;
}

TEST_F(CollectionsTest, AppendingAListCopiesOnlyItsUnreadBytes) {
  FDataBlockLinkedList other;
  FillThreeAndFive(other);
  // Of "abc" only "c" stays unread, so `other` holds 1 + 5 = 6 bytes and q ends with 2 + 6 = 8.
  ASSERT_TRUE(other.ReleaseDataBlock(2));
  FDataBlockLinkedList q;
  std::string head = "12";
  q.Add(MutableBytesOf(head), 2);
  q.Add(&other);
  EXPECT_EQ(q.GetFullDataLength(), 8);
  EXPECT_EQ(Peek(q, 100), "12cdefgh");
  EXPECT_EQ(other.GetFullDataLength(), 6);  // unchanged
  q.Release();
  EXPECT_EQ(q.GetFullDataLength(), 0);
  q.Add(nullptr, 5);
  EXPECT_EQ(q.GetFullDataLength(), 0);
}

}  // namespace
