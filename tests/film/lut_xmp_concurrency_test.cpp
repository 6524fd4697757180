// Exiv2's XMP parser is process-wide state: loads on several threads at once must each see their
// own file. Runs under ThreadSanitizer with -DVELGRANE_SANITIZE_THREAD=ON.

#include "src/camera/clut_xmp.h"
#include "src/film/mlut_attribute_reader.h"
#include "src/film/mlut_xmp.h"
#include "tests/film/support/lut_fixtures.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace velgrane {
namespace {

// Even-numbered threads load a .mlut and odd ones a .clut, so both readers run against the shared
// parser at once. Each thread writes its own file and then loads it in six rounds.
TEST(LutXmpConcurrency, ThreadsLoadingDifferentFilesAtOnceEachGetTheirOwn)
{
    constexpr int thread_count = 8;
    constexpr int rounds = 6;
    test::TempDir folder;
    std::filesystem::create_directories(folder / "cache");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // t is captured by value because the loop changes it while the thread runs. The rest is
        // captured by reference, which holds because the threads are joined before those locals go
        // out of scope.
        threads.emplace_back([&, t] {
            const auto fail = [&](const std::string& what) {
                ++failures;
                ADD_FAILURE() << "thread " << t << ": " << what;
            };
            const bool film = t % 2 == 0;
            test::LutFile file;
            file.kind = film ? test::LutKind::mlut : test::LutKind::clut;
            // The mode is the thread number, so a value taken from another thread's file shows up
            // as a mismatch. 0.5 has an exact float form, so it can be compared with != below.
            file.attributes = {{"nsexpandBlendingMode", std::to_string(t)}, {"nsexpandImpact", "0.5"}};
            file.payloads = {test::pseudo_random_bytes(200 + t, t), test::pseudo_random_bytes(50, 100 + t)};
            const std::string path = folder / ("lut" + std::to_string(t) + (film ? ".mlut" : ".clut"));
            test::write_lut_file(path, file);
            for (int round = 0; round < rounds; ++round) {
                // Even rounds pass no cache folder and parse the source again. Odd rounds go
                // through one folder shared by the threads: round 1 has to fill the entry, rounds
                // 3 and 5 can be answered from it.
                const std::string cache = round % 2 ? folder / "cache" : std::string();
                if (film) {
                    const auto record = MLutXmp::load(path, test::lut_test_key(), cache, false);
                    if (!record || record->get_payloads() != file.payloads || record->get_expand_blending_mode() != t) {
                        fail("mlut round " + std::to_string(round));
                    }
                    const auto attributes = platform::film::mlut_attribute_reader()->read(path);
                    if (!attributes || attributes->expand_blending_mode != t || attributes->expand_impact != 0.5f) {
                        fail("attributes round " + std::to_string(round));
                    }
                } else {
                    const auto record = CLutXmp::load(path, test::lut_test_key(), cache, false);
                    if (!record || record->get_payload() != file.payloads[0]) {
                        fail("clut round " + std::to_string(round));
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace velgrane
