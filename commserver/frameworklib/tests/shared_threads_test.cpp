// Concurrent users inside one process (also run under ThreadSanitizer):
// writer threads with stream objects of their own and two sharing one,
// against a reader thread; threads allocating, filling and freeing handles
// of one channel's pool.
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commserver/frameworklib/RpcChannel.h"
#include "commserver/frameworklib/SharedStream.h"
#include "commserver/frameworklib/tests/SharedRegionFixture.h"
#include "commserver/frameworklib/tests/peer/StreamPeerRecord.h"
#include "platform/sync/Thread.h"

namespace {

using System::RPC::SharedStream;

// Runs several threads of one process against one stream and against one channel's handle pool,
// and checks that nothing is lost or mixed up. In the stream test, writers send numbered records
// through their own or a shared object, while one thread drains and parses them. In the pool test
// each thread fills its handles with a letter of its own and compares them before freeing. Results
// are judged on the main thread, after the workers have been joined.
class SharedThreadsTest : public kvfrmkltest::SharedRegionTest {};

TEST_F(SharedThreadsTest, WriterThreadsAndAReaderThreadShareOneStream) {
  constexpr int kWriters = 4;
  constexpr int kRecords = 1500;
  SharedStream reader(u"ThreadStream", 4096);
  SharedStream shared(u"ThreadStream", 4096);  // used by writers 3 and 4 together
  std::vector<std::unique_ptr<plat::Thread>> writers;
  std::atomic<int> failures{0};
  for (int w = 1; w <= kWriters; ++w) {
    writers.push_back(std::make_unique<plat::Thread>([&, w] {
      std::unique_ptr<SharedStream> own;
      // Writers 1 and 2 open an object of their own under the same name; 3 and 4 leave this null
      // and fall back to the shared one.
      if (w <= 2) own = std::make_unique<SharedStream>(u"ThreadStream", 4096);
      SharedStream& stream = own ? *own : shared;
      // The number moves on only after result 0, so a record refused as full is built and offered
      // again, and each writer's order holds.
      for (int seq = 0; seq < kRecords;) {
        const std::string record = kvfrmkltest::StreamPeerRecord(w, seq);
        const int result = stream.Write(record.data(), static_cast<unsigned>(record.size()));
        if (result == 0) {
          ++seq;
        } else if (result == 7) {
          plat::Sleep(1);  // full: give the reader its turn, as a caller retrying would
        } else {
          failures.fetch_add(1);
          return;
        }
      }
    }));
  }
  // These three belong to the drain thread until it is joined. The main thread reads them only
  // after that, so they need no lock.
  std::string pending;
  std::map<int, int> nextSeq;
  std::string fault;
  plat::Thread drain([&] {
    int received = 0;
    while (received < kWriters * kRecords) {
      void* data = nullptr;
      unsigned length = 0;
      if (reader.Read_NF(&data, &length) != 0) return;
      // Result 0 with no data means nothing to read yet, not an end.
      if (!data) {
        plat::Sleep(1);
        continue;
      }
      pending.append(static_cast<const char*>(data), length);
      delete[] static_cast<unsigned char*>(data);
      if (!kvfrmkltest::TakeStreamPeerRecords(pending, nextSeq, fault)) return;
      // nextSeq holds totals, so the sum starts from zero each time: four writers at 1500 make the
      // 6000 that end the loop.
      received = 0;
      for (const auto& [w, next] : nextSeq) received += next;
    }
  });
  for (auto& writer : writers) ASSERT_TRUE(writer->Join());
  ASSERT_TRUE(drain.Join());
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(fault, "");
  for (int w = 1; w <= kWriters; ++w) EXPECT_EQ(nextSeq[w], kRecords) << w;
}

class ThreadPoolChannel : public System::RPC::RpcChannel {
 public:
  using RpcChannel::RpcChannel;
  std::uint32_t OnRequest(Endpoint, std::uint32_t) override { return 0; }
  void OnNotify(Endpoint, std::uint32_t) override {}
};

TEST_F(SharedThreadsTest, ThreadsAllocateFillAndFreeHandlesOfOnePool) {
  ThreadPoolChannel channel(u"ThreadPool");
  ASSERT_EQ(channel.OpenServer(u"S"), 0);
  std::atomic<int> damaged{0};
  std::vector<std::unique_ptr<plat::Thread>> users;
  for (int t = 0; t < 4; ++t) {
    users.push_back(std::make_unique<plat::Thread>([&, t] {
      for (int i = 0; i < 1500; ++i) {
        // Sizes run from 1 to 900 and differ between threads: i = 25 and t = 1 give 936 % 900 + 1
        // = 37.
        const std::uint32_t size = 1 + static_cast<std::uint32_t>((i * 37 + t * 11) % 900);
        const std::uint32_t handle = channel.NewHandle(size);
        if (!handle) {
          damaged.fetch_add(1);
          continue;
        }
        const std::string content(size, static_cast<char>('a' + t));
        std::memcpy(channel.HandleData(handle), content.data(), size);
        if (channel.HandleSize(handle) != size ||
            std::memcmp(channel.HandleData(handle), content.data(), size) != 0)
          damaged.fetch_add(1);
        channel.DisposeHandle(handle);
      }
    }));
  }
  // The threads use the channel by reference, so they must end before it is purged and closed.
  for (auto& user : users) ASSERT_TRUE(user->Join());
  EXPECT_EQ(damaged.load(), 0);
  EXPECT_EQ(channel.PurgeHandles(1, 0), 0u) << "nothing left behind";
  channel.Close();
}

}  // namespace
