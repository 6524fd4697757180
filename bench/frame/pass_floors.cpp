#include "bench/frame/pass_floors.h"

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

const std::map<std::string, PassCost>& table()
{
    static const std::map<std::string, PassCost> costs = {
        {"StreamTransform", {{{1, 1, 12, 4}}}},
        {"StreamTransform #2", {{{1, 1, 12, 4}}}},
        {"SourceBoost", {{{1, 1, 264, 4}}}},
        {"CameraProfileKernel", {{{9, 1, 40, 1}}}},
        {"CAReductionKernel", {{{36, 9, 610, 1}}}},
        {"WBKernel", {{{1, 1, 70, 1}}}},
        {"FilmCompression", {{{1, 1, 230, 4}}}},
        {"HalationBloomMixer", {{{283, 55, 300, 1}}}},
        {"VignetteKernel", {{{1, 1, 45, 1}}}},
        {"OverscanKernel", {{{10.5, 8, 0, 1}}}},
        {"FilmGrainKernel", {{{1, 1, 0, 1}}}},
        {"FilmPrintKernel", {{{9, 1, 40, 1}, {cube_texels_per_pixel, cube_texels_per_pixel, cube_texels_per_pixel * 300, 4}}}},
        {"FilmNormalizeKernel", {{{1, 1, 150, 1}}}},
        {"FilmProfileKernel", {{{17, 1, 90, 1}}}},
        {"FilmPrintProfileKernel", {{{17, 1, 70, 1}}}},
        {"FilmExpandKernel", {{{1, 1, 45, 4}}}},
        {"ColorHeadKernel", {{{2, 1, 800, 1}}}},
        {"FilmDamageKernel", {{{1, 1, 0, 1}}}},
        {"FilmSaturationKernel", {{{1, 1, 40, 1}}}},
        {"OutputBlendKernel", {{{2, 1, 9, 1}}}},
        {"ClippingColorsKernel", {{{1, 1, 7, 1}}}},
        // The copy of the input, then one bilinear read of it a pixel.
        {"GateWeaveKernel", {{{2, 2, 20, 1}}}},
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

const PassCost* pass_cost(const std::string& pass)
{
    const auto found = table().find(pass);
    return found == table().end() ? nullptr : &found->second;
}

} // namespace velgrane::bench
