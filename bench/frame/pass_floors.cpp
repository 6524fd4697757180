#include "bench/frame/pass_floors.h"

#include <map>
#include <vector>

namespace velgrane::bench {

namespace {

// A pass of the frame as the sum of the per-pass table's rows.
PassCost sum_of(const std::string& name, const std::vector<std::string>& rows)
{
    PassCost cost{name, {}};
    for (const std::string& row : rows) {
        const PassCost& part = pass_cost(row);
        cost.parts.insert(cost.parts.end(), part.parts.begin(), part.parts.end());
    }
    return cost;
}

// By class name: the per-pass table's rows each pass of the frame runs.
const std::map<std::string, std::vector<std::string>>& frame_rows()
{
    static const std::map<std::string, std::vector<std::string>> rows = {
        {"StreamTransform", {"input transform"}},
        {"StreamTransform #2", {"output transform"}},
        {"SourceBoost", {"source_boost"}},
        {"CameraProfileKernel", {"camera_profile"}},
        {"CAReductionKernel", {"ca_reduction"}},
        {"WBKernel", {"white_balance"}},
        {"FilmCompression", {"film_compression"}},
        {"HalationBloomMixer", {"halation_bloom_mixer"}},
        {"VignetteKernel", {"vignette"}},
        {"OverscanKernel", {"overscan"}},
        {"FilmGrainKernel", {"film_grain"}},
        // The filter is rebuilt each frame, so its print cube is made each frame.
        {"FilmPrintKernel", {"film_print", "film_print_lut per frame"}},
        {"FilmNormalizeKernel", {"film_normalize"}},
        {"FilmProfileKernel", {"film_profile"}},
        {"FilmPrintProfileKernel", {"film_print_profile"}},
        {"FilmExpandKernel", {"film_expand"}},
        // The default state's overscan hands the colour head its gate mask.
        {"ColorHeadKernel", {"color_head masked"}},
        {"FilmDamageKernel", {"film_damage"}},
        {"FilmSaturationKernel", {"film_saturation"}},
        {"OutputBlendKernel", {"output_blend"}},
        {"ClippingColorsKernel", {"clipping_colors"}},
        {"GateWeaveKernel", {"gate_weave"}},
    };
    return rows;
}

// Where a first frame runs other rows: it decodes, fits and cuts a gate image and two strips.
const std::map<std::string, std::vector<std::string>>& first_frame_rows()
{
    static const std::map<std::string, std::vector<std::string>> rows = {
        {"OverscanKernel", {"overscan first frame"}},
    };
    return rows;
}

// Every pass summed at the first look-up, so a missing row throws then.
std::map<std::string, PassCost> sums(const std::map<std::string, std::vector<std::string>>& rows)
{
    std::map<std::string, PassCost> costs;
    for (const auto& [pass, names] : rows) {
        costs.emplace(pass, sum_of(pass, names));
    }
    return costs;
}

} // namespace

const PassCost* frame_pass_cost(const std::string& pass, bool first_frame)
{
    static const std::map<std::string, PassCost> later = sums(frame_rows());
    static const std::map<std::string, PassCost> first = sums(first_frame_rows());
    if (first_frame) {
        if (const auto found = first.find(pass); found != first.end()) {
            return &found->second;
        }
    }
    const auto found = later.find(pass);
    return found == later.end() ? nullptr : &found->second;
}

} // namespace velgrane::bench
