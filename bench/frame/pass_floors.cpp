#include "bench/frame/pass_floors.h"

#include "bench/grain/grain_generator_cost.h"
#include "gpu/extent.h"
#include "kernels/film_grain.h"
#include "state/effects.h"

#include <algorithm>
#include <map>

namespace velgrane::bench {

namespace {

// clpeak on this machine's PoCL device, operations per second.
double ops_per_second(int vector_width)
{
    switch (vector_width) {
    case 16: return 265e9;
    case 4: return 63e9;
    default: return 14e9;
    }
}

constexpr double copy_pixels = 1920.0 * 1080.0;

// The print cube of 65^3 points is made twice a frame (the update and the first run).
constexpr double cube_texels_per_pixel = 2.0 * 274625 / copy_pixels;

// The film grain of the default state at 1920 x 1080, in three parts:
// - the optical-resolution pre-blur (radius 0.46 there): a split launch per channel (a texel read,
//   a float written), a row and a column convolution per channel (a float read, taps shared, a
//   float written) and a merge per channel (the texel and a float read, the texel written), a
//   float counting half a texel;
// - the generator over the grain canvas (5511 x 3100 texels, 8.2 a frame pixel), at the figures
//   the grain bench counts;
// - the resampler: the frame's texel and the 3 x 3 mean of the canvas read, the texel written;
//   its blend, about 440 scalar operations (the power of three channels 150, the three zones'
//   exponentials 87, three overlays of three channels 117, the mean, mixes and composite 90).
PassCost film_grain_cost()
{
    namespace generator = grain_generator_cost;
    const Extent canvas = film_grain_texture_size(
        states::Grain::CanvasSize{}, 1920, 1080, Extent{1u << 20, 1u << 20, 1});
    const double texels = double(canvas.width) * double(canvas.height) / copy_pixels;
    return {{{4 * 1 + 8 * 0.5 + 4 * 1.5, 4 * 0.5 + 8 * 0.5 + 4 * 1, 0, 1},
        {generator::fetches * texels, generator::writes * texels, generator::lane_operations * texels,
            generator::vector_width},
        {10, 1, 440, 1}}};
}

// Per frame pixel, the counts of the per-pass table of bench/kernels/film_passes_bench.cpp (its
// row named in each comment, where its counts are explained); a change to a pass's device code
// changes both.
const std::map<std::string, PassCost>& table()
{
    static const std::map<std::string, PassCost> costs = {
        {"StreamTransform", {{{1, 1, 12, 4}}}},             // input transform
        {"StreamTransform #2", {{{1, 1, 12, 4}}}},          // output transform
        {"SourceBoost", {{{1, 1, 264, 4}}}},                // source_boost
        {"CameraProfileKernel", {{{9, 1, 40, 1}}}},         // camera_profile
        {"CAReductionKernel", {{{35, 8, 660, 1}}}},         // ca_reduction
        {"WBKernel", {{{1, 1, 70, 1}}}},                    // white_balance
        {"FilmCompression", {{{1, 1, 230, 16}}}},           // film_compression
        {"HalationBloomMixer", {{{60.75, 45.75, 300, 1}}}}, // halation_bloom_mixer
        {"VignetteKernel", {{{1, 1, 45, 1}}}},              // vignette
        {"OverscanKernel", {{{8.5, 6, 0, 1}}}},             // overscan (its gates cached)
        {"FilmGrainKernel", film_grain_cost()},             // film_grain (bench/grain)
        // film_print and film_print_lut per frame
        {"FilmPrintKernel", {{{9, 1, 40, 1}, {0, cube_texels_per_pixel, cube_texels_per_pixel * 25, 4}}}},
        {"FilmNormalizeKernel", {{{1, 1, 180, 16}}}},       // film_normalize
        {"FilmProfileKernel", {{{17, 1, 90, 1}}}},          // film_profile
        {"FilmPrintProfileKernel", {{{17, 1, 70, 1}}}},     // film_print_profile
        {"FilmExpandKernel", {{{1, 1, 45, 4}}}},            // film_expand
        {"ColorHeadKernel", {{{1, 1, 620, 1}}}},            // color_head
        {"FilmDamageKernel", {{{3, 3, 50, 1}}}},            // film_damage
        {"FilmSaturationKernel", {{{1, 1, 40, 1}}}},        // film_saturation
        {"OutputBlendKernel", {{{2, 1, 9, 1}}}},            // output_blend
        {"ClippingColorsKernel", {{{1, 1, 7, 1}}}},         // clipping_colors
        // Not in that table: the copy of the input, then one bilinear read of it a pixel.
        {"GateWeaveKernel", {{{2, 2, 20, 1}}}},
    };
    return costs;
}

// A first frame decodes, fits and cuts a gate image and two strips (overscan first frame).
const std::map<std::string, PassCost>& first_frame_table()
{
    static const std::map<std::string, PassCost> costs = {
        {"OverscanKernel", {{{10.5, 8, 0, 1}}}},
    };
    return costs;
}

} // namespace

double PassCost::fetches() const
{
    double sum = 0;
    for (const CostPart& part : parts) {
        sum += part.fetches;
    }
    return sum;
}

double PassCost::writes() const
{
    double sum = 0;
    for (const CostPart& part : parts) {
        sum += part.writes;
    }
    return sum;
}

double PassCost::floor_seconds(double copy_seconds, double pixels, double arithmetic_slowdown) const
{
    double sum = 0;
    for (const CostPart& part : parts) {
        const double traffic = copy_seconds * (part.fetches + part.writes) / 2.0 * pixels / copy_pixels;
        const double arithmetic = part.ops * pixels * arithmetic_slowdown / ops_per_second(part.vector_width);
        sum += std::max(traffic, arithmetic);
    }
    return sum;
}

const PassCost* pass_cost(const std::string& pass, bool first_frame)
{
    if (first_frame) {
        if (const auto found = first_frame_table().find(pass); found != first_frame_table().end()) {
            return &found->second;
        }
    }
    const auto found = table().find(pass);
    return found == table().end() ? nullptr : &found->second;
}

} // namespace velgrane::bench
