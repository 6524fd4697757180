/*
 * Runs the benchmark processor on the test device and checks what comes back through its
 * callbacks: progress for each frame, errors, a cancellation and the finished record. Reports is
 * attached before process() is called and read as soon as it returns, so these tests depend on the
 * callbacks having run by then. One test goes around process() and drives run_iterations with its
 * own textures to compare pixels. The others cover resolutions that cannot run, a null device, an
 * empty list and a stop requested from inside a progress callback.
 */
#include "engine/hardware_identity.h"
#include "engine/processor.h"
#include "gpu/command.h"
#include "gpu/device_cache.h"
#include "gpu/function.h"
#include "gpu/texture_holder.h"
#include "tests/engine/gpu_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine_test;
using velgrane::Error;
using velgrane::State;
using velgrane::benchmark::Hardware;
using velgrane::benchmark::Processor;
using velgrane::benchmark::Resolution;

// What the callbacks of one run reported.
struct Reports {
    // The three progress vectors grow together, one entry per call, so the same index in each
    // describes the same frame.
    std::vector<std::string> progress_ids;
    std::vector<std::int32_t> frames;
    std::vector<std::int32_t> overall;
    std::vector<Error> errors;
    int cancelled = 0;
    // Takes ownership of the record passed to on_finished and stays null until then, so tests
    // assert finished_calls before they dereference it.
    std::unique_ptr<Hardware> finished;
    // Counted apart from the record, because a second call would simply replace the pointer and go
    // unnoticed.
    int finished_calls = 0;

    // The lambdas capture this, so the object must neither move nor go away while the processor
    // may still call back. Callbacks set earlier are replaced.
    void attach(Processor& p)
    {
        p.on_progress = [this](const std::string& id, std::int32_t i, std::int32_t t, Processor::FrameTime) {
            progress_ids.push_back(id);
            frames.push_back(i);
            overall.push_back(t);
        };
        p.on_error = [this](const Error& e) { errors.push_back(e); };
        p.on_cancelled = [this] { ++cancelled; };
        p.on_finished = [this](std::unique_ptr<Hardware> h) {
            finished = std::move(h);
            ++finished_calls;
        };
    }
};

TEST(Processor, MeasuresEveryResolutionInOrder)
{
    const void* device = test_device();
    ASSERT_NE(device, nullptr);
    Processor processor(device, 10, with_test_canvas(), tiny_resolutions(3));
    Reports reports;
    reports.attach(processor);
    processor.process();

    ASSERT_EQ(reports.finished_calls, 1);
    EXPECT_TRUE(reports.errors.empty());
    EXPECT_EQ(reports.cancelled, 0);
    const auto& record = *reports.finished;
    const std::string name = velgrane::device::get_name(device);
    // The expected name and id come from the same helpers applied to the device name, so the test
    // holds on whatever GPU it runs.
    EXPECT_EQ(record.name, velgrane::benchmark::local_hardware_name(name));
    EXPECT_EQ(record.id, velgrane::benchmark::local_hardware_id(name));
    EXPECT_TRUE(record.is_published);
    ASSERT_EQ(record.measurement.size(), 3u);
    for (const auto& [id, m] : record.measurement) {
        EXPECT_EQ(m.count, 10) << id;
        EXPECT_GE(m.duration.count(), 1) << id;
        // A failed resolution carries failed_duration_ms as its duration, so a real measurement
        // has to stay below it.
        EXPECT_LT(m.duration.count(), Processor::failed_duration_ms) << id;
    }

    // Fatal on a mismatch, because the loop below indexes all three vectors up to 29.
    ASSERT_EQ(reports.overall.size(), 30u);
    // The overall index runs on across resolutions while the frame index restarts. For t = 17 that
    // is overall 17, frame 7 and id "r2", from 17 / 10 + 1.
    for (std::int32_t t = 0; t < 30; ++t) {
        EXPECT_EQ(reports.overall[t], t);
        EXPECT_EQ(reports.frames[t], t % 10);
        EXPECT_EQ(reports.progress_ids[t], "r" + std::to_string(t / 10 + 1));
    }
}

TEST(Processor, EachFrameCarriesTheSourcePictureIntoTheDestination)
{
    const void* device = test_device();
    // Borrowed from the cache by device id and handed back at the end, after the last use of the
    // textures.
    const void* queue = velgrane::gpu_device_cache::instance().get_command_queue(velgrane::device::get_id(device));
    ASSERT_NE(queue, nullptr);
    velgrane::TextureDesc desc;
    desc.width = 64;
    desc.height = 36;
    desc.pixel_format = velgrane::TextureDesc::rgba16float;
    // Both textures share one description, so their contents can be compared element by element.
    auto source = velgrane::TextureHolder::Make(queue, desc);
    auto destination = velgrane::TextureHolder::Make(queue, desc);
    velgrane::Function grid(queue, "kernel_grid", true);
    grid.execute([&](velgrane::CommandEncoder& e) {
        e.set(std::int32_t(6), 0);
        e.set(source, 1);
        return velgrane::CommandEncoder::Size{64, 36, 1};
    });

    // The film look and the grain (which changes every pixel) switched off, so each frame is
    // the picture itself.
    State plain = with_test_canvas();
    plain.film.enabled = false;
    plain.print_options.enabled = false;
    plain.expand.enabled = false;
    plain.grain_options.enabled = false;
    // The resolution list can be empty here because run_iterations is given its textures directly;
    // 3 is the number of frames.
    Processor processor(device, 3, plain, {});
    int frames = 0;
    EXPECT_TRUE(processor.run_iterations(source, destination, plain, [&](std::int32_t i, Processor::FrameTime) {
        // Compares and then counts, so the indices must arrive as 0, 1, 2 without a gap and frames
        // ends at 3.
        EXPECT_EQ(i, frames++);
    }));
    EXPECT_EQ(frames, 3);

    std::vector<float> in, out;
    // get_contents returns something that tests false on success, so these two lines assert that
    // the read-back worked.
    ASSERT_FALSE(source->get_contents(in));
    ASSERT_FALSE(destination->get_contents(out));
    // Exact float equality without a tolerance: with the effects off, a frame may not change even
    // the last bit of a pixel.
    EXPECT_EQ(in, out);
    velgrane::gpu_device_cache::instance().return_command_queue(queue);
}

TEST(Processor, AFailingResolutionIsReportedAndTheOthersStillRun)
{
    const void* device = test_device();
    const void* queue = velgrane::gpu_device_cache::instance().get_command_queue(velgrane::device::get_id(device));
    // The limit is read from the device, so limit + 1 is the smallest size it cannot hold, for
    // example 16385 where the limit is 16384.
    const auto limit = velgrane::Command(queue).get_max_texture_size(velgrane::TextureDesc::type_2d);
    velgrane::gpu_device_cache::instance().return_command_queue(queue);

    // Each case spoils one dimension and keeps the other at 8, so the error can only come from
    // that one.
    const Resolution failing[] = {
        {"bad", "wider than the device", limit.width + 1, 8},
        {"bad", "taller than the device", 8, limit.height + 1},
        {"bad", "no width", 0, 8},
    };
    for (const auto& bad : failing) {
        SCOPED_TRACE(bad.name);
        // The bad entry sits in the middle, which shows both that earlier results survive and that
        // later resolutions still run.
        Processor processor(device, 10, with_test_canvas(), {{"a", "a", 16, 8}, bad, {"c", "c", 16, 8}});
        Reports reports;
        reports.attach(processor);
        processor.process();

        ASSERT_EQ(reports.errors.size(), 1u);
        EXPECT_EQ(reports.errors[0].value(), 400);
        // rfind with position 0 can only match at the very start, so this is a prefix test; the
        // rest of the message is left open.
        EXPECT_EQ(reports.errors[0].message().rfind("GPU device error: ", 0), 0u) << reports.errors[0].message();
        ASSERT_EQ(reports.finished_calls, 1);
        const auto& m = reports.finished->measurement;
        ASSERT_EQ(m.size(), 3u);
        // A failed resolution keeps its place in the record, with a count of 0 and the fixed
        // failure duration. at() throws if the entry is missing.
        EXPECT_EQ(m.at("bad").count, 0);
        EXPECT_EQ(m.at("bad").duration.count(), Processor::failed_duration_ms);
        EXPECT_EQ(m.at("a").count, 10);
        EXPECT_EQ(m.at("c").count, 10);
    }
}

TEST(Processor, WithoutADeviceEveryResolutionFails)
{
    Processor processor(nullptr, 10, with_test_canvas(), tiny_resolutions(2));
    EXPECT_EQ(processor.get_device_name(), "unknown");
    Reports reports;
    reports.attach(processor);
    processor.process();

    // The run does not give up at the first failure: there is one error for each of the two
    // resolutions, and the record is still delivered.
    EXPECT_EQ(reports.errors.size(), 2u);
    for (const auto& e : reports.errors) {
        EXPECT_EQ(e.value(), 400);
    }
    ASSERT_EQ(reports.finished_calls, 1);
    for (const auto& [id, m] : reports.finished->measurement) {
        EXPECT_EQ(m.count, 0) << id;
        EXPECT_EQ(m.duration.count(), Processor::failed_duration_ms) << id;
    }
    EXPECT_TRUE(reports.progress_ids.empty());
}

TEST(Processor, AnEmptyResolutionListFinishesAtOnce)
{
    Processor processor(test_device(), 10, with_test_canvas(), {});
    Reports reports;
    reports.attach(processor);
    processor.process();
    ASSERT_EQ(reports.finished_calls, 1);
    // With nothing to measure the record still arrives, with no entries and already flagged as
    // published.
    EXPECT_TRUE(reports.finished->measurement.empty());
    EXPECT_TRUE(reports.finished->is_published);
}

TEST(Processor, AStopEndsTheRunAfterTheFrameInProgress)
{
    for (const std::int32_t stop_at : {3, 9}) { // inside the second resolution, and at its last frame
        SCOPED_TRACE(stop_at);
        Processor processor(test_device(), 10, with_test_canvas(), tiny_resolutions(3));
        Reports reports;
        reports.attach(processor);
        // Keeps the recorder installed by attach(), so the replacement below can forward to it.
        // Forwarding comes before stop(), which is why the stopping frame itself is recorded.
        auto progress = processor.on_progress;
        processor.on_progress = [&](const std::string& id, std::int32_t i, std::int32_t t, Processor::FrameTime d) {
            progress(id, i, t, d);
            if (id == "r2" && i == stop_at) {
                processor.stop();
            }
        };
        processor.process();

        EXPECT_EQ(reports.cancelled, 1);
        // A cancelled run delivers no record, not even for the resolution it had completed.
        EXPECT_EQ(reports.finished_calls, 0);
        EXPECT_TRUE(reports.errors.empty());
        // Ten frames of r1 plus frames 0 to stop_at of r2: 14 for a stop at 3 and 20 for a stop at
        // 9. In the second case r3 must not begin.
        EXPECT_EQ(reports.progress_ids.size(), std::size_t(10 + stop_at + 1));
    }
}

} // namespace
