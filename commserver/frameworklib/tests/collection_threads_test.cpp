// The shared containers across threads: a block list filled by one thread
// and drained by another with every way of taking bytes, unique keys from
// sixteen threads at once, and one converter used by many threads. Run
// under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commserver/frameworklib/DataBlockLinkedList.h"
#include "commserver/frameworklib/DataCollection.h"
#include "commserver/frameworklib/GsmConv.h"
#include "commserver/frameworklib/TextUtils.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"

namespace {

using System::Collection::FDataBlockLinkedList;

// The byte at a position of the stream: no period short enough to hide a
// lost or repeated block.
unsigned char StreamByteAt(std::uint64_t i) { return static_cast<unsigned char>((i * 7 + i / 251) & 0xFF); }

class CollectionThreadsTest : public kvfrmkltest::FrameworkTest {};

TEST_F(CollectionThreadsTest, BlockListLosesAndReordersNothing) {
  constexpr std::uint64_t kTotal = 1'000'000;
  FDataBlockLinkedList queue;
  std::thread producer([&queue] {
    std::vector<unsigned char> chunk;
    std::uint64_t next = 0;
    for (unsigned round = 0; next < kTotal; ++round) {
      const std::uint64_t size = std::min<std::uint64_t>(1 + (round * 37) % 4096, kTotal - next);
      chunk.resize(size);
      for (std::uint64_t i = 0; i < size; ++i) chunk[i] = StreamByteAt(next + i);
      queue.Add(chunk.data(), size);
      next += size;
    }
  });

  std::vector<unsigned char> received;
  received.reserve(kTotal);
  std::vector<unsigned char> buffer(3000);
  for (unsigned round = 0; received.size() < kTotal; ++round) {
    switch (round % 3) {
      case 0: {  // peek, then release what was copied
        std::uint64_t copied = 0;
        if (queue.GetDataBlock(buffer.data(), 1 + round % buffer.size(), copied)) {
          received.insert(received.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(copied));
          EXPECT_TRUE(queue.ReleaseDataBlock(copied));
        }
        break;
      }
      case 1: {  // byte by byte
        unsigned char b = 0;
        for (int i = 0; i < 100 && queue.NextDataElement(&b); ++i) received.push_back(b);
        break;
      }
      default: {  // the whole queue at once
        FDataBlockLinkedList* taken = nullptr;
        if (queue.PopDataList_NF(taken)) {
          ASSERT_NE(taken, nullptr);
          const std::int64_t length = taken->GetFullDataLength();
          unsigned char b = 0;
          while (taken->NextDataElement(&b)) received.push_back(b);
          EXPECT_EQ(taken->GetFullDataLength(), 0);
          EXPECT_GT(length, 0);
          delete taken;
        }
        break;
      }
    }
    if (received.size() > kTotal) break;
  }
  producer.join();
  ASSERT_EQ(received.size(), kTotal);
  std::uint64_t wrong = 0;
  for (std::uint64_t i = 0; i < kTotal; ++i) wrong += received[i] != StreamByteAt(i) ? 1 : 0;
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(queue.GetFullDataLength(), 0);
}

TEST_F(CollectionThreadsTest, CollectionAddsFromManyThreads) {
  System::Collection::FDataCollection collection;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&collection, t] {
      const unsigned char bytes[3] = {static_cast<unsigned char>(t), static_cast<unsigned char>(t),
                                      static_cast<unsigned char>(t)};
      for (int i = 0; i < 500; ++i) (void)collection.Add(bytes, 3);
    });
  }
  for (std::thread& t : threads) t.join();
  collection.Lock();
  ASSERT_EQ(collection.get_Count(), 8u * 500u * 3u);
  // Each Add stays whole: runs of three equal bytes.
  for (unsigned i = 0; i < collection.get_Count(); i += 3) {
    EXPECT_EQ(collection.get_Data()[i], collection.get_Data()[i + 2]);
  }
  collection.Unlock();
}

TEST_F(CollectionThreadsTest, SixteenThreadsNeverGetOneKeyTwice) {
  constexpr int kThreads = 16;
  constexpr int kKeys = 2000;
  std::vector<std::vector<std::string>> keys(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&keys, t] {
      for (int i = 0; i < kKeys; ++i) keys[t].push_back(System::Text::CTextUtils::GenerateUniqueKey());
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& k : keys) all.insert(k.begin(), k.end());
  EXPECT_EQ(all.size(), std::size_t{kThreads} * kKeys);
}

TEST_F(CollectionThreadsTest, OneConverterServesManyThreads) {
  // The converter holds no state but its missing character, which another
  // thread changes meanwhile: each text comes out with one or the other.
  System::Text::Utf8Converter* gsm = System::Text::GsmConv::Instance();
  std::atomic<bool> stop{false};
  std::thread changer([&] {
    for (int i = 0; !stop; ++i) gsm->SetMissingChar(i % 2 == 0 ? '?' : '\0');
  });
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      const std::string text = "{A\xC4\x80}";
      char out[16];
      for (int i = 0; i < 2000; ++i) {
        unsigned written = 0;
        (void)gsm->FromUtf8(text.data(), static_cast<unsigned>(text.size()), out, sizeof out, written);
        const std::string got(out, written);
        if (got != "\x1B\x28" "A?\x1B\x29" && got != "\x1B\x28" "A\x1B\x29") ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  stop = true;
  changer.join();
  gsm->SetMissingChar(0);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
