#pragma once

#include "gpu/filter.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

class CAReductionKernel;
class CameraProfileKernel;
class ColorHeadKernel;
class FilmBloomKernel;
class FilmCompression;
class FilmDamageKernel;
class FilmExpandKernel;
class FilmGrainKernel;
class FilmNormalizeKernel;
class FilmPrintKernel;
class FilmPrintProfileKernel;
class FilmProfileKernel;
class FilmSaturationKernel;
class HalationBloomMixer;
class HalationKernel;
class OverscanKernel;
class ScanGrainKernel;
class SourceBoost;
class StreamTransform;
class VignetteKernel;
class WBKernel;

namespace processor {

// The main film-emulation chain: one kernel per included part of the state, in run order.
// Which kernels exist is fixed at construction by the `include` bytes; `update` hands each
// kernel the new state and switches its item, never adding or removing one.
class Base : public Filter {
public:
    // `flag` is accepted and not read.
    Base(const void* command_queue, const State& state, bool flag,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~Base() override;

    void update(const State& state);
    // Handed to the effect kernels as their kernel mask at every update while overscan is off.
    void set_mask(const std::shared_ptr<TextureHolder>& mask);

private:
    friend struct ChainView;

    // Released in reverse order by the destructor, before the chain.
    std::shared_ptr<StreamTransform> input_transform_;
    std::shared_ptr<StreamTransform> output_transform_;
    std::shared_ptr<StreamTransform> print_log_transform_;
    std::shared_ptr<SourceBoost> source_boost_;
    std::shared_ptr<FilmCompression> film_compression_;
    std::shared_ptr<CameraProfileKernel> camera_profile_;
    std::shared_ptr<CAReductionKernel> ca_reduction_;
    std::shared_ptr<WBKernel> white_balance_;
    std::shared_ptr<FilmGrainKernel> film_grain_;
    std::shared_ptr<ScanGrainKernel> scan_grain_;
    std::shared_ptr<HalationKernel> halation_;
    std::shared_ptr<FilmBloomKernel> bloom_;
    std::shared_ptr<HalationBloomMixer> halation_bloom_mixer_;
    std::shared_ptr<FilmNormalizeKernel> film_normalize_;
    std::shared_ptr<FilmProfileKernel> film_profile_;
    std::shared_ptr<FilmPrintProfileKernel> film_print_profile_;
    std::shared_ptr<FilmExpandKernel> film_expand_;
    std::shared_ptr<FilmPrintKernel> film_print_;
    std::shared_ptr<FilmSaturationKernel> film_saturation_;
    std::shared_ptr<ColorHeadKernel> color_head_;
    std::shared_ptr<VignetteKernel> vignette_;
    std::shared_ptr<FilmDamageKernel> film_damage_;
    std::shared_ptr<OverscanKernel> overscan_;
    std::shared_ptr<TextureHolder> mask_;
};

} // namespace processor
} // namespace velgrane
