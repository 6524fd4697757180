/*
 * Turns the item lists of the base, post and film filters into name and enabled pairs that a test
 * can compare with an expected chain. Kernels are named by identity: an item takes the name of the
 * filter member that holds the same kernel object, so the input and output transforms stay apart
 * whatever their types. The film filter holds sub-filters, so its items are matched by filter
 * pointer instead.
 */
#include "tests/engine/chain_view.h"

#include "gpu/stream_transform.h"
#include "kernels/bloom.h"
#include "kernels/ca_reduction.h"
#include "kernels/camera_profile.h"
#include "kernels/clipping_colors.h"
#include "kernels/color_head.h"
#include "kernels/false_colors.h"
#include "kernels/film_compression.h"
#include "kernels/film_damage.h"
#include "kernels/film_expand.h"
#include "kernels/film_grain.h"
#include "kernels/film_print.h"
#include "kernels/film_profile.h"
#include "kernels/film_saturation.h"
#include "kernels/gate_weave.h"
#include "kernels/halation.h"
#include "kernels/halation_bloom_mixer.h"
#include "kernels/output_blend.h"
#include "kernels/overscan.h"
#include "kernels/scan_grain.h"
#include "kernels/source_boost.h"
#include "kernels/vignette.h"
#include "kernels/white_balance.h"

#include <stdexcept>

namespace velgrane::processor {

namespace {

using Labels = std::vector<std::pair<const Kernel*, std::string>>;

// Gives one result per item, in list order. An item whose kernel has no label stays "unknown", so
// it shows up in a comparison as a wrong name, not as a shorter chain.
std::vector<ChainItem> label(const std::vector<std::shared_ptr<impl::Item>>& items, const Labels& labels)
{
    std::vector<ChainItem> result;
    for (const auto& item : items) {
        std::string kind = "unknown";
        for (const auto& [kernel, name] : labels) {
            // A label holds null when the filter has no such kernel. Without the first check, an
            // item without a kernel would match that null and take its name.
            if (kernel && kernel == item->kernel.get()) {
                kind = name;
            }
        }
        result.push_back({kind, item->enabled});
    }
    return result;
}

} // namespace

std::vector<ChainItem> ChainView::items(const Base& b)
{
    // Built anew on each call from raw pointers that b keeps alive, so it follows the members as
    // they are now. A kernel without a row here is reported as "unknown".
    const Labels labels = {
        {b.input_transform_.get(), "input transform"},
        {b.output_transform_.get(), "output transform"},
        {b.print_log_transform_.get(), "print-log transform"},
        {b.source_boost_.get(), "SourceBoost"},
        {b.film_compression_.get(), "FilmCompression"},
        {b.camera_profile_.get(), "CameraProfileKernel"},
        {b.ca_reduction_.get(), "CAReductionKernel"},
        {b.white_balance_.get(), "WBKernel"},
        {b.film_grain_.get(), "FilmGrainKernel"},
        {b.scan_grain_.get(), "ScanGrainKernel"},
        {b.halation_.get(), "HalationKernel"},
        {b.bloom_.get(), "FilmBloomKernel"},
        {b.halation_bloom_mixer_.get(), "HalationBloomMixer"},
        {b.film_normalize_.get(), "FilmNormalizeKernel"},
        {b.film_profile_.get(), "FilmProfileKernel"},
        {b.film_print_profile_.get(), "FilmPrintProfileKernel"},
        {b.film_expand_.get(), "FilmExpandKernel"},
        {b.film_print_.get(), "FilmPrintKernel"},
        {b.film_saturation_.get(), "FilmSaturationKernel"},
        {b.color_head_.get(), "ColorHeadKernel"},
        {b.vignette_.get(), "VignetteKernel"},
        {b.film_damage_.get(), "FilmDamageKernel"},
        {b.overscan_.get(), "OverscanKernel"},
    };
    return label(b.items(), labels);
}

std::vector<ChainItem> ChainView::items(const Post& p)
{
    const Labels labels = {
        {p.input_transform_.get(), "input transform"},
        {p.output_transform_.get(), "output transform"},
        {p.false_colors_.get(), "FalseColorsKernel"},
        {p.clipping_colors_.get(), "ClippingColorsKernel"},
        {p.output_blend_.get(), "OutputBlendKernel"},
        {p.gate_weave_.get(), "GateWeaveKernel"},
    };
    return label(p.items(), labels);
}

std::vector<ChainItem> ChainView::items(const Film& f)
{
    std::vector<ChainItem> result;
    for (const auto& item : f.items()) {
        std::string kind = item->filter == f.base_ ? "base" : item->filter == f.post_ ? "post" : "unknown";
        // The suffix keeps the item from equalling a plain "base" or "post", so a comparison fails
        // when the sub-filter is absent or not marked emplace, even if its pointer matched.
        if (!item->filter || !item->emplace) {
            kind += " (not an in-place sub-filter)";
        }
        result.push_back({kind, item->enabled});
    }
    return result;
}

} // namespace velgrane::processor
