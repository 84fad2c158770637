#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/FrameDescriptor.h"
#include "media/WorkQueue.h"
#include "tests/support/Waits.h"

namespace {

void* NewTagged(int tag)
{
    auto* p = static_cast<int*>(AllocQueueBlock(sizeof(int)));
    *p = tag;
    return p;
}

int Tag(void* p) { return *static_cast<int*>(p); }

// Takes until a block arrives or the deadline passes.
void* TakeOne(CWorkQueue& q, int attempts = 50)
{
    for (int i = 0; i < attempts; ++i)
        if (void* b = q.Take())
            return b;
    return nullptr;
}

struct FreeCounter {
    static inline std::atomic<int> freed{0};
    static inline std::atomic<void*> owner{nullptr};
    static inline std::atomic<bool> freedOwner{false};
    static void Free(void* p)
    {
        if (p == owner.load())
            freedOwner = true;
        else
            FreeQueueBlock(p);
        ++freed;
    }
};

TEST(WorkQueue, BlocksComeOutOldestFirstAndPlaceholdersStay)
{
    int owner = 0;
    CWorkQueue q(&owner);
    EXPECT_EQ(q.Count(), 2);
    EXPECT_EQ(q.Take(), nullptr);  // only placeholders: nothing, and they stay
    EXPECT_EQ(q.Count(), 2);

    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(q.Append(NewTagged(i)));
    EXPECT_EQ(q.Count(), 5);
    EXPECT_EQ(q.Pending(), 3);
    EXPECT_EQ(WaitForSingleObject(q.Event(), 0), WAIT_OBJECT_0);

    for (int i = 1; i <= 3; ++i) {
        void* b = TakeOne(q);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Tag(b), i);
        q.FreeBlock(b);
        q.ResetSignal();
    }
    EXPECT_EQ(q.Count(), 2);
    EXPECT_EQ(q.Take(), nullptr);
    EXPECT_EQ(q.Count(), 2);
    EXPECT_TRUE(q.WaitDrained(0));
}

TEST(WorkQueue, AppendWithoutTheEventIsPickedUpByTheWaitTimeout)
{
    CWorkQueue q;
    ASSERT_TRUE(q.Append(NewTagged(42), false));
    EXPECT_EQ(WaitForSingleObject(q.Event(), 0), WAIT_TIMEOUT);
    void* b = TakeOne(q);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Tag(b), 42);
    q.FreeBlock(b);
}

TEST(WorkQueue, DestroyFreesRealBlocksOnlyAndRefusesLaterAppends)
{
    int owner = 0;
    FreeCounter::freed = 0;
    FreeCounter::freedOwner = false;
    FreeCounter::owner = &owner;
    {
        CWorkQueue q(&owner, &FreeCounter::Free);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(q.Append(NewTagged(i)));
        EXPECT_FALSE(q.WaitDrained(30));  // nobody takes: the limit, which is what is checked, passes
        q.Destroy();
        EXPECT_EQ(FreeCounter::freed, 5);
        EXPECT_FALSE(FreeCounter::freedOwner);
        EXPECT_TRUE(q.IsDestroyed());
        EXPECT_EQ(q.Count(), 0);
        EXPECT_EQ(q.Take(), nullptr);

        // The producer keeps a refused block and frees it.
        void* late = NewTagged(9);
        EXPECT_FALSE(q.Append(late));
        FreeQueueBlock(late);
        q.Destroy();  // twice is harmless
    }
    EXPECT_EQ(FreeCounter::freed, 5);

    // Deleting a queue that still holds blocks frees them too (the sanitizer
    // reports a leak otherwise).
    CWorkQueue q2;
    ASSERT_TRUE(q2.Append(NewTagged(1)));
    ASSERT_TRUE(q2.Append(NewTagged(2), false));
}

// A producer thread hands frame blocks to a consumer thread that runs the
// decoder's loop; every block arrives once, in order, intact.
TEST(WorkQueue, ProducerAndConsumerThreadsHandOverEveryBlock)
{
    // The consumer resets the event after each block and comes back for
    // the rest on its 10 ms timeout, so the producer runs at a stream's pace
    // rather than flooding it.
    constexpr int kBlocks = 600;
    CWorkQueue q;
    std::atomic<bool> stop{false};
    std::vector<int> order;
    std::atomic<int> damaged{0};

    std::thread consumer([&] {
        while (!stop) {
            void* b = q.Take();
            if (!b)
                continue;
            FrameDescriptor d;
            PacketWords w{};
            const std::uint8_t* data = nullptr;
            if (!ReadDecoderBlock(b, &d, &w, &data)) {
                ++damaged;
            } else {
                const int seq = int(w[3]);
                bool ok = d.length == std::uint32_t(seq % 97) && d.generation == std::uint32_t(seq);
                for (std::uint32_t i = 0; i < d.length; ++i)
                    ok = ok && data[i] == std::uint8_t(seq + i);
                if (!ok)
                    ++damaged;
                order.push_back(seq);
            }
            q.FreeBlock(b);
            q.ResetSignal();
        }
    });

    std::uint8_t header[64] = {};
    std::vector<std::uint8_t> data(97);
    for (int seq = 0; seq < kBlocks; ++seq) {
        const std::uint32_t len = std::uint32_t(seq % 97);
        for (std::uint32_t i = 0; i < len; ++i)
            data[i] = std::uint8_t(seq + i);
        header[0] = std::uint8_t(len);
        const PacketWords w = {0, 0, 0, std::uint32_t(seq)};
        std::uint8_t* block = BuildDecoderBlock(header, w, data.data(), len, std::uint32_t(seq));
        ASSERT_NE(block, nullptr);
        // Some producers leave the event alone; the consumer's timeout still
        // finds their blocks.
        ASSERT_TRUE(q.Append(block, seq % 5 != 0));
        if (seq % 3 == 0)
            Sleep(1);
        else
            Sleep(0);
    }

    EXPECT_TRUE(q.WaitDrained(rztest::kEventWaitMs));
    stop = true;
    consumer.join();
    q.Destroy();

    EXPECT_EQ(damaged, 0);
    ASSERT_EQ(order.size(), std::size_t(kBlocks));
    for (int i = 0; i < kBlocks; ++i)
        ASSERT_EQ(order[i], i);
}

}  // namespace
