/*
 * Races copies, assignments and reads of state sections across threads to check that each result
 * is one source's data and that no pair of sections deadlocks. Every test builds sources whose
 * contents name their origin, hands the jobs to run_concurrently, then inspects what is left.
 * Lists are judged by whole, which knows the two shapes the list tests build with layers. Failures
 * seen inside jobs are counted in an atomic and asserted after the threads finish.
 */
#include "state/state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace velgrane {
namespace {

using namespace std::chrono_literals;

constexpr int rounds = 2000;

// Runs the jobs on their own threads; a deadlock ends the process with a message instead of
// hanging until the test's timeout.
void run_concurrently(const std::vector<std::function<void()>>& jobs)
{
    // Holds every job back until all threads are launched, so that their loops overlap.
    std::atomic<bool> go{false};
    std::vector<std::future<void>> running;
    for (const auto& job : jobs) {
        // The async policy forces a real thread: a deferred job would make wait_for return
        // deferred, not ready, and be reported as a deadlock. Capturing go by reference is sound
        // because the futures, declared later, are destroyed first and wait for their threads.
        running.push_back(std::async(std::launch::async, [&go, job] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            job();
        }));
    }
    go = true;
    for (auto& f : running) {
        if (f.wait_for(60s) != std::future_status::ready) {
            std::fprintf(stderr, "concurrent assignment did not finish: deadlock\n");
            // A normal return or exit path could block in the destructor of a future whose thread
            // is stuck, so the process ends without running destructors.
            std::_Exit(EXIT_FAILURE);
        }
        // Rethrows an exception that a job let escape.
        f.get();
    }
}

// The id names the source and the name adds the index: layers("a", 3) gives names starting a0, a1
// and a2.
std::vector<states::PatchState> layers(const std::string& prefix, int count)
{
    std::vector<states::PatchState> out(count);
    for (int k = 0; k < count; ++k) {
        out[k].id = prefix;
        out[k].name = prefix + std::to_string(k) + " with a name longer than the small buffer";
    }
    return out;
}

// A list read while others assign is always one source's whole list.
bool whole(const std::vector<states::PatchState>& list)
{
    // Sizes match the callers: 3 entries for source a, 5 for source b. An empty list counts as
    // whole.
    const std::size_t expected = list.empty() ? 0 : (list[0].id == "a" ? 3 : 5);
    if (list.size() != expected) {
        return false;
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
        // Each entry must carry the first entry's id and its own index, so a b4 entry in an a
        // list, or one out of place, fails.
        if (list[k].id != list[0].id || list[k].name.rfind(list[0].id + std::to_string(k), 0) != 0) {
            return false;
        }
    }
    return true;
}

TEST(SectionLockingTest, FilmDamageCrossAssignmentAndReaders)
{
    states::FilmDamage a;
    states::FilmDamage b;
    a.damage_types = layers("a", 3);
    b.damage_types = layers("b", 5);
    std::atomic<int> torn{0};
    const auto reader = [&torn](const states::FilmDamage& d) {
        for (int k = 0; k < rounds; ++k) {
            if (!whole(d.get_damage_types())) {
                ++torn;
            }
        }
    };
    // The first two jobs assign in opposite directions, which would deadlock if each locked its
    // target first and then waited for the other. The third assigns a to itself, which would hang
    // if one plain mutex were locked twice.
    run_concurrently({
        [&] { for (int k = 0; k < rounds; ++k) { a = b; } },
        [&] { for (int k = 0; k < rounds; ++k) { b = a; } },
        [&] { const auto& self = a; for (int k = 0; k < rounds; ++k) { a = self; } },
        [&] { for (int k = 0; k < rounds; ++k) { states::FilmDamage copy(a); (void)copy; } },
        [&] { reader(a); },
        [&] { reader(b); },
    });
    EXPECT_EQ(torn.load(), 0);
    EXPECT_TRUE(whole(a.damage_types));
    // Once one cross assignment has finished, both lists have the same source, and later ones keep
    // it so unless two assignments interleave and swap them.
    EXPECT_EQ(a.damage_types[0].id, b.damage_types[0].id);
}

TEST(SectionLockingTest, OverscanCrossAssignment)
{
    states::Overscan a;
    states::Overscan b;
    // Ids of different length and letter are paired with different scale values, so a half-done
    // copy shows: a's id with scale 2 matches neither source below.
    a.id = std::string(40, 'a');
    b.id = std::string(48, 'b');
    a.scale.value = 1;
    b.scale.value = 2;
    run_concurrently({
        [&] { for (int k = 0; k < rounds; ++k) { a = b; } },
        [&] { for (int k = 0; k < rounds; ++k) { b = a; } },
        [&] { for (int k = 0; k < rounds; ++k) { states::Overscan copy(b); (void)copy; } },
    });
    // Each ends as one of the two sources, never a mix of both.
    for (const auto* o : {&a, &b}) {
        const bool is_a = o->id == std::string(40, 'a') && o->scale.value == 1;
        const bool is_b = o->id == std::string(48, 'b') && o->scale.value == 2;
        EXPECT_TRUE(is_a || is_b) << o->id;
    }
}

// Copies of one source taken on several threads at once: the locked sections serialise the
// reads of their source, the rest is only read.
TEST(SectionLockingTest, ParallelCopiesOfOneState)
{
    State source;
    source.film_damage.damage_types = layers("b", 5);
    std::atomic<int> torn{0};
    const auto copier = [&] {
        // 500 rounds on each of four threads, each with one copy construction and one assignment.
        for (int k = 0; k < rounds / 4; ++k) {
            const State copy(source);
            State assigned;
            assigned = source;
            if (!whole(copy.film_damage.damage_types) || !whole(assigned.film_damage.damage_types)) {
                ++torn;
            }
        }
    };
    run_concurrently({copier, copier, copier, copier});
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
} // namespace velgrane
