// Film damage on the test device: the cases that leave the frame as it is, the batching of the
// patches, the records a run uploads, the device's patch formula against a host version of it,
// a single white patch, and the record as the device lays it out.

#include "assets/patch_repo.h"
#include "gpu/command_encoder.h"
#include "gpu/function.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "kernels/film_damage.h"
#include "kernels/film_damage_patch.h"
#include "kernels/film_damage_record.h"
#include "kernels/film_kernel.h"
#include "state/value_types.h"
#include "tests/gpu/support/launch_count.h"
#include "tests/kernels/support/device_probe.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// A library that holds the copy pass and none of the patch kernels, found by its library
// path among the program's own symbols.
extern "C" {
// In C++ a const object at namespace scope has internal linkage unless it was first declared
// extern. These two declarations give the definitions below external linkage and plain C names;
// without them a lookup by symbol name would find nothing.
extern const char tests_kernels_film_damage_pass_only_cl[];
extern const std::uint32_t tests_kernels_film_damage_pass_only_cl_len;
}
// The size check drops work items that fall outside the destination, so a global size larger than
// the image does no harm. The source is read with unnormalised integer coordinates and the nearest
// filter, so each texel is copied without blending.
const char tests_kernels_film_damage_pass_only_cl[] = R"CL(
__constant sampler_t pass_nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
__kernel void kernel_velgrane_pass(__read_only image2d_t source, __write_only image2d_t destination)
{
    int2 gid = (int2)(get_global_id(0), get_global_id(1));
    if (gid.x < get_image_width(destination) && gid.y < get_image_height(destination)) {
        write_imagef(destination, gid, read_imagef(source, pass_nearest, gid));
    }
}
)CL";
// sizeof counts the literal's terminating zero; the 1 taken off leaves the length of the program
// text alone.
const std::uint32_t tests_kernels_film_damage_pass_only_cl_len = sizeof(tests_kernels_film_damage_pass_only_cl) - 1;

namespace velgrane {
namespace {

using test::Image;
using test::Rgba;

std::shared_ptr<TextureHolder> upload(const Image& image)
{
    return test::make_image(test::gpu_queue(), image.width, image.height, image.rgba);
}

Image download(const TextureHolder& texture)
{
    return Image{texture.get_width(), texture.get_height(), test::read_image(texture)};
}

// A damage state with jitter off, so that counts are exact.
State damage_state(const std::function<void(states::FilmDamage&)>& change = {})
{
    // The callback runs last, so a case can override the two settings made here, as the disabled
    // case does with enabled.
    State state = test::test_state();
    state.film_damage.enabled = true;
    state.film_damage.amount_jitter = false;
    if (change) {
        change(state.film_damage);
    }
    return state;
}

// The dust kind of the repository with another amount.
states::PatchState dust(float amount)
{
    // Kinds are looked up by the FNV-1a hash of their name. The state is a local copy, so changing
    // its amount leaves the repository's own state as it was for the other tests.
    states::PatchState state = patch_repo::instance().get(hash::fnv1a(std::string("dust")))->get_state();
    state.amount.value = amount;
    return state;
}

// Hairs at their largest and of every size: on a 64 x 36 frame (a sixtieth of the width the
// sizes are drawn for) they span up to about eight pixels, where the smaller dust specks cover
// one pixel at most.
states::PatchState large_hairs(float amount)
{
    states::PatchState state = patch_repo::instance().get(hash::fnv1a(std::string("hairs")))->get_state();
    state.amount.value = amount;
    state.scale.value = 100.0f;
    state.size_balance.value = 100.0f;
    return state;
}

// Records the batches of every run while it lives.
class BatchRecorder {
public:
    using Batch = std::tuple<std::string, std::uint64_t, std::uint64_t>; // kernel, offset, size

    BatchRecorder()
    {
        impl::PatchNxKernel::set_creation_observer([this](const impl::PatchNxKernel& batch) {
            batches.emplace_back(batch.get_name(), batch.get_offset(), batch.get_batch_size());
        });
    }
    ~BatchRecorder() { impl::PatchNxKernel::set_creation_observer({}); }

    std::vector<Batch> batches;
};

TEST(FilmDamage, CopiesTheFrameExactlyWhenNothingIsDrawn)
{
    struct Case {
        const char* name;
        std::function<void(states::FilmDamage&)> change;
    };
    const std::vector<Case> cases = {
        {"disabled", [](states::FilmDamage& d) { d.enabled = false; }},
        {"an empty damage type list", [](states::FilmDamage& d) { d.damage_types.clear(); }},
        {"every type off",
            [](states::FilmDamage& d) {
                for (auto& type : d.damage_types) {
                    type.enabled = false;
                }
            }},
        {"every amount 0",
            [](states::FilmDamage& d) {
                for (auto& type : d.damage_types) {
                    type.amount.value = 0.0f;
                }
            }},
        {"amounts 1 halved by the total amount",
            [](states::FilmDamage& d) {
                // A total amount of -50 multiplies each amount by 1 - 0.5, so 1 becomes 0.5. A
                // layer with less than one whole patch must draw nothing, not round up to one.
                d.total_amount.value = -50.0f;
                for (auto& type : d.damage_types) {
                    type.amount.value = 1.0f;
                }
            }},
        {"only unknown kinds",
            [](states::FilmDamage& d) {
                for (auto& type : d.damage_types) {
                    // The changed id matches no kind in the repository. Such an entry has to be
                    // passed over without an error and without touching the frame.
                    type.id += "_unknown";
                }
            }},
    };
    const Image source = test::random_image(31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One recorder spans both the separate-target run and the in-place run, so the empty list
        // at the end speaks for both. A tolerance of 0 demands the very same values, which shows
        // that even patches of no visible effect are not allowed.
        BatchRecorder recorder;
        const auto kernel = test::make_film_kernel<FilmDamageKernel>(damage_state(c.change));
        EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source), source, 0.0f));
        EXPECT_TRUE(test::images_near(test::run_film_kernel_in_place(*kernel, source), source, 0.0f));
        EXPECT_TRUE(recorder.batches.empty());
    }
}

// In place, a kind with nothing to draw would copy the frame onto itself: without a wait only
// the kinds that draw launch.
TEST(FilmDamage, InPlaceWithoutAWaitOnlyTheKindsThatDrawLaunch)
{
    struct Case {
        const char* name;
        bool first_kind_draws;
        bool wait;
        std::uint64_t launches;
    };
    // The default is a global that other tests read too, so its value is kept here and put back
    // after each case.
    const bool default_wait = default_wait_until_completed;
    const Image source = test::random_image(32);
    const std::uint64_t kinds = 3;
    // Thirty hairs, five batches: enough that their random places always cross the frame.
    const std::uint64_t hair_batches = 5;
    // A waiting run launches a copy for each kind that draws nothing: three copies when no kind
    // draws, or 5 batches plus 2 copies, 7 launches, when the first one does. Without a wait those
    // copies vanish and leave 0 or 5.
    for (const Case c : {Case{"nothing drawn", false, false, 0},
             Case{"one kind draws thirty hairs", true, false, hair_batches},
             Case{"nothing drawn, waiting", false, true, kinds},
             Case{"one kind draws, waiting", true, true, hair_batches + kinds - 1}}) {
        SCOPED_TRACE(c.name);
        const State state = damage_state([&](states::FilmDamage& d) {
            d.damage_types = {large_hairs(c.first_kind_draws ? 30.0f : 0.0f), dust(0.0f), large_hairs(0.0f)};
        });
        // The global default and the constructor's argument get the same value, so no part of the
        // run works with the opposite setting.
        default_wait_until_completed = c.wait;
        auto kernel = std::make_shared<FilmDamageKernel>(test::gpu_queue(), state, nullptr, nullptr, c.wait, "");
        auto frame = test::make_image(test::gpu_queue(), source.width, source.height, source.rgba);
        // The same texture is source and destination, which is what makes a copy needless for a
        // kind with nothing to draw.
        const std::uint64_t launches = test::launches_of([&] { kernel->process(frame, frame); });
        default_wait_until_completed = default_wait;
        EXPECT_EQ(launches, c.launches);
        const Image result{source.width, source.height, test::read_image(*frame)};
        // The frame must equal the source exactly when the first kind draws nothing, so this one
        // line checks both that idle kinds leave no trace and that the thirty hairs really land.
        EXPECT_EQ(test::images_near(result, source, 0.0f), !c.first_kind_draws);
    }
}

TEST(FilmDamage, LaunchesFullBatchesOfSixThenOneOfTheRest)
{
    const std::string six = "kernel_velgrane_patch06_overlay";
    struct Case {
        std::vector<float> amounts; // dust layers in turn
        // Each entry is the kernel's name, the index of its first patch within the layer, and its
        // patch count. Offsets start again at 0 for each layer: with 13, 0 and 5 the first layer
        // gives 0, 6 and 12, the empty one gives nothing, and the last one starts at 0 with a
        // batch of five.
        std::vector<BatchRecorder::Batch> expected;
    };
    const std::vector<Case> cases = {
        {{1}, {{"kernel_velgrane_patch01_overlay", 0, 1}}},
        {{6}, {{six, 0, 6}}},
        {{7}, {{six, 0, 6}, {"kernel_velgrane_patch01_overlay", 6, 1}}},
        {{12}, {{six, 0, 6}, {six, 6, 6}}},
        {{13}, {{six, 0, 6}, {six, 6, 6}, {"kernel_velgrane_patch01_overlay", 12, 1}}},
        {{13, 0, 5},
            {{six, 0, 6}, {six, 6, 6}, {"kernel_velgrane_patch01_overlay", 12, 1},
                {"kernel_velgrane_patch05_overlay", 0, 5}}},
    };
    const Image source = test::random_image(32);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.amounts));
        const State state = damage_state([&](states::FilmDamage& d) {
            d.damage_types.clear();
            for (const float amount : c.amounts) {
                d.damage_types.push_back(dust(amount));
            }
        });
        BatchRecorder recorder;
        const auto kernel = test::make_film_kernel<FilmDamageKernel>(state);
        const Image result = test::run_film_kernel(*kernel, source);
        EXPECT_EQ(recorder.batches, c.expected);
        // Matching batches say nothing about the pixels, so this adds a check that no NaN or
        // infinity was written.
        EXPECT_TRUE(test::all_finite(result));
    }
}

TEST(FilmDamage, TheAmountFactorScalesTheCountUnlessTheLayerIsFrozen)
{
    const Image source = test::random_image(38);
    for (const bool freeze : {false, true}) {
        SCOPED_TRACE(freeze ? "frozen" : "free");
        const State state = damage_state([&](states::FilmDamage& d) {
            states::PatchState type = dust(5.0f);
            // A free layer draws 5 x 2 = 10 patches, split into a batch of six at 0 and one of
            // four at 6. A frozen layer ignores the factor and stays at five, so its set of
            // patches does not change with it.
            type.amount_factor = 2.0f;
            d.damage_types = {type};
            d.freeze = freeze;
        });
        BatchRecorder recorder;
        test::run_film_kernel(*test::make_film_kernel<FilmDamageKernel>(state), source);
        const std::vector<BatchRecorder::Batch> expected = freeze
            ? std::vector<BatchRecorder::Batch>{{"kernel_velgrane_patch05_overlay", 0, 5}}
            : std::vector<BatchRecorder::Batch>{
                  {"kernel_velgrane_patch06_overlay", 0, 6}, {"kernel_velgrane_patch04_overlay", 6, 4}};
        EXPECT_EQ(recorder.batches, expected);
    }
}

TEST(FilmDamage, JitterDrawsTheCountFromTenBelowUpToTheAmount)
{
    const auto bundle = patch_repo::instance().get(hash::fnv1a(std::string("dust")));
    auto src = upload(test::random_image(39));
    auto dst = upload(test::uniform_image({0, 0, 0, 0}));
    for (const bool freeze : {false, true}) {
        SCOPED_TRACE(freeze ? "frozen" : "free");
        states::PatchState state = dust(13.0f);
        // The layer gets an id that no other test uses, so nothing kept under a layer's id can
        // carry over between tests.
        state.id = "dust_jitter_test";
        // The options are jitter, freeze and the mask, in that order. The kernel is made once and
        // run 150 times, so the spread comes from repeated process() calls on one object and not
        // from fresh construction.
        PatchKernel kernel(test::gpu_queue(), state, bundle, {true, freeze, nullptr}, src, dst, true, "");
        std::map<std::uint64_t, int> counts;
        for (int run = 0; run < 150; ++run) {
            // A new recorder for each run starts with an empty list, so the sum of the batch sizes
            // is the patch count of that run alone.
            BatchRecorder recorder;
            kernel.process();
            std::uint64_t count = 0;
            for (const auto& batch : recorder.batches) {
                count += std::get<2>(batch);
            }
            ++counts[count];
        }
        // Uniform over 3..13: 150 runs miss an end with a chance below 1e-6.
        EXPECT_EQ(counts.begin()->first, freeze ? 13u : 3u);
        EXPECT_EQ(counts.rbegin()->first, 13u);
    }
}

TEST(FilmDamage, TheSectionsSlidersScaleEveryTypesOpacityChromaticityAndAmount)
{
    states::PatchState type = dust(10.0f);
    type.opacity.value = 80.0f;
    type.chromaticity.value = 60.0f;
    // The untouched section settings must be neutral: the slider values pass through unchanged,
    // which the exact comparisons below require.
    const State defaults = test::test_state();
    const states::PatchState same = impl::damage_layer(type, defaults.film_damage);
    EXPECT_EQ(same.opacity.value, 80.0f);
    EXPECT_EQ(same.chromaticity.value, 60.0f);
    EXPECT_EQ(same.amount.value, 10.0f);
    State state = test::test_state();
    state.film_damage.opacity.value = 50.0f;
    state.film_damage.chromaticity.value = 25.0f;
    state.film_damage.total_amount.value = 50.0f;
    // Opacity and chromaticity are scaled as percentages: 80 x 0.5 = 40 and 60 x 0.25 = 15. The
    // total amount is an offset around 100 percent instead, so 50 gives 10 x 1.5 = 15. The sliders
    // that have no section-wide counterpart must come through as they were.
    const states::PatchState layer = impl::damage_layer(type, state.film_damage);
    EXPECT_FLOAT_EQ(layer.opacity.value, 40.0f);
    EXPECT_FLOAT_EQ(layer.chromaticity.value, 15.0f);
    EXPECT_FLOAT_EQ(layer.amount.value, 15.0f);
    EXPECT_EQ(layer.scale.value, type.scale.value);
    EXPECT_EQ(layer.size_balance.value, type.size_balance.value);
    EXPECT_EQ(layer.negative_balance.value, type.negative_balance.value);
}

TEST(FilmDamage, LaterTypesDrawOverTheFrameTheEarlierOnesLeft)
{
    const Image source = test::random_image(43);
    // The second type draws nothing and copies what it is given: the first one's patches.
    const State state =
        damage_state([](states::FilmDamage& d) { d.damage_types = {large_hairs(30.0f), dust(0.0f)}; });
    const auto kernel = test::make_film_kernel<FilmDamageKernel>(state);
    // If the second type read the original source instead of the first one's output, its copy
    // would wipe out the hairs and the result would equal the source. The in-place run checks the
    // same chain when both ends are one texture.
    EXPECT_FALSE(test::images_near(test::run_film_kernel(*kernel, source), source, 1e-4f));
    EXPECT_FALSE(test::images_near(test::run_film_kernel_in_place(*kernel, source), source, 1e-4f));
}

// The records a PatchKernel uploaded, read back from the device.
std::vector<patch_params_t> uploaded_records(const PatchKernel& kernel)
{
    // Each buffer holds exactly one record, and the vector keeps the order of get_params(), so
    // index i here is patch slot i. Call this after process(), since it reads what that run
    // uploaded.
    std::vector<patch_params_t> records;
    for (const auto& buffer : kernel.get_params()) {
        patch_params_t record{};
        EXPECT_EQ(buffer->get_length(), sizeof(record));
        // get_contents gives back an error value that converts to false on success, hence the
        // EXPECT_FALSE.
        EXPECT_FALSE(buffer->get_contents(&record, sizeof(record)));
        records.push_back(record);
    }
    return records;
}

struct PatchRun {
    std::vector<patch_params_t> records;
    Image result;
};

PatchRun run_patches(const states::PatchState& state, const PatchKernelOptions& options, const Image& source)
{
    // The textures are always those of the dust kind, whatever id the state carries, so a test may
    // rename its state freely.
    const auto bundle = patch_repo::instance().get(hash::fnv1a(std::string("dust")));
    auto src = upload(source);
    auto dst = upload(test::uniform_image({0, 0, 0, 0}, source.width, source.height));
    PatchKernel kernel(test::gpu_queue(), state, bundle, options, src, dst, true, "");
    kernel.process();
    // The records and the frame are read back into host memory before the kernel and its textures
    // go out of scope.
    return {uploaded_records(kernel), download(*dst)};
}

TEST(FilmDamage, HalfOfTenPatchesNegativeUploadsFourNegativeRecordsFirst)
{
    states::PatchState state = dust(10.0f);
    state.negative_balance.value = 50.0f;
    // The slider's 50 has to map to exactly one half, or the expected number of negative records
    // below would rest on another share.
    ASSERT_EQ(map_value(state.negative_balance), 0.5f);
    const PatchRun run = run_patches(state, {}, test::random_image(33));
    ASSERT_EQ(run.records.size(), 10u);
    std::vector<std::uint32_t> inverse;
    for (const patch_params_t& record : run.records) {
        inverse.push_back(record.inverse);
        // Sized for a 64-pixel-wide frame against the 3840 pixels the sizes are drawn for.
        EXPECT_FLOAT_EQ(record.viewport_scale, 64.0f / 3840.0f);
        // A patch's random scale lies between 0.4 and 1 times the mapped slider, and the frame's
        // factor is already multiplied in. For this frame that factor is 64 / 3840, or one
        // sixtieth.
        EXPECT_GE(record.scale.x, 0.4f * map_value(state.scale) * record.viewport_scale);
        EXPECT_LE(record.scale.x, map_value(state.scale) * record.viewport_scale);
    }
    // The negative patches fill the front of the list without a gap. The count for half of ten is
    // four, not five, and this list pins that down.
    EXPECT_EQ(inverse, (std::vector<std::uint32_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(FilmDamage, AFrozenLayerKeepsItsRecordsWhileOpacityAndChromaticityFollowTheSliders)
{
    states::PatchState state = dust(8.0f);
    state.id = "dust_frozen_records_test";
    PatchKernelOptions options;
    options.freeze = true;
    const Image source = test::random_image(34);
    const PatchRun first = run_patches(state, options, source);
    state.opacity.value = 40.0f;
    state.chromaticity.value = 20.0f;
    // This builds a second kernel from scratch, so the equal records show that a frozen layer's
    // random choices outlive the kernel object that first drew them.
    const PatchRun second = run_patches(state, options, source);
    ASSERT_EQ(first.records.size(), 8u);
    ASSERT_EQ(second.records.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(second.records[i].position.x, first.records[i].position.x);
        EXPECT_EQ(second.records[i].position.y, first.records[i].position.y);
        EXPECT_EQ(second.records[i].angle, first.records[i].angle);
        // The nine warp values are compared byte by byte, so even a difference in the last bit
        // counts as a change.
        EXPECT_EQ(std::memcmp(second.records[i].warp, first.records[i].warp, sizeof(first.records[i].warp)), 0);
        EXPECT_FLOAT_EQ(first.records[i].opacity, 1.0f);
        EXPECT_FLOAT_EQ(second.records[i].opacity, 0.4f);
        EXPECT_FLOAT_EQ(second.records[i].chromaticity, 0.2f);
    }
}

TEST(FilmDamage, PositivePatchesOnlyBrightenAndKeepAlpha)
{
    const Image source = test::random_image(35);
    const State state = damage_state([](states::FilmDamage& d) {
        d.damage_types = {large_hairs(30.0f)};
    });
    const auto kernel = test::make_film_kernel<FilmDamageKernel>(state);
    const Image result = test::run_film_kernel(*kernel, source);
    int brighter = 0;
    for (std::uint64_t y = 0; y < source.height; ++y) {
        for (std::uint64_t x = 0; x < source.width; ++x) {
            const Rgba before = source.at(x, y);
            const Rgba after = result.at(x, y);
            for (int ch = 0; ch < 3; ++ch) {
                // The small allowance covers rounding in the blend. ASSERT stops at the first bad
                // channel, where EXPECT could print thousands of failures, while alpha has to
                // match exactly because the patches never write it.
                ASSERT_GE(after[ch], before[ch] - 1e-6f) << x << ", " << y << " channel " << ch;
                brighter += after[ch] > before[ch] ? 1 : 0;
            }
            ASSERT_EQ(after[3], before[3]) << x << ", " << y;
        }
    }
    // A frame without a single patch would pass the loop above, so at least one channel must have
    // grown.
    EXPECT_GT(brighter, 0);

    // The overscan's mask keeps the patches out wherever it is 0.
    kernel->set_overscan_mask(upload(test::uniform_image({0, 0, 0, 1})));
    EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source), source, 0.0f));
}

TEST(FilmDamage, ABatchThatCannotBeMadeFailsTheFrame)
{
    // A queue's kernels are shared by name whatever their library: start and end with none, so
    // the batch is looked up in this library and its failed lookup is not kept for later tests.
    release_shared_programs();
    const State state = damage_state([](states::FilmDamage& d) { d.damage_types = {dust(3.0f)}; });
    // The path names the array at the top of the file, with slashes and the dot turned into
    // underscores. Three dust patches need a three-patch kernel, which that program lacks, so the
    // run must throw rather than hand on a frame without its damage.
    FilmDamageKernel kernel(test::gpu_queue(), state, nullptr, nullptr, true, "tests/kernels/film_damage_pass_only.cl");
    EXPECT_THROW(test::run_film_kernel(kernel, test::random_image(36)), std::runtime_error);
    // With nothing to draw the library's copy serves.
    const State off = damage_state([](states::FilmDamage& d) { d.damage_types = {dust(0.0f)}; });
    FilmDamageKernel copy(test::gpu_queue(), off, nullptr, nullptr, true, "tests/kernels/film_damage_pass_only.cl");
    const Image source = test::random_image(37);
    EXPECT_TRUE(test::images_near(test::run_film_kernel(copy, source), source, 0.0f));
    release_shared_programs();
}

// The device formula of one patch, written from its description: box test, flips, scale and
// turn, perspective, mask, the brightness-weighted tint and the add or subtract.
Rgba host_patch(Rgba c, const Image& patch, const patch_params_t& p, const Image* mask,
    std::int64_t gx, std::int64_t gy, std::int64_t width, std::int64_t height)
{
    const float pw = float(patch.width);
    const float ph = float(patch.height);
    const float vs = p.viewport_scale;
    const float fx = p.position.x * float(width);
    const float fy = p.position.y * float(height);
    // The box only limits the work and is wider than the patch. For an 8-pixel patch at scale 1
    // centred on column 32, ex is 16 and cx is 32 - 4 = 28, so columns 12 to 44 pass, both ends
    // included. The room is needed because rotation and warp can carry texels past the upright
    // rectangle.
    const auto ex = std::int64_t(std::ceil(pw * vs * 2.0f));
    const auto ey = std::int64_t(std::ceil(ph * vs * 2.0f));
    const auto cx = std::int64_t(fx - std::ceil(pw * 0.5f * vs));
    const auto cy = std::int64_t(fy - std::ceil(ph * 0.5f * vs));
    if (!(cx - ex <= gx && gx <= cx + ex && cy - ey <= gy && gy <= cy + ey)) {
        return c;
    }
    // This gives the position in unscaled patch texels, with the patch's middle at the frame
    // position: for the same 8-pixel patch, column 28 becomes 0 and column 35 becomes 7. The
    // viewport scale does not appear here because it is already part of p.scale.
    std::int64_t qx = gx - std::int64_t(fx - float(patch.width / 2));
    std::int64_t qy = gy - std::int64_t(fy - float(patch.height / 2));
    if (p.flip_horizontal) {
        qx = std::int64_t(patch.width) - 1 - qx;
    }
    if (p.flip_vertical) {
        qy = std::int64_t(patch.height) - 1 - qy;
    }
    // The box reaches past the patch, so qx and qy can be negative or too large; clamping repeats
    // the edge texel.
    const auto texel = [&](std::int64_t x, std::int64_t y) {
        return patch.at(std::uint64_t(std::clamp<std::int64_t>(x, 0, std::int64_t(patch.width) - 1)),
            std::uint64_t(std::clamp<std::int64_t>(y, 0, std::int64_t(patch.height) - 1)));
    };
    // Alpha is taken at the upright position, before scale, rotation and warp, while the colour
    // further down comes from the transformed one. The overlay blend uses this value as its
    // weight, so the two must not be merged into one lookup.
    const float a = texel(qx, qy)[3];

    float x = float(qx) / pw - 0.5f;
    float y = float(qy) / ph - 0.5f;
    const float sx = p.scale.x <= 0.0f ? 0.00001f : p.scale.x;
    const float sy = p.scale.y <= 0.0f ? 0.00001f : p.scale.y;
    // Dividing y by the aspect before the turn and multiplying after it makes the rotation work in
    // equal units on both axes; otherwise a patch that is not square would shear. At angle 0 the
    // factor cancels and yr is just y / sy.
    const float aspect = (pw * sx) / (ph * sy);
    y = y / aspect;
    const float xr = (std::cos(p.angle) * x + std::sin(p.angle) * y) / sx;
    float yr = (-std::sin(p.angle) * x + std::cos(p.angle) * y) / sy;
    yr = yr * aspect;
    float ux = xr + 0.5f;
    float uy = yr + 0.5f;
    // The matrix is stored column by column and expects y to point up, so v is flipped on the way
    // in and back on the way out. Dividing by d gives the perspective; the identity matrix makes d
    // equal to 1 and leaves ux and uy alone.
    const float* m = p.warp;
    const float X = ux;
    const float Y = 1.0f - uy;
    const float d = m[2] * X + m[5] * Y + m[8];
    ux = (m[0] * X + m[3] * Y + m[6]) / d;
    uy = 1.0f - (m[1] * X + m[4] * Y + m[7]) / d;

    // Truncation goes towards zero, so a coordinate between -1 and 0 becomes -0, passes the test
    // below and reads the first row or column. Using floor here would drop that fringe and differ
    // at the patch's edge.
    const float tx = std::trunc(ux * pw);
    const float ty = std::trunc(uy * ph);
    // Positions outside the patch give black. In the additive branch its brightness of 0 means no
    // change, but the overlay branch weighs by a and would still blend towards black, or white for
    // a negative patch.
    Rgba s = {0.0f, 0.0f, 0.0f, 1.0f};
    if (tx >= 0.0f && tx < pw && ty >= 0.0f && ty < ph) {
        s = patch.at(std::uint64_t(tx), std::uint64_t(ty));
        s[3] = a;
    }
    // A mask of a single row or column counts as no mask, which is why callers pass a 1 x 1 image
    // for none. A real mask is read at frame coordinates and has to be as large as the frame.
    if (mask && mask->width > 1 && mask->height > 1) {
        const Rgba k = mask->at(std::uint64_t(gx), std::uint64_t(gy));
        for (int ch = 0; ch < 4; ++ch) {
            s[ch] *= k[ch];
        }
    }
    // Brightness is taken after the mask and before the tint, so a masked-down patch is both
    // darker and more weakly blended.
    const float o = 0.299f * s[0] + 0.587f * s[1] + 0.114f * s[2];
    const Rgba s0 = s;
    const float op = p.opacity * (p.inverse ? 0.99f * o * o : 1.0f);
    // Red falls off faster than green and blue is left alone, so dim texels turn bluish. For a
    // grey of 0.5 at opacity 1, green is multiplied by 0.5^0.9, about 0.54, and red by 0.5^2 =
    // 0.25, giving roughly (0.125, 0.27, 0.5). Chromaticity then mixes between the untinted colour
    // at 0 and this one at 1.
    s[1] = s[1] * std::sqrt(op * std::pow(o, 1.8f));
    s[0] = s[0] * std::sqrt(op * std::pow(o, 4.0f));
    for (int ch = 0; ch < 3; ++ch) {
        s[ch] = s0[ch] + (s[ch] - s0[ch]) * p.chromaticity;
    }
    Rgba out = c;
    for (int ch = 0; ch < 3; ++ch) {
        if (p.overlay) {
            const float v = p.inverse ? 1.0f - s[ch] : s[ch];
            out[ch] = c[ch] + (v - c[ch]) * a * p.opacity;
        } else {
            // The sum or difference is clamped before the blend, so the result stays between the
            // old colour and the 0 to 1 range. The weight is the patch's brightness, not its
            // alpha. Alpha of the frame is never written, since out starts as a copy of c.
            const float v = std::clamp(p.inverse ? c[ch] - s[ch] : c[ch] + s[ch], 0.0f, 1.0f);
            out[ch] = c[ch] + (v - c[ch]) * o * p.opacity;
        }
    }
    return out;
}

TEST(FilmDamage, EachSlotDrawsItsPatchWithItsRecordBatchAfterBatch)
{
    states::PatchState state = large_hairs(13.0f);
    state.negative_balance.value = 30.0f;
    const auto bundle = patch_repo::instance().get(hash::fnv1a(std::string("hairs")));
    const Image source = test::random_image(44);
    const Image mask = test::random_image(45);
    auto src = upload(source);
    auto dst = upload(test::uniform_image({0, 0, 0, 0}));
    // Thirteen patches run as batches of 6, 6 and 1, so the comparison also covers the hand-over
    // of the frame from one batch to the next.
    PatchKernel kernel(test::gpu_queue(), state, bundle, {false, false, upload(mask)}, src, dst, true, "");
    kernel.process();
    const std::vector<patch_params_t> records = uploaded_records(kernel);
    ASSERT_EQ(records.size(), 13u);
    std::vector<Image> patches;
    for (const auto& texture : kernel.get_patches()) {
        patches.push_back(download(*texture));
    }
    ASSERT_FALSE(patches.empty());
    const Image expected = test::host_reference(source, [&](const Rgba& color, std::uint64_t x, std::uint64_t y) {
        Rgba c = color;
        for (std::size_t slot = 0; slot < records.size(); ++slot) {
            // Slots take the textures in turn and start over when they run out, while each slot
            // has its own record. The order matters, because clamping and blending make the
            // patches depend on what lies beneath them.
            c = host_patch(c, patches[slot % patches.size()], records[slot], &mask, std::int64_t(x),
                std::int64_t(y), std::int64_t(source.width), std::int64_t(source.height));
        }
        return c;
    });
    // The tolerance leaves room for the device's pow, sqrt, sin and cos, which need not round as
    // the host's do.
    EXPECT_TRUE(test::images_near(download(*dst), expected, 2e-4f));
    EXPECT_FALSE(test::images_near(expected, source, 1e-4f)) << "no patch reached a pixel";
}

// Runs the batch kernel of patches.size() patches with the given records and mask.
Image run_batch(const Image& source, const std::vector<Image>& patches,
    const std::vector<patch_params_t>& records, const Image& mask)
{
    auto src = upload(source);
    auto dst = upload(test::uniform_image({0, 0, 0, 0}, source.width, source.height));
    std::vector<std::shared_ptr<TextureHolder>> textures;
    std::vector<std::shared_ptr<MemoryHolder>> buffers;
    for (std::size_t k = 0; k < patches.size(); ++k) {
        textures.push_back(upload(patches[k]));
        // Each patch gets a buffer of its own with one record, so records needs at least as many
        // entries as patches.
        buffers.push_back(MemoryHolder::Make(test::gpu_queue(), &records[k], sizeof(records[k]), 1));
    }
    auto mask_texture = upload(mask);
    Kernel batch(test::gpu_queue(), patch_batch_kernel_name(patches.size()), src, dst, true, "");
    batch.set_setup_callback([&](CommandEncoder& encoder) {
        // The arguments after the source and destination are texture and record for each patch in
        // turn, then the mask. set_from returns the next free index, so the mask's place follows
        // from the patch count. The callback captures by reference, so the textures and buffers
        // must live until process() has run.
        int index = film_kernel_first_argument;
        for (std::size_t k = 0; k < patches.size(); ++k) {
            index = encoder.set_from(index, textures[k], buffers[k]);
        }
        encoder.set(mask_texture, index);
        return size_of(dst);
    });
    batch.process();
    return download(*dst);
}

Image host_batch(const Image& source, const std::vector<Image>& patches,
    const std::vector<patch_params_t>& records, const Image& mask)
{
    return test::host_reference(source, [&](const Rgba& color, std::uint64_t x, std::uint64_t y) {
        Rgba c = color;
        // Patch k is drawn on the result of patch k - 1, the same order in which the batch kernel
        // receives its arguments.
        for (std::size_t k = 0; k < patches.size(); ++k) {
            c = host_patch(c, patches[k], records[k], &mask, std::int64_t(x), std::int64_t(y),
                std::int64_t(source.width), std::int64_t(source.height));
        }
        return c;
    });
}

TEST(FilmDamageDevice, EachBatchKernelDrawsItsPatchesAsTheFormulaReads)
{
    const Image source = test::random_image(40);
    const Image no_mask = test::uniform_image({1, 1, 1, 1}, 1, 1);
    const Image mask = test::random_image(41);
    // The sizes are mostly oblong and partly odd, so swapped axes, a wrong aspect or a different
    // rounding of half the width would show up.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes = {
        {9, 7}, {12, 5}, {6, 10}, {11, 11}, {8, 8}, {7, 13}};
    for (std::uint64_t n = 1; n <= 6; ++n) {
        for (const bool masked : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (masked ? " patches, masked" : " patches"));
            std::vector<Image> patches;
            std::vector<patch_params_t> records;
            // The engine and the distributions are rebuilt for each pass, so the masked and
            // unmasked runs of one n use the same patches and records and differ only in the mask.
            std::mt19937_64 engine(100 + n);
            impl::PatchDistributions distributions;
            for (std::uint64_t k = 0; k < n; ++k) {
                patches.push_back(test::random_image(std::uint32_t(50 + k), sizes[k].first, sizes[k].second));
                states::PatchState state;
                // Warp and rotation follow different cycles, so the slots cover both together,
                // each alone, and neither: slot 0 has both, 1 only warp, 2 only rotation and 5
                // none.
                state.random_warp = k % 3 != 2;
                state.random_rotation = k % 2 == 0;
                state.chromaticity.value = 30.0f + 20.0f * float(k);
                std::int32_t remaining = std::int32_t(k % 2) * 2;
                patch_params_t record = impl::random_patch_params(state, remaining, engine, distributions);
                // Sized for a frame as wide as the one drawn on, so that patches cover pixels.
                impl::apply_frame_scale(record, source.width, source.height, 64);
                // Only the last slot of the four-patch batch uses the overlay branch; the other
                // records take the additive one.
                record.overlay = n == 4 && k == 3 ? 1u : 0u;
                records.push_back(record);
            }
            const Image& m = masked ? mask : no_mask;
            const Image expected = host_batch(source, patches, records, m);
            EXPECT_TRUE(test::images_near(run_batch(source, patches, records, m), expected, 2e-4f));
            // The patches did draw: the test is not one of an untouched frame.
            EXPECT_FALSE(test::images_near(expected, source, 1e-3f));
        }
    }
}

TEST(FilmDamageDevice, AScaleOfZeroShrinksThePatchToItsCentreTexel)
{
    const Image source = test::random_image(42);
    // Zeroing the record leaves it positive, unflipped, unturned, without tint and additive, so
    // only the fields set below matter.
    patch_params_t record{};
    record.position = {0.5f, 0.5f};
    record.scale = {0.0f, 0.0f};
    record.viewport_scale = 1.0f;
    record.opacity = 1.0f;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(record.warp, identity, sizeof(identity));
    const Image white = test::uniform_image({1, 1, 1, 1}, 8, 8);
    Image expected = source;
    const Rgba centre = source.at(32, 18);
    // At (32, 18) the patch texel is 4, and 4 / 8 - 0.5 is exactly 0, which stays 0 whatever the
    // divisor. One column further, 0.125 / 0.00001 = 12500 lies far outside. White has brightness
    // 1, so the one pixel becomes white and keeps its alpha.
    expected.set(32, 18, {1, 1, 1, centre[3]});
    EXPECT_TRUE(test::images_near(
        run_batch(source, {white}, {record}, test::uniform_image({1, 1, 1, 1}, 1, 1)), expected, 0.0f));
}

TEST(FilmDamageDevice, AWhitePatchAtTheCentreBrightensItsBoxOnlyAndANegativeOneDarkens)
{
    const Image source = test::uniform_image({0.25f, 0.3f, 0.35f, 0.5f});
    const Image white = test::uniform_image({1, 1, 1, 1}, 8, 8);
    patch_params_t record{};
    record.position = {0.5f, 0.5f};
    record.scale = {1.0f, 1.0f};
    record.viewport_scale = 1.0f;
    record.opacity = 1.0f;
    record.chromaticity = 0.0f;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(record.warp, identity, sizeof(identity));
    const Image no_mask = test::uniform_image({1, 1, 1, 1}, 1, 1);

    for (const bool inverse : {false, true}) {
        SCOPED_TRACE(inverse ? "negative" : "positive");
        record.inverse = inverse ? 1u : 0u;
        const Image result = run_batch(source, {white}, {record}, no_mask);
        // The 8 x 8 patch centred on (32, 18) covers columns 28..35 and rows 14..21.
        Image expected = source;
        for (std::uint64_t y = 14; y < 22; ++y) {
            for (std::uint64_t x = 28; x < 36; ++x) {
                // White adds or subtracts 1, which clamps every channel to 1 or 0, and its
                // brightness of 1 makes the blend complete. Alpha stays at the source's 0.5.
                expected.set(x, y, inverse ? Rgba{0, 0, 0, 0.5f} : Rgba{1, 1, 1, 0.5f});
            }
        }
        EXPECT_TRUE(test::images_near(result, expected, 1e-6f));
    }
}

TEST(FilmDamageDevice, TheRecordLiesInDeviceMemoryAsTheHostLaysItOut)
{
    patch_params_t p{};
    p.position = {0.125f, 0.25f};
    p.scale = {0.5f, 0.75f};
    p.viewport_scale = 1.5f;
    p.angle = 2.0f;
    // The values are all different from one another, so a field read from the wrong place gives a
    // wrong number; warp[8] becomes 8 + 3 = 11.
    for (int i = 0; i < 9; ++i) {
        p.warp[i] = float(i + 3);
    }
    p.opacity = 0.625f;
    p.chromaticity = 0.375f;
    p.flip_vertical = 1;
    p.flip_horizontal = 2;
    p.inverse = 3;
    p.overlay = 4;
    p.mask_mode = 5;
    // The kernel takes the record by value and reports its size, its twelve field offsets and five
    // sampled values, 18 floats in all. Offsets alone would miss a host that packs its fields
    // differently, so the samples check that host data arrives in the right fields.
    const auto values = test::probe_record(R"CL(
#define PROBE_OFFSET(field) (float)((__private char*)&record.field - (__private char*)&record)
__kernel void kernel_probe_record(__global float* out, patch_params_t record)
{
    out[0] = (float)sizeof(patch_params_t);
    out[1] = PROBE_OFFSET(position);
    out[2] = PROBE_OFFSET(scale);
    out[3] = PROBE_OFFSET(viewport_scale);
    out[4] = PROBE_OFFSET(angle);
    out[5] = PROBE_OFFSET(warp);
    out[6] = PROBE_OFFSET(opacity);
    out[7] = PROBE_OFFSET(chromaticity);
    out[8] = PROBE_OFFSET(flip_vertical);
    out[9] = PROBE_OFFSET(flip_horizontal);
    out[10] = PROBE_OFFSET(inverse);
    out[11] = PROBE_OFFSET(overlay);
    out[12] = PROBE_OFFSET(mask_mode);
    out[13] = record.position.y;
    out[14] = record.scale.x;
    out[15] = record.warp[8];
    out[16] = record.chromaticity;
    out[17] = (float)(record.flip_vertical + 10 * record.flip_horizontal + 100 * record.inverse
        + 1000 * record.overlay + 10000 * record.mask_mode);
}
)CL",
        &p, sizeof(p), 18);
    // Sizes and offsets of the OpenCL program's record.
    const std::vector<float> layout = {88, 0, 8, 16, 20, 24, 60, 64, 68, 72, 76, 80, 84};
    EXPECT_EQ(std::vector<float>(values.begin(), values.begin() + 13), layout);
    // The last value packs the five integer fields into decimal digits: 1 + 20 + 300 + 4000 +
    // 50000 = 54321. Two swapped fields would swap two digits, and a float holds this number
    // exactly.
    EXPECT_EQ(std::vector<float>(values.begin() + 13, values.end()),
        (std::vector<float>{0.25f, 0.5f, 11.0f, 0.375f, 54321.0f}));
}

} // namespace
} // namespace velgrane
