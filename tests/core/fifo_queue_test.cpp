/*
 * Tests FifoQueue with four producer threads feeding one consumer, and ManualResetEvent's set,
 * wait and clear.
 */
#include "core/channels.h"

#include <gtest/gtest.h>
#include <thread>

namespace twk {
namespace {

TEST(FifoQueue, ItemsFromSeveralThreadsArriveOnceEachAndInEachThreadsOrder) {
    FifoQueue<std::pair<int, int>> queue;
    constexpr int THREADS = 4;
    constexpr int ITEMS = 5000;
    std::vector<std::thread> producers;
    for (int t = 0; t < THREADS; ++t) {
        producers.emplace_back([&queue, t] {
            for (int i = 0; i < ITEMS; ++i)
                queue.put({t, i});
        });
    }
    // next holds, for each producer, the index its next item must carry, so a lost, repeated or
    // reordered item fails the test.
    std::vector<int> next(THREADS, 0);
    int received = 0;
    while (received < THREADS * ITEMS) {
        // The five-second wait turns a lost item into a failure instead of a hang.
        auto item = queue.get_for(std::chrono::seconds(5));
        ASSERT_TRUE(item);
        ASSERT_EQ(item->second, next[item->first]);
        ++next[item->first];
        ++received;
    }
    for (auto& producer : producers)
        producer.join();
    // Once all 20000 items are taken, the queue must be empty.
    EXPECT_FALSE(queue.try_get());
}

TEST(ManualResetEvent, StaysSetUntilCleared) {
    ManualResetEvent event;
    EXPECT_FALSE(event.wait_for(std::chrono::milliseconds(1)));
    std::thread setter([&event] { event.set(); });
    EXPECT_TRUE(event.wait_for(std::chrono::seconds(5)));
    setter.join();
    // A zero wait still returns true, because the event stays set after the waiter wakes.
    EXPECT_TRUE(event.wait_for(std::chrono::milliseconds(0)));
    event.clear();
    EXPECT_FALSE(event.is_set());
}

} // namespace
} // namespace twk
