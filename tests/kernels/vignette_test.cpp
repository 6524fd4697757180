// The vignette against a host version of its formula: the ellipse in units of the frame height,
// the smooth transition, the exposure in stops and the normal blend by the opacity.

#include "kernels/vignette.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velgrane {
namespace {

using test::Image;
using test::Rgba;

float host_smoothstep(float e0, float e1, float x)
{
    if (e0 == e1) {
        return x < e0 ? 0.0f : 1.0f;
    }
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float mapped(const states::MappedRange& r)
{
    return r.out_min + (r.out_max - r.out_min) * (r.value - r.min) / (r.max - r.min);
}

// The region of interest and gate window the device takes; the kernel itself binds these
// defaults, the overscan pass's geometry reaches the device only through them.
struct Geometry {
    float roi_min_x = 0.0f;
    float roi_min_y = 0.0f;
    float roi_max_x = 1.0f;
    float roi_max_y = 1.0f;
    int gate_height = 0;
    int gate_offset_y = 0;
    int gate_border_y = 0;
};

// The vignette of one pixel of a destination of w x h, written from the formula.
Rgba host_vignette(const states::Vignette& o, const Rgba& in, std::uint64_t x, std::uint64_t y,
    std::uint64_t w, std::uint64_t h, const Geometry& g = {})
{
    const bool preview = o.mask_view.mode || o.position.in_progress;
    states::MappedRange second = o.gradient[1];
    if (preview) {
        second.value = second.min;
    }
    const float g0 = mapped(o.gradient[0]);
    const float g1 = mapped(second);
    const bool wide = std::fabs(g1) > 1.1920929e-7f;
    const float start = g0 - (wide ? g1 : 0.0001f);
    const float end = g0 + (wide ? g1 : 0.001f);
    const float exposure = preview ? -3.0f : o.exposure.value;
    const float ratio = (mapped(o.ratio) - 0.5f) * 2.0f;
    const float opacity = preview ? 1.0f : mapped(o.opacity);

    const float wd = static_cast<float>(w);
    const float hd = static_cast<float>(h);
    float min_x = g.roi_min_x;
    float min_y = g.roi_min_y;
    float size_x = g.roi_max_x - g.roi_min_x;
    float size_y = g.roi_max_y - g.roi_min_y;
    if (size_x <= 0.0f || size_y <= 0.0f || min_x < 0.0f || min_y < 0.0f || g.roi_max_x > 1.0f
        || g.roi_max_y > 1.0f) {
        min_x = min_y = 0.0f;
        size_x = size_y = 1.0f;
    }
    const float roi_w = std::max(size_x, 1e-8f);
    const float roi_h = std::max(size_y, 1e-8f);
    const float px = static_cast<float>(x) + 0.5f;
    const float py = static_cast<float>(y) + 0.5f;
    const float u = min_x + px / wd * size_x;
    const float v = min_y + py / hd * size_y;
    // Horizontal distances in units of the region's height.
    float sx = (roi_h * wd) / std::max(roi_w * hd, 1e-8f);
    float sy = 1.0f;
    if (ratio < 0.0f) {
        sy *= 1.0f - ratio;
    } else {
        sx *= 1.0f + ratio;
    }
    const float cx = (o.position.coord.x.get() + 1.0f) / 2.0f;
    float cy = (o.position.coord.y.get() + 1.0f) / 2.0f * sy;
    const float full_height = hd / roi_h;
    const float y_full = py / roi_h + min_y * full_height;
    const float shift = static_cast<float>(g.gate_height + g.gate_border_y) / std::max(full_height, 1e-8f) * sy;
    if (y_full < static_cast<float>(g.gate_offset_y)) {
        cy -= shift;
    } else if (y_full >= static_cast<float>(g.gate_height + g.gate_offset_y)) {
        cy += shift;
    }
    const float d = std::hypot((u - cx) * sx, v * sy - cy);
    const float percent = host_smoothstep(start, end, d);

    // Normal blend: the changed colour with alpha `opacity` over the input, then mixed with the
    // input by `opacity` again (the opacity weighs twice for opaque pixels).
    Rgba out{};
    const float a = opacity + in[3] * (1.0f - opacity);
    const float div = a > 0.0f ? a : a + 1.0f;
    for (int c = 0; c < 3; ++c) {
        const float changed = in[c] + (in[c] * std::exp2(exposure) - in[c]) * percent;
        const float over = std::clamp((changed * opacity + in[c] * in[3] * (1.0f - opacity)) / div, 0.0f, 1.0f);
        out[c] = in[c] + (over - in[c]) * std::clamp(opacity, 0.0f, 1.0f);
    }
    out[3] = std::clamp(a, 0.0f, 1.0f);
    return out;
}

Image expected(const states::Vignette& o, const Image& source)
{
    return test::host_reference(source, [&](const Rgba& c, std::uint64_t x, std::uint64_t y) {
        return host_vignette(o, c, x, y, source.width, source.height);
    });
}

struct Case {
    std::string name;
    void (*change)(states::Vignette&);
};

TEST(Vignette, MatchesTheFormulaOverItsSettings)
{
    const std::vector<Case> cases = {
        {"default", [](states::Vignette&) {}},
        {"strong darkening", [](states::Vignette& o) { o.exposure.value = -2.0f; }},
        {"brightening", [](states::Vignette& o) { o.exposure.value = 1.5f; }},
        {"narrower than high", [](states::Vignette& o) { o.ratio.value = 60.0f; }},
        {"wider than high", [](states::Vignette& o) { o.ratio.value = -60.0f; }},
        {"moved centre", [](states::Vignette& o) { o.position.coord = math::float2{0.5f, -0.25f}; }},
        {"no transition width", [](states::Vignette& o) { o.gradient[1].value = 0.0f; }},
        {"half opacity", [](states::Vignette& o) { o.opacity.value = 50.0f; o.exposure.value = -2.0f; }},
        {"preview by mask view", [](states::Vignette& o) { o.mask_view.mode = true; }},
        {"preview while moving", [](states::Vignette& o) { o.position.in_progress = true; o.opacity.value = 0.0f; }},
    };
    // A work item takes a run of 16 texels of a row: 61 texels end in a short run.
    for (const Image& source : {test::random_image(5), test::random_image(5, 61, 7)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " at width " + std::to_string(source.width));
            State state = test::test_state();
            state.vignette_options.gradient[0].value = 30.0f;
            state.vignette_options.gradient[1].value = 20.0f;
            state.vignette_options.exposure.value = -1.0f;
            c.change(state.vignette_options);
            auto kernel = test::make_film_kernel<VignetteKernel>(state);
            EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source),
                expected(state.vignette_options, source), 2e-5f));
        }
    }
}

// Exposure 0 keeps the colour; the normal blend gives the result the opacity as its alpha, so
// the input is returned whole for opaque pixels (the formula table covers translucent ones).
TEST(Vignette, OpacityOrExposureZeroGivesTheInput)
{
    Image source = test::random_image(6);
    for (std::size_t i = 3; i < source.rgba.size(); i += 4) {
        source.rgba[i] = 1.0f;
    }
    for (const bool opacity_zero : {true, false}) {
        SCOPED_TRACE(opacity_zero ? "opacity 0" : "exposure 0");
        State state = test::test_state();
        state.vignette_options.gradient[0].value = 10.0f;
        state.vignette_options.exposure.value = opacity_zero ? -2.0f : 0.0f;
        state.vignette_options.opacity.value = opacity_zero ? 0.0f : 100.0f;
        auto kernel = test::make_film_kernel<VignetteKernel>(state);
        EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source), source, 1e-6f));
        EXPECT_TRUE(test::images_near(test::run_film_kernel_in_place(*kernel, source), source, 1e-6f));
    }
}

// With a narrow transition between the centre and the corners, the centre keeps its colour and
// a corner is scaled by 2^exposure; in preview the corner loses three stops whatever the state.
TEST(Vignette, CentreStaysAndCornerTakesTheExposure)
{
    const Image source = test::uniform_image({0.6f, 0.4f, 0.2f, 1.0f});
    struct Row {
        bool preview;
        float exposure;
        float factor;
    };
    for (const Row row : {Row{false, -1.0f, 0.5f}, Row{false, 0.5f, std::sqrt(2.0f)}, Row{true, 1.0f, 0.125f}}) {
        SCOPED_TRACE(row.preview ? "preview" : "exposure " + std::to_string(row.exposure));
        State state = test::test_state();
        auto& o = state.vignette_options;
        o.gradient[0].value = 60.0f; // transition in the middle of centre-to-corner distances
        o.gradient[1].value = 5.0f;
        o.exposure.value = row.exposure;
        o.mask_view.mode = row.preview;
        auto kernel = test::make_film_kernel<VignetteKernel>(state);
        const Image out = test::run_film_kernel(*kernel, source);
        const Rgba centre = out.at(test::frame_width / 2, test::frame_height / 2);
        const Rgba corner = out.at(0, 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(centre[c], source.rgba[c], 1e-6f);
            EXPECT_NEAR(corner[c], std::min(source.rgba[c] * row.factor, 1.0f), 1e-5f);
        }
        EXPECT_FLOAT_EQ(corner[3], 1.0f);
    }
}

Image quarter_turn(const Image& in)
{
    Image out;
    out.width = in.height;
    out.height = in.width;
    out.rgba.resize(in.rgba.size());
    for (std::uint64_t y = 0; y < in.height; ++y) {
        for (std::uint64_t x = 0; x < in.width; ++x) {
            out.set(in.height - 1 - y, x, in.at(x, y));
        }
    }
    return out;
}

TEST(Vignette, CircleOnASquareFrameIsSymmetricUnderAQuarterTurn)
{
    State state = test::test_state();
    state.vignette_options.gradient[0].value = 40.0f;
    state.vignette_options.gradient[1].value = 20.0f;
    state.vignette_options.exposure.value = -2.0f;
    ASSERT_FLOAT_EQ(map_value(state.vignette_options.ratio), 0.5f);
    auto kernel = test::make_film_kernel<VignetteKernel>(state);
    const Image source = test::random_image(8, 36, 36);
    const Image turned_after = quarter_turn(test::run_film_kernel(*kernel, source));
    const Image turned_before = test::run_film_kernel(*kernel, quarter_turn(source));
    EXPECT_TRUE(test::images_near(turned_before, turned_after, 1e-5f));

    // An ellipse is not: the check above would notice a lost circle scale.
    state.vignette_options.ratio.value = 50.0f;
    kernel->set_state(state);
    EXPECT_FALSE(test::images_near(test::run_film_kernel(*kernel, quarter_turn(source)),
        quarter_turn(test::run_film_kernel(*kernel, source)), 1e-3f));
}

// The device kernel bound directly with a region of interest and a gate window, which the
// kernel's own setup never binds: a region narrower than the frame measures its distances in
// units of its own height, and rows outside the gate window see the centre of the frame above
// or below.
TEST(Vignette, RegionOfInterestAndGateWindowFollowTheFormula)
{
    struct Row {
        const char* name;
        Geometry geometry;
    };
    const std::vector<Row> rows = {
        {"left half", {0.0f, 0.0f, 0.5f, 1.0f}},
        {"window", {0.25f, 0.2f, 0.75f, 0.6f}},
        {"window with a gate", {0.25f, 0.2f, 0.75f, 0.6f, 30, 40, 4}},
        {"whole frame with a gate", {0.0f, 0.0f, 1.0f, 1.0f, 20, 8, 6}},
        {"region past the frame", {0.5f, 0.0f, 1.5f, 1.0f}},
    };
    State state = test::test_state();
    auto& o = state.vignette_options;
    o.gradient[0].value = 30.0f;
    o.gradient[1].value = 20.0f;
    o.exposure.value = -1.0f;
    o.position.coord = math::float2{0.2f, -0.1f};
    const VignetteKernel::Arguments a = VignetteKernel::arguments(o);
    const Image source = test::random_image(9);
    const auto src = test::make_image(test::gpu_queue(), source.width, source.height, source.rgba);
    const auto out = test::make_image(test::gpu_queue(), source.width, source.height, source.rgba);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Geometry& g = row.geometry;
        Kernel kernel(test::gpu_queue(), "kernel_vignette", src, out, true, "");
        kernel.set_setup_callback([&](CommandEncoder& encoder) {
            encoder.set_from(film_kernel_first_argument, a.center_point, a.start_point, a.end_point, a.exposure,
                a.ratio, a.opacity, std::int32_t{g.gate_height}, std::int32_t{g.gate_offset_y},
                std::int32_t{g.gate_border_y}, std::int32_t{0}, static_cast<std::int32_t>(source.width),
                math::float2{g.roi_min_x, g.roi_min_y}, math::float2{g.roi_max_x, g.roi_max_y});
            return size_of(out);
        });
        kernel.process();
        const Image expected = test::host_reference(source, [&](const Rgba& c, std::uint64_t x, std::uint64_t y) {
            return host_vignette(o, c, x, y, source.width, source.height, g);
        });
        EXPECT_TRUE(test::images_near(Image{source.width, source.height, test::read_image(*out)}, expected, 2e-5f));
    }
}

TEST(Vignette, RescalesASourceOfAnotherSize)
{
    State state = test::test_state();
    state.vignette_options.exposure.value = 0.0f;
    auto kernel = test::make_film_kernel<VignetteKernel>(state);
    const Image source = test::uniform_image({0.25f, 0.5f, 0.75f, 1.0f}, 32, 18);
    const Image out = test::run_film_kernel(*kernel, source, test::frame_width, test::frame_height);
    EXPECT_TRUE(test::images_near(out, test::uniform_image({0.25f, 0.5f, 0.75f, 1.0f}), 1e-6f));
}

} // namespace
} // namespace velgrane
