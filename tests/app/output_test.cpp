/*
 * Checks two threading helpers by their results. Eight threads write through one OutputLines into
 * a single string stream, and the text is parsed back to show that no line was torn and that each
 * writer's lines kept their order. A counting semaphore built from the standard mutex, condition
 * variable and thread types is then driven from one thread, and finally from two.
 */
#include "app/basic_semaphore.h"
#include "app/output_lines.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using semaphore = velgrane::basic_semaphore<std::mutex, std::condition_variable, std::thread>;

TEST(OutputLines, LinesFromManyThreadsStayWholeAndInOrder)
{
    // One stream for both, so a line of standard error could land inside one of standard output.
    std::ostringstream both;
    velgrane::app::OutputLines lines(both, both);
    constexpr int threads = 8;
    constexpr int per_thread = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                const std::string text = "writer " + std::to_string(t) + " line " + std::to_string(i) + " ............";
                (i % 2 ? lines.err(text) : lines.out(text));
            }
        });
    }
    // The stream is read without a lock below, so the writers must have finished first.
    for (auto& w : writers) {
        w.join();
    }

    std::istringstream in(both.str());
    std::map<int, int> next;
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "writer %d line %d ............", &t, &i), 2) << line;
        // sscanf also returns 2 when the text after the second number is damaged, so rebuilding
        // the line is what proves its tail.
        ASSERT_EQ(line, "writer " + std::to_string(t) + " line " + std::to_string(i) + " ............");
        // A missing key starts at 0, so each writer must count 0, 1, 2 without a gap; the order
        // between writers stays free.
        EXPECT_EQ(i, next[t]++);
        ++count;
    }
    EXPECT_EQ(count, threads * per_thread);
}

TEST(BasicSemaphore, CountsNotificationsAndTimesOut)
{
    semaphore sem(0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(sem.wait_for(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);

    sem.notify();
    sem.notify();
    EXPECT_TRUE(sem.wait_for(0ms));
    EXPECT_TRUE(sem.wait_for(0ms));
    EXPECT_FALSE(sem.wait_for(0ms));

    semaphore started(1);
    EXPECT_TRUE(started.wait_for(0ms));
}

TEST(BasicSemaphore, ANotificationFromAnotherThreadWakesTheWaiter)
{
    semaphore sem(0);
    std::thread notifier([&] {
        std::this_thread::sleep_for(20ms);
        sem.notify();
    });
    EXPECT_TRUE(sem.wait_for(10s));
    notifier.join();
}

} // namespace
