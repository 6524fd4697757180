#include "bench/floors/pass_costs.h"

#include "bench/grain/grain_generator_cost.h"
#include "gpu/extent.h"
#include "kernels/film_grain.h"
#include "state/effects.h"

#include <algorithm>
#include <stdexcept>

namespace velgrane::bench {

namespace {

constexpr double frame_pixels = 1920.0 * 1080.0;

// One function per pass, named after it; its comment says where its counts come from. A pass
// that still only copies counts one fetch and one write.

// The stream transforms of the default Rec.709 space run neither curve nor LUT: a read, a clamp
// and the impact mix.
PassCost input_transform() { return {"input transform", {{1, 1, 12, 4}}}; }

// One part a launch or a pair of like launches, per frame pixel. The analysis runs on the
// working copy (720 of 1080 rows, w = 0.444 of the pixels); each launch reads each of its inputs
// once (the line and tap passes share their taps in a block's tile) and writes once, a float4
// texel counting two. Operations a working texel, times w:
// - the bilinear scale in runs of 64 outputs over 16 rows: each frame row under a run read once
//   (1.05: the row and the column at a run's edge are read again by its neighbours) and filtered
//   along x once, each output written (w), the two mixes along x and one down about 12
//   operations on float4;
// - the log-domain Gaussian blur of radius 3: the rows (w + 2w, the float4 rows written, alpha
//   carried in them) and the columns with the merge (2w + w: alpha comes with the rows, the
//   source is not read again), each about 70 operations on float4 (taps and the curve);
// - the edge detector: the pre-blur and the derivative in one launch that walks down strips of
//   96 columns in chunks of up to 120 rows (the source under a strip, its reads' reach of 5
//   columns and the blur's 7 more: 1.18, times 1.13 for the 16 rows the chunk's reach takes
//   again; the map written, w); the blur on float4 (the row blend, three row taps rounded to
//   half, the ring's blend and three column taps, about 45 operations on 1.3 texels a map
//   texel), the luma and the three row mixes of each blurred row, about 25 scalar operations, its
//   eight reads, mask and levels about 60 on float16 lanes;
// - the edge map's post-blur, the fringe mask and its dilation in one launch that walks down
//   strips of 94 columns (the mask of 96, one more each side) in chunks of up to 64 rows: the map
//   under a strip and the post-blur's reach of 3 columns and 4 more each side (1.15), times 1.11
//   for the 7 rows above a chunk its reads take again; the post-blur's row and column passes of
//   seven taps on runs of four texels in float16 (about 30 operations a texel, both rounded to
//   half) and its blends on float4 (about 15); the frame and the highlights under the mask's 96
//   columns and the row above the chunk (1.04), the mask's edge reads from the two kept rows
//   (its weights, four taps and three mixes a channel on the lanes) and the dilation from the
//   three kept mask rows, about 170 lane operations a texel, one write, and each run's largest
//   weight argument (the peaks) as a float; nothing between them written;
// - the saturation average, both line passes in one launch of blocks of 64 x 32, only in the
//   blocks within the reduce pass's reach of a run whose peak reaches the threshold (46 of 460
//   blocks of the bench picture at the default state, 0.10): the pass across reads 70 texels
//   (64 + 6) on each of 32 + 6 rows (1.30w) and converts them to Lab two rows at a time (140
//   texels in 144 lanes); its results go back to RGB and to Lab again for the pass down only in
//   runs that leave the RGB cube, the others take a test of their linear channels (about 45);
//   the pass down converts once back and writes (w); about 180 lane operations a conversion to
//   Lab and 197 back, about 550 a texel where no run leaves the cube;
// - the reduce pass at the frame's size on lanes, a work item taking four runs one under the
//   other: the frame, the mask's rows under a run only where its reads reach a run whose peak
//   reaches the threshold (6159 of 129600 runs, 0.0475, four rows of 12 taps for 64 pixels: 0.75
//   a pixel there) and the average's where a run has fringe (0.03 x 0.75), one write; two
//   conversions to Lab and one back (555) where a run has fringe (3 % of the runs of the bench
//   picture, 3786 of 129600 at the default state) and a clamp elsewhere.
PassCost ca_reduction()
{
    constexpr double w = 720.0 / 1080.0 * 720.0 / 1080.0;
    constexpr double strip = 1.15 * 1.11;
    constexpr double mask_columns = 96.0 / 94.0 * 65.0 / 64.0;
    return {"ca_reduction",
        {{1.05, w, 12 * w, 4}, {w, 2 * w, 70 * w, 4}, {2 * w, w, 70 * w, 4}, {1.18 * 1.13 * w, w, 1.3 * 45 * w, 4},
            {0, 0, 60 * w, 16}, {0, 0, 25 * w, 1}, {strip * w, 0, 30 * strip * w, 16}, {0, 0, 15 * strip * w, 4},
            {2 * mask_columns * w, w + w / 32, 170 * mask_columns * w, 16}, {0.10 * 1.30 * w, 0.10 * w, 0.10 * 550 * w, 16},
            {1.0 + 0.0475 * 0.75 + 0.03 * 0.75, 1.0, 0.03 * 555 + 20, 16}}};
}

// On float16 lanes.
PassCost film_compression() { return {"film_compression", {{1, 1, 230, 16}}}; }

// Halation and bloom on working copies of the frame's size (basic size 1080), 24 launches: each
// launch reads each of its inputs once and writes its output once (a line or tap pass shares its
// reads within a block, so its taps are not fetches of their own; a float channel of the
// Gaussian blurs counts half a texel; the quarter- and 1/256-size blurs by their share of the
// frame; a blur into a texture of its own runs in one launch that writes no image between its
// axes). Halation 29 reads and 21 writes before its layer pass (each erosion and its blend are one
// launch reading the source and the base it is laid over and writing the blend; its mask is made in its dilation's row
// pass, reading the frame), bloom 8.25 and 7.5 before its
// glow blender (the edge map's pre- and post-blur one launch each): the threshold writes the glow, whose complement is taken in the inverse mask's
// shrink to 1/256 (never written at full size); the emitter's brightness and inverse-mask
// weighting are one launch (the glow read, the inverse mask sampled from its 1/256 blur, the
// glow written); the mask blender is worked out in the diffusion's shrink to a quarter (the glow
// and the edge map read, the map's resize to its own size taken in those reads, the quarter
// written). One final launch does the layer pass, the glow
// blender and the mix (the frame, the halation's three work textures and the emitter's glow
// read, the diffusion sampled from its quarter-size blur: 5.25 reads, 1 write). The arithmetic
// stays below this traffic.
PassCost halation_bloom_mixer() { return {"halation_bloom_mixer", {{42.5, 29.5, 300, 1}}}; }

// Later frames find the gate in the cache. Three launches, per pixel:
// - the shift and zoom: a bilinear read and a write; its arithmetic, the three float4 mixes of
//   the taps (24 lane operations; the per-lane tap indices are integer work it outruns at the
//   scalar multiply-add rate, not counted);
// - the vignette, as its own row;
// - one launch that assembles the gate where it lies over the picture and lays it and its mask,
//   on float16 lanes: the picture's texel; a side piece (the outer halves of the width), or in
//   the middle the top piece (read down the whole height, past its rows its edge row) and in the
//   bottom quarter the bottom piece (1.125); the two 370-texel strips where they lie, and beside
//   them their edge texel once a run of sixteen (0.51); frame and mask written. Its operations,
//   counted from its device code with the lanes' gathers and scatters (a texel's four channels
//   into and out of lanes count four): a piece's run is laid only where one of its texels has
//   coverage, at most the side pieces, the top and bottom pieces' own rows and the strips (1.14
//   a pixel), at 27 each (the lay 20, the opacity, the gathers, the test of the run); the other
//   runs read only their test (2 a pixel for 0.5). Only the runs where something was laid (0.34
//   of them with the default gate) go on to the exposure 17, the mask's value 4 and the frame's
//   composite 40 with the picture's gathers and the scatters 8 (the mask at opacity 1 is its
//   grey as it stands): 24 a pixel. The runs seen through the window clamp the picture's texels
//   on float4 (8 lane operations a texel on 0.66 of them, 21 at the float16 rate). About 77,
//   below its traffic.
PassCost overscan() { return {"overscan", {{1, 1, 24, 4}, {1, 1, 65, 16}, {2.64, 2, 77, 16}}}; }

// A first frame also decodes, fits and cuts a 4096 x 2254 gate image and two strips.
PassCost overscan_first_frame() { return {"overscan first frame", {{6.64, 6, 0, 1}}}; }

// The film grain of the default state at 1920 x 1080, in three parts:
// - the optical-resolution pre-blur (radius 0.46 there) in two launches: the rows (a texel read,
//   its taps shared in the block's tile, a float4 written) and the columns with the merge (the
//   float4 and the texel read, the texel written), a float counting half a texel;
// - the generator over the grain canvas (5511 x 3100 texels, 8.2 a frame pixel), at the figures
//   the grain bench counts (bench/grain/grain_generator_cost.h);
// - the resampler: the frame's texel and the 3 x 3 mean of the canvas read, the texel written;
//   its blend on float16 lanes, about 350 operations a texel (the power of three channels 120,
//   the three zones' opacities 87, three overlays of three channels 90, the mixes and composite
//   50).
PassCost film_grain()
{
    namespace generator = grain_generator_cost;
    const Extent canvas = film_grain_texture_size(
        states::Grain::CanvasSize{}, 1920, 1080, Extent{1u << 20, 1u << 20, 1});
    const double texels = double(canvas.width) * double(canvas.height) / frame_pixels;
    return {"film_grain",
        {{1 + 2 + 1, 2 + 1, 0, 1},
            {generator::fetches(canvas.width, 1920) * texels, generator::writes * texels,
                generator::lane_operations * texels,
                generator::vector_width},
            {10, 1, 350, 16}}};
}

// One read, the trilinear cube read (eight taps) and the folding of each channel.
PassCost film_print() { return {"film_print", {{9, 1, 40, 1}}}; }

// The print cube of 65^3 points is made once a frame (the update; the first run finds it made
// from the same settings). The default print: a whole stop, no contrast, no colour density. Each
// grid point reads its three curve values from a buffer (no texel) and applies the colour
// density (about 25 operations on float3); the curves of the 65 grid values are too few to count.
constexpr double cube_texels_per_pixel = 274625.0 / frame_pixels;
PassCost film_print_lut_per_frame()
{
    return {"film_print_lut per frame", {{0, cube_texels_per_pixel, cube_texels_per_pixel * 25, 4}}};
}

// Between two stops, with contrast and colour density: every curve of the cube at work.
PassCost film_print_lut_graded()
{
    return {"film_print_lut graded", {{0, cube_texels_per_pixel, cube_texels_per_pixel * 25, 4}}};
}

// Per channel one logarithm and one exponential (about 25 operations each) and the branch
// set-up, scale and choice around them (about 10) per channel, sixteen texels of a row on
// float16 lanes.
PassCost film_normalize() { return {"film_normalize", {{1, 1, 180, 16}}}; }

PassCost film_profile() { return {"film_profile", {{17, 1, 90, 1}}}; }

PassCost film_print_profile() { return {"film_print_profile", {{17, 1, 70, 1}}}; }

PassCost film_expand() { return {"film_expand", {{1, 1, 45, 4}}}; }

// On float16 lanes, 16 texels a work item, counted per texel. Unfiltered (the default) two
// conversions to Lab (about 270 operations each) and two back (about 165 each), the lightness
// mixes (12 each), three white balances (two 3x3 products, the gains and a clamp: 39 each), three
// zone weights (an exponential of about 30 operations each), the zone mixes (45), two blends (34
// each) and the luma: about 1230. The placeholder mask is not read.
PassCost color_head() { return {"color_head", {{1, 1, 1230, 16}}}; }

// With the overscan's gate mask, as in the default frame: the mask's texel read as well, the
// test of the run's lanes and the mix with the mask (about 10).
PassCost color_head_masked() { return {"color_head masked", {{2, 1, 1240, 16}}}; }

// On float16 lanes: the distance in the ellipse, the smooth step, the exposure mix and the
// normal blend, about 65 operations a texel.
PassCost vignette() { return {"vignette", {{1, 1, 65, 16}}}; }

// Dust 4, hairs 4, scratches 2 with jitter: one launch a type (or its copy), about five patches
// in all. Per pixel and launch a read and a write; per patch the test against the box one item
// of the block worked out (four loads and four comparisons); inside the boxes, a few hundred
// pixels, the patch itself.
PassCost film_damage() { return {"film_damage", {{3, 3, 50, 1}}}; }

// Luma, the normal blend's compositing and the opacity mix.
PassCost film_saturation() { return {"film_saturation", {{1, 1, 40, 1}}}; }

PassCost output_transform() { return {"output transform", {{1, 1, 12, 4}}}; }

// Both frames read, one mix.
PassCost output_blend() { return {"output_blend", {{2, 1, 9, 1}}}; }

// The contrast and chroma curves on float4 (two exponentials each, counted as ten operations a
// lane); the luminosity blend, the YUV steps and the exposure add about 120 scalar operations,
// counted here at the vector rate.
PassCost source_boost() { return {"source_boost", {{1, 1, 264, 4}}}; }

// One read, the trilinear cube read (eight taps) and the folding of each channel.
PassCost camera_profile() { return {"camera_profile", {{9, 1, 40, 1}}}; }

// The gains of the target white (per pixel) and two 3x3 products.
PassCost white_balance() { return {"white_balance", {{1, 1, 70, 1}}}; }

// Luma and two comparisons.
PassCost clipping_colors() { return {"clipping_colors", {{1, 1, 7, 1}}}; }

// Not timed by the per-pass table: the copy of the input, then one bilinear read of it a pixel.
PassCost gate_weave() { return {"gate_weave", {{2, 2, 20, 1}}}; }

} // namespace

double ops_per_second(int vector_width)
{
    // clpeak counts a multiply-add as two operations.
    constexpr double per_multiply_add = 2;
    switch (vector_width) {
    case 16: return 265e9 / per_multiply_add;
    case 4: return 63e9 / per_multiply_add;
    default: return 14e9 / per_multiply_add;
    }
}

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

double PassCost::ops() const
{
    double sum = 0;
    for (const CostPart& part : parts) {
        sum += part.ops;
    }
    return sum;
}

double PassCost::floor_seconds(double copy_seconds, double pixels, double arithmetic_slowdown) const
{
    double sum = 0;
    for (const CostPart& part : parts) {
        const double traffic = copy_seconds * (part.fetches + part.writes) / 2.0 * pixels / frame_pixels;
        const double arithmetic = part.ops * pixels * arithmetic_slowdown / ops_per_second(part.vector_width);
        sum += std::max(traffic, arithmetic);
    }
    return sum;
}

const std::vector<PassCost>& pass_costs()
{
    static const std::vector<PassCost> rows = {input_transform(), ca_reduction(), film_compression(),
        halation_bloom_mixer(), overscan(), overscan_first_frame(), film_grain(), film_print(),
        film_print_lut_per_frame(), film_print_lut_graded(), film_normalize(), film_profile(),
        film_print_profile(), film_expand(), color_head(), color_head_masked(), vignette(), film_damage(), film_saturation(),
        output_transform(), output_blend(), source_boost(), camera_profile(), white_balance(),
        clipping_colors(), gate_weave()};
    return rows;
}

const PassCost& pass_cost(const std::string& name)
{
    const auto& rows = pass_costs();
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const PassCost& row) { return row.name == name; });
    if (found == rows.end()) {
        throw std::out_of_range("no pass cost named \"" + name + "\"");
    }
    return *found;
}

} // namespace velgrane::bench
