/*
 * Checks the StreamTransform colour conversion on the GPU, the LUT cache that serves it, and the
 * layout of the parameter structs that host and OpenCL code share. The transform tests build a
 * StreamSpace by hand, send a 16 by 8 image through run in one direction, and compare the result
 * with the input or with a value worked out on the host. The cache is one shared instance, so the
 * tests that query it directly see the same entries as the transforms. Cube data is handed over as
 * raw pointers, which is why the cubes live in static storage.
 */
#include "gpu/clut_identity.h"
#include "gpu/device_cache.h"
#include "gpu/stream_transform.h"
#include "gpu/texture_holder.h"
#include "src/platforms/opencl/context.h"
#include "src/platforms/opencl/program.h"
#include "state/print_log.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace velgrane {
namespace {

constexpr int w = 16;
constexpr int h = 8;

std::vector<float> run(const std::vector<float>& pixels, const StreamSpace& space, std::int32_t direction,
    float impact = 1.0f)
{
    auto source = test::make_image(test::gpu_queue(), w, h, pixels);
    // The destination starts at -1.0, below every input used here, so a pixel the transform did
    // not write stands out.
    auto destination = test::make_image(test::gpu_queue(), w, h, std::vector<float>(w * h * 4, -1.0f));
    StreamTransform(test::gpu_queue(), source, destination, space, direction, impact).process();
    return test::read_image(*destination);
}

// Values over [0, 1] with alpha kept apart, so round trips see the whole range.
std::vector<float> ramp_pixels()
{
    auto pixels = test::random_pixels(w * h, 121);
    // random_pixels stops just short of 1.0, so both ends of the range are set by hand.
    pixels[0] = 0.0f;
    pixels[1] = 1.0f;
    pixels[2] = 0.5f;
    return pixels;
}

// An sRGB-like curve: forward encodes linear values, inverse decodes them.
StreamSpace gamma_space()
{
    StreamSpace space;
    space.id = "test_gamma";
    space.transform_func.is_identity = false;
    auto& g = space.transform_func.cs_params.gamma;
    // The first value is enabled and the last gamma_side_break, the point where the two pieces
    // meet on the encoded side: 12.92 * 0.0031308 is about 0.04045. Change one of these and the
    // others must follow, or the curve jumps there.
    g = {1u, 1.0f / 2.4f, 0.0031308f, 12.92f, 0.055f, 1.055f, 0.04045f};
    return space;
}

// A log curve with a linear toe that meets it at the break: inverse encodes, forward decodes.
StreamSpace log_space()
{
    StreamSpace space;
    space.id = "test_log";
    space.transform_func.is_identity = false;
    auto& l = space.transform_func.cs_params.log;
    l.enabled = 1u;
    l.base = 10.0f;
    // Must be kept in step with base: encode divides by it to turn a log2 into a logarithm of that
    // base.
    l.log2_base = std::log2(10.0f);
    l.log_side_slope = 0.25f;
    l.log_side_offset = 0.6f;
    l.lin_side_slope = 5.0f;
    l.lin_side_offset = 0.1f;
    l.lin_side_break = 0.01f;
    const auto encode = [&](float x) {
        return std::log2(x * l.lin_side_slope + l.lin_side_offset) * l.log_side_slope / l.log2_base
            + l.log_side_offset;
    };
    // The toe's slope is the curve's derivative at the break.
    const float at_break = l.lin_side_break * l.lin_side_slope + l.lin_side_offset;
    // log2_base * ln 2 is the natural logarithm of the base. With the numbers above, at_break is
    // 0.15 and the slope is 1.25 / (2.3026 * 0.15), about 3.62.
    l.linear_slope = l.lin_side_slope * l.log_side_slope / (l.log2_base * std::log(2.0f) * at_break);
    // Chosen so that the toe gives the same value as the curve at the break: encode(0.01) is about
    // 0.394, less 3.62 * 0.01 leaves about 0.358.
    l.linear_offset = encode(l.lin_side_break) - l.linear_slope * l.lin_side_break;
    l.log_side_break = encode(l.lin_side_break);
    return space;
}

// A shadow-compressed space whose two cubes undo each other exactly: the inverse cube is the
// identity, the forward cube undoes the forward step's domain map (-0.01 .. 1.009 onto 0 .. 1).
struct AcesCubes {
    std::vector<float> identity;
    std::vector<float> forward;
};

const AcesCubes& aces_cubes()
{
    static const AcesCubes cubes = [] {
        constexpr int n = 9;
        AcesCubes c;
        // Red varies fastest and blue slowest, and each entry is RGBA, which gives the 4 channels
        // stated in aces_space. Both cubes are linear in each channel, so interpolating between
        // their 9 points per axis adds rounding error only.
        for (int b = 0; b < n; ++b) {
            for (int g = 0; g < n; ++g) {
                for (int r = 0; r < n; ++r) {
                    for (int v : {r, g, b}) {
                        const float u = static_cast<float>(v) / (n - 1);
                        c.identity.push_back(u);
                        c.forward.push_back(u * 1.019f - 0.01f);
                    }
                    c.identity.push_back(1.0f);
                    c.forward.push_back(1.0f);
                }
            }
        }
        return c;
    }();
    return cubes;
}

StreamSpace aces_space()
{
    StreamSpace space;
    space.id = "aces_cct_ap1";
    space.transform_lut.is_identity = false;
    // The pointers reach into the static cubes, so they stay valid however often the space is
    // copied.
    space.transform_lut.forward = {true, 9, 4, aces_cubes().forward.data()};
    space.transform_lut.inverse = {true, 9, 4, aces_cubes().identity.data()};
    return space;
}

TEST(StreamTransform, TheIdentitySpaceAndImpactZeroPassThrough)
{
    auto pixels = test::random_pixels(w * h, 122);
    for (float& v : pixels) {
        // Stretches the values to -0.5 up to 1.5, so the test can tell an untouched value from a
        // clamped one.
        v = 2.0f * v - 0.5f;
    }
    for (std::int32_t direction : {VLGR_Forward, VLGR_Inverse}) {
        EXPECT_EQ(run(pixels, StreamSpace{}, direction), pixels);
        const auto faded = run(pixels, gamma_space(), direction, 0.0f);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // With a real curve at impact 0 the colours still come back clamped to [0, 1], while
            // alpha keeps its value even outside that range. The identity space above clamps
            // nothing.
            ASSERT_EQ(faded[i], i % 4 == 3 ? pixels[i] : std::clamp(pixels[i], 0.0f, 1.0f)) << "element " << i;
        }
    }
}

TEST(StreamTransform, EverySpaceRoundTrips)
{
    struct Case {
        const char* name;
        StreamSpace space;
        // The direction run first; the way back uses the opposite one. For the gamma and log
        // curves it is the encoding side, which keeps [0, 1] inside [0, 1]. Decoding the log curve
        // first would send 1.0 to about 7.9.
        std::int32_t first;
        float tolerance;
    };
    // The print-log cubes are 65-point tables of a curve whose forward side was tabulated on
    // the plain grid, so a trip through both is exact only up to their interpolation.
    const Case cases[] = {
        {"gamma", gamma_space(), VLGR_Forward, 1e-5f},
        {"log", log_space(), VLGR_Inverse, 1e-5f},
        {"acescct", aces_space(), VLGR_Inverse, 1e-5f},
        {"print log", print_log::stream_space(), VLGR_Inverse, 0.01f},
    };
    const auto pixels = ramp_pixels();
    for (const Case& c : cases) {
        const auto there = run(pixels, c.space, c.first);
        // A transform that did nothing would also pass the round trip, so the first run must move
        // at least one value by more than 0.01.
        EXPECT_GT(test::max_difference(there, pixels), 0.01f) << c.name << " changes nothing";
        const auto back = run(there, c.space, c.first == VLGR_Forward ? VLGR_Inverse : VLGR_Forward);
        EXPECT_LT(test::max_difference(back, pixels), c.tolerance) << c.name;
    }
}

TEST(StreamTransform, ShadowCompressionBendsOnlyBelowTheToe)
{
    constexpr float c3 = 0.155251141552511f;
    constexpr float m = 0.0729055341958355f;
    constexpr float m_prime = 0.093874f;
    std::vector<float> pixels(w * h * 4, 0.5f);
    pixels[0] = 0.1f;
    pixels[1] = c3;
    pixels[2] = 0.9f;
    const auto inverse = run(pixels, aces_space(), VLGR_Inverse);
    // The inverse cube is the identity, so the result shows the shadow step alone. Below c3 the
    // step is a straight line that takes m to m_prime and c3 to itself, so it joins the untouched
    // part without a jump; 0.1 becomes about 0.114.
    EXPECT_NEAR(inverse[0], (0.1f - m) * (c3 - m_prime) / (c3 - m) + m_prime, 1e-5f);
    EXPECT_NEAR(inverse[1], c3, 1e-5f);
    EXPECT_NEAR(inverse[2], 0.9f, 1e-5f);

    // Only the id changes, and 0.1 now comes back unbent: the id decides whether shadows are
    // compressed, not the cubes.
    StreamSpace other = aces_space();
    other.id = "aces_cc_ap1";
    EXPECT_NEAR(run(pixels, other, VLGR_Inverse)[0], 0.1f, 1e-5f);
}

TEST(StreamTransform, TheLutStepRunsOnlyWithALutForTheDirection)
{
    const auto pixels = ramp_pixels();
    // A cube that maps everything to one colour shows whether it was applied.
    static const std::vector<float> flat = [] {
        // Two points per axis make 8 RGBA entries.
        std::vector<float> cube;
        for (int i = 0; i < 8; ++i) {
            cube.insert(cube.end(), {0.25f, 0.25f, 0.25f, 1.0f});
        }
        return cube;
    }();
    StreamSpace space;
    space.id = "test_flat";
    space.transform_lut.is_identity = false;
    space.transform_lut.inverse = {true, 2, 4, flat.data()};
    const auto applied = run(pixels, space, VLGR_Inverse);
    // The first input element is 0.0, so 0.25 here comes from the cube.
    EXPECT_NEAR(applied[0], 0.25f, 1e-6f);

    StreamSpace marked_identity = space;
    marked_identity.id = "test_flat_identity";
    marked_identity.transform_lut.is_identity = true;
    StreamSpace unloadable = space;
    unloadable.id = "test_flat_unloadable";
    // The cube is still enabled and still has data; the zero size alone makes the load fail.
    unloadable.transform_lut.inverse.size = 0;
    // Each case must return the input exactly, even when the LUT cannot be loaded: the transform
    // then passes the pixels on instead of leaving the destination at its fill.
    for (const auto& [label, s, direction] : {std::tuple{"forward off", space, VLGR_Forward},
             std::tuple{"no direction", space, VLGR_None}, std::tuple{"identity flag", marked_identity, VLGR_Inverse},
             std::tuple{"load fails", unloadable, VLGR_Inverse}}) {
        EXPECT_EQ(run(pixels, s, direction), pixels) << label;
    }
    auto& cache = impl::stream_lut_cache::instance();
    // A direction without a cube still yields a LUT object, of size 1, unlike a failed load, which
    // yields nothing.
    EXPECT_EQ(cache.get_lut(test::gpu_queue(), space, VLGR_Forward)->get_lut_size(), 1u);
    // A failed load is not kept: every call tries again.
    EXPECT_FALSE(cache.get_lut(test::gpu_queue(), unloadable, VLGR_Inverse));
}

TEST(StreamLutCache, SpacesSharingTheKeyFieldsShareOneLutPerQueueAndDirection)
{
    auto& cache = impl::stream_lut_cache::instance();
    const StreamSpace space = print_log::stream_space();
    const auto first = cache.get_lut(test::gpu_queue(), space, VLGR_Inverse);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_lut_size(), 65u);
    // Compares the returned handles, not the contents: a repeated request must give the very same
    // LUT, the other direction a different one.
    EXPECT_EQ(cache.get_lut(test::gpu_queue(), space, VLGR_Inverse), first);
    EXPECT_NE(cache.get_lut(test::gpu_queue(), space, VLGR_Forward), first);

    StreamSpace gamma = gamma_space();
    gamma.transform_func.cs_params.gamma.base = 2.2f;
    const auto base_lut = cache.get_lut(test::gpu_queue(), gamma, VLGR_Inverse);
    // The key holds the base only coarsely: 2.205 finds the LUT made for 2.2, while 2.21 gets its
    // own.
    gamma.transform_func.cs_params.gamma.base = 2.205f;
    EXPECT_EQ(cache.get_lut(test::gpu_queue(), gamma, VLGR_Inverse), base_lut);
    gamma.transform_func.cs_params.gamma.base = 2.21f;
    EXPECT_NE(cache.get_lut(test::gpu_queue(), gamma, VLGR_Inverse), base_lut);

    auto& devices = gpu_device_cache::instance();
    // A second queue on the same default device, so a different LUT below shows that entries
    // belong to a queue and not to a device. The queue is only lent and has to be returned.
    const void* other_queue = devices.get_command_queue(device::get_id(devices.get_default_device()));
    ASSERT_TRUE(other_queue);
    EXPECT_NE(cache.get_lut(other_queue, space, VLGR_Inverse), first);
    devices.return_command_queue(other_queue);
}

TEST(StreamSpaceLayout, TheDeviceReadsTheHostRecordsFieldForField)
{
    std::string source;
    opencl::embedded_source(source);
    // The probe is appended to the embedded source because its struct types are declared there, so
    // it measures the declarations that source uses.
    source += R"CL(
__kernel void kernel_probe_stream_layout(__global float* out, VLGR_GammaParameters gamma, VLGR_LogParameters log)
{
    out[0] = (float)sizeof(VLGR_GammaParameters);
    out[1] = (float)sizeof(VLGR_LogParameters);
    out[2] = (float)gamma.enabled;
    out[3] = gamma.gamma_side_break;
    out[4] = (float)log.enabled;
    out[5] = log.log_side_break;
    out[6] = log.log2_base;
}
)CL";
    const opencl::Context context(test::gpu_queue());
    cl_program program = opencl::build_program(context, source, "", "");
    cl_int code = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, "kernel_probe_stream_layout", &code);
    ASSERT_EQ(code, CL_SUCCESS);
    cl_mem out = clCreateBuffer(context.get_context(), CL_MEM_WRITE_ONLY, 7 * sizeof(float), nullptr, &code);
    ASSERT_EQ(code, CL_SUCCESS);
    // Neighbouring fields get different values, so a field that is shifted or swapped on the
    // device reads back wrong. The probed ones are the first and last of gamma, and the first,
    // eighth and last of log.
    StreamSpace::GammaParameters gamma{3u, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.5f};
    StreamSpace::LogParameters log{7u, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.25f, 8.0f, 9.0f, 10.5f};
    EXPECT_EQ(clSetKernelArg(kernel, 0, sizeof(out), &out), CL_SUCCESS);
    // OpenCL rejects a by-value argument whose size differs from the kernel's parameter, so a size
    // mismatch already shows here.
    EXPECT_EQ(clSetKernelArg(kernel, 1, sizeof(gamma), &gamma), CL_SUCCESS);
    EXPECT_EQ(clSetKernelArg(kernel, 2, sizeof(log), &log), CL_SUCCESS);
    const std::size_t one = 1;
    // One work item is enough, as the kernel writes fixed elements of out.
    EXPECT_EQ(clEnqueueNDRangeKernel(context.get_queue(), kernel, 1, nullptr, &one, &one, 0, nullptr, nullptr),
        CL_SUCCESS);
    float values[7] = {};
    // The blocking read returns only when values is filled, so the OpenCL objects can be released
    // before the checks.
    EXPECT_EQ(clEnqueueReadBuffer(context.get_queue(), out, CL_TRUE, 0, sizeof(values), values, 0, nullptr, nullptr),
        CL_SUCCESS);
    clReleaseMemObject(out);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
    EXPECT_EQ(values[0], static_cast<float>(sizeof(gamma)));
    EXPECT_EQ(values[1], static_cast<float>(sizeof(log)));
    EXPECT_EQ(values[2], 3.0f);
    EXPECT_EQ(values[3], 6.5f);
    EXPECT_EQ(values[4], 7.0f);
    EXPECT_EQ(values[5], 7.25f);
    EXPECT_EQ(values[6], 10.5f);
}

} // namespace
} // namespace velgrane
