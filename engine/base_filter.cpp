/*
 * Builds the film-emulation chain once, then retunes it from each new state. The constructor makes
 * a kernel for each included part and appends it with add, so the order of the add calls is the
 * run order, while a part left out leaves its member pointer null. update tests those pointers,
 * passes the state on to the kernels that take one and sets the switch of their items. Masks reach
 * the effect kernels by two routes: listeners on the overscan kernel, or mask_ through update
 * while overscan is off.
 */
#include "engine/base_filter.h"

#include "gpu/kernels/shared_enums.h"
#include "gpu/stream_transform.h"
#include "kernels/bloom.h"
#include "kernels/ca_reduction.h"
#include "kernels/camera_profile.h"
#include "kernels/color_head.h"
#include "kernels/film_compression.h"
#include "kernels/film_damage.h"
#include "kernels/film_expand.h"
#include "kernels/film_grain.h"
#include "kernels/film_print.h"
#include "kernels/film_profile.h"
#include "kernels/film_saturation.h"
#include "kernels/halation.h"
#include "kernels/halation_bloom_mixer.h"
#include "kernels/overscan.h"
#include "kernels/scan_grain.h"
#include "kernels/source_boost.h"
#include "kernels/vignette.h"
#include "kernels/white_balance.h"
#include "state/print_log.h"

namespace velgrane::processor {

namespace {

constexpr float full_impact = 1.0f;
// Compared with the print media's profile id in update, where a match lets the film switch alone
// decide about normalization.
constexpr const char* linear_print_profile_id = "linear";

// Any effect that works in the working space, or an input space other than the reference one,
// needs the stream transforms around the chain.
bool effects_active(const State& state)
{
    // Film compression, film damage and overscan don't count here: with only those on and the
    // input space equal to the default one, the result is false and both stream transforms are
    // switched off.
    const bool any_enabled = state.input.ca_reduction.enabled || state.expand.enabled
        || state.print_options.enabled || state.print_options.color_head.enabled || state.film.enabled
        || state.grain_options.enabled || state.bloom_options.enabled || state.halation_options.enabled
        || state.vignette_options.enabled || state.film_breath.enabled;
    return any_enabled || state.input.space.id != state.input.default_space.id;
}

// What every film kernel of the chain is made with: no textures, the filter's queue, wait flag
// and library.
struct KernelMaker {
    // Holds references to the constructor's arguments, so an instance must not outlive that call;
    // the constructor keeps it as a local.
    const void* command_queue;
    const State& state;
    bool wait_until_completed;
    const std::string& library_path;

    // K must have a constructor taking these six arguments in this order. FilmNormalizeKernel has
    // a different one and is therefore made by hand.
    template <class K>
    std::shared_ptr<K> make() const
    {
        return std::make_shared<K>(command_queue, state, nullptr, nullptr, wait_until_completed, library_path);
    }
};

} // namespace

Base::Base(const void* command_queue, const State& state, bool,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Filter(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path)
{
    name = "Base Filter";
    // library_path went to the base class as a copy, not moved, because the kernels made below
    // still read it through this reference.
    const KernelMaker kernels{command_queue, state, wait_until_completed, library_path};
    const auto make_transform = [&](const StreamSpace& space, std::int32_t direction) {
        return std::make_shared<StreamTransform>(command_queue, nullptr, nullptr, space, direction,
            full_impact, wait_until_completed, library_path);
    };
    const auto& input = state.input;

    // Either include is enough for the transform pair, but the camera profile needs both. With
    // camera.include set and input.include clear, these two blocks make the two transforms and
    // nothing else. The output transform is made here and added last, so that it closes the chain.
    if (input.camera.include || input.include) {
        input_transform_ = make_transform(input.space, VLGR_Inverse);
        output_transform_ = make_transform(input.space, VLGR_Forward);
        add(input_transform_, input.space_active, true);
    }
    if (input.include) {
        source_boost_ = kernels.make<SourceBoost>();
        // Without the camera stage the source boost exists but never joins the chain.
        if (input.camera.include) {
            camera_profile_ = kernels.make<CameraProfileKernel>();
            add(source_boost_, true, true);
            add(camera_profile_, true, true);
        }
        if (input.ca_reduction.include) {
            ca_reduction_ = kernels.make<CAReductionKernel>();
            add(ca_reduction_, true, false);
        }
        white_balance_ = kernels.make<WBKernel>();
        add(white_balance_, true, true);
    }
    if (state.film_compression.include) {
        film_compression_ = kernels.make<FilmCompression>();
        add(film_compression_, true, true);
    }
    // Made early but added only after the color head, near the end of the chain.
    if (state.film_damage.include) {
        film_damage_ = kernels.make<FilmDamageKernel>();
    }
    // Made well before it is added, since the halation, bloom, grain and color head blocks test
    // overscan_ to register their mask listeners. Making it at its place in the chain would leave
    // the halation and bloom kernels without one.
    if (state.overscan.include) {
        overscan_ = kernels.make<OverscanKernel>();
        // The callbacks refer to this filter without owning it; the overscan kernel lives no
        // longer than the filter.
        overscan_->add_overscan_mask_listener([this] {
            // This listener is registered whether or not film damage is included, hence the test.
            // The other listeners are registered right after their own kernel is made and need
            // none.
            if (film_damage_) {
                film_damage_->set_overscan_mask(overscan_->get_overscan_mask());
            }
        });
    }
    // With both effects included one mixer stands in for the two kernels, and halation_ and bloom_
    // stay null. At most one of the three pointers is ever set, so at most one of their blocks in
    // update acts.
    if (state.halation_options.include && state.bloom_options.include) {
        halation_bloom_mixer_ = kernels.make<HalationBloomMixer>();
        add(halation_bloom_mixer_, true, false);
        if (overscan_) {
            overscan_->add_overscan_mask_listener(
                [this] { halation_bloom_mixer_->set_overscan_mask(overscan_->get_overscan_mask()); });
        }
    } else if (state.halation_options.include) {
        halation_ = kernels.make<HalationKernel>();
        add(halation_, true, false);
        if (overscan_) {
            overscan_->add_overscan_mask_listener(
                [this] { halation_->set_overscan_mask(overscan_->get_overscan_mask()); });
        }
    } else if (state.bloom_options.include) {
        bloom_ = kernels.make<FilmBloomKernel>();
        add(bloom_, true, false);
        if (overscan_) {
            overscan_->add_overscan_mask_listener(
                [this] { bloom_->set_overscan_mask(overscan_->get_overscan_mask()); });
        }
    }
    // No mask listener here: update switches the vignette off while overscan is on, so it only
    // needs the mask handed over there.
    if (state.vignette_options.include) {
        vignette_ = kernels.make<VignetteKernel>();
        add(vignette_, true, true);
    }
    if (overscan_) {
        add(overscan_, true, true);
    }
    // Both grain kernels are made whatever the type is, so a later state can change the type
    // without rebuilding the chain.
    if (state.grain_options.include) {
        film_grain_ = kernels.make<FilmGrainKernel>();
        scan_grain_ = kernels.make<ScanGrainKernel>();
        // Only the film grain takes the mask.
        if (overscan_) {
            overscan_->add_overscan_mask_listener(
                [this] { film_grain_->set_overscan_mask(overscan_->get_overscan_mask()); });
        }
        add(film_grain_, state.grain_options.type == 0, false);
        add(scan_grain_, state.grain_options.type == 1, false);
    }
    if (state.print_options.include) {
        film_print_ = kernels.make<FilmPrintKernel>();
        add(film_print_, true, true);
    }
    if (state.film.include) {
        film_profile_ = kernels.make<FilmProfileKernel>();
        // Takes a bool where the other kernels take the state, and update gives it nothing but a
        // switch.
        film_normalize_ = std::make_shared<FilmNormalizeKernel>(
            command_queue, nullptr, nullptr, false, wait_until_completed, library_path);
        add(film_normalize_, true, true);
        add(film_profile_, true, true);
    }
    // The print profile and the log transform after it need the print part and its media both
    // included. The transform uses the print log space, not the input space.
    if (state.print_options.include && state.print_options.print_media.include) {
        film_print_profile_ = kernels.make<FilmPrintProfileKernel>();
        add(film_print_profile_, true, true);
        print_log_transform_ = make_transform(print_log::stream_space(), VLGR_Inverse);
        add(print_log_transform_, false, true);
    }
    if (state.expand.include) {
        film_expand_ = kernels.make<FilmExpandKernel>();
        add(film_expand_, true, true);
    }
    // Serves two features, so film breath alone is enough to make it. The saturation kernel below
    // follows the same rule, while film_print_ needs the print part itself.
    if (state.print_options.color_head.include || state.film_breath.include) {
        color_head_ = kernels.make<ColorHeadKernel>();
        if (overscan_) {
            overscan_->add_overscan_mask_listener(
                [this] { color_head_->set_overscan_mask(overscan_->get_overscan_mask()); });
        }
        add(color_head_, false, true);
    }
    if (film_damage_) {
        add(film_damage_, true, true);
    }
    if (state.print_options.include || state.film_breath.include) {
        film_saturation_ = kernels.make<FilmSaturationKernel>();
        add(film_saturation_, true, true);
    }
    // Exists only together with the input transform and converts by the same input space in the
    // other direction; the output state supplies just its switch.
    if (output_transform_) {
        add(output_transform_, state.output.space_active, true);
    }
}

Base::~Base() = default;

// Only stores the mask; kernels receive it at the next update with overscan off. Until a mask is
// set, the null pointer is what they are handed.
void Base::set_mask(const std::shared_ptr<TextureHolder>& mask) { mask_ = mask; }

void Base::update(const State& state)
{
    // While the overscan is on, the effect kernels keep the overscan mask of their callbacks.
    const auto hand_mask = [&](Kernel& kernel) {
        // Judged by the incoming state, not by the overscan item, whose switch changes only
        // further down. The first update with overscan off thus replaces the callbacks' mask with
        // mask_.
        if (!state.overscan.enabled) {
            kernel.set_mask(mask_);
        }
    };
    // Worked out once, so both stream transforms follow the same answer within one update.
    const bool effects = effects_active(state);
    const auto& print = state.print_options;
    const bool breath = state.film_breath.enabled;

    // The transforms get only a switch here; the space they convert was fixed at construction.
    if (input_transform_) {
        set_enabled(input_transform_, state.input.space_active && effects);
    }
    if (film_compression_) {
        film_compression_->update(state);
        set_enabled(film_compression_, state.film_compression.enabled);
    }
    const bool camera_active = state.input.space.type == StreamSpaceType::Camera && state.input.camera.enabled;
    if (source_boost_) {
        source_boost_->set_state(state);
    }
    // An inactive camera profile keeps its last state, but its switch is still set below, so it
    // goes off as soon as the space type or the camera switch says so.
    if (camera_profile_ && camera_active) {
        camera_profile_->update(state);
    }
    if (source_boost_) {
        set_enabled(source_boost_, state.input.enabled);
    }
    if (camera_profile_) {
        set_enabled(camera_profile_, camera_active);
    }
    if (ca_reduction_) {
        ca_reduction_->set_state(state);
        set_enabled(ca_reduction_, state.input.ca_reduction.enabled);
    }
    if (white_balance_) {
        white_balance_->set_state(state);
        set_enabled(white_balance_, state.input.enabled);
    }
    // With neither effect enabled the mixer keeps its state copy and its switch.
    if (halation_bloom_mixer_ && (state.halation_options.enabled || state.bloom_options.enabled)) {
        hand_mask(*halation_bloom_mixer_);
        halation_bloom_mixer_->update(state);
        set_enabled(halation_bloom_mixer_, true);
    }
    if (halation_) {
        hand_mask(*halation_);
        halation_->set_state(state);
        set_enabled(halation_, state.halation_options.enabled);
    }
    if (bloom_) {
        hand_mask(*bloom_);
        bloom_->set_state(state);
        set_enabled(bloom_, state.bloom_options.enabled);
    }
    // The overscan applies the vignette itself while it is on.
    if (vignette_) {
        hand_mask(*vignette_);
        vignette_->set_state(state);
        set_enabled(vignette_, state.vignette_options.enabled && !state.overscan.enabled);
    }
    if (film_print_) {
        film_print_->update(state);
        // Film breath keeps the print, saturation and color head kernels on even when their own
        // switches are off.
        set_enabled(film_print_, print.enabled || breath);
    }
    if (film_saturation_) {
        film_saturation_->set_state(state);
        set_enabled(film_saturation_, print.enabled || breath);
    }
    if (film_grain_) {
        hand_mask(*film_grain_);
        film_grain_->update(state);
        // Type 0 selects the film grain and type 1 the scan grain. With grain enabled and type 1,
        // this switch is false and the next one true; any other type turns both off.
        set_enabled(film_grain_, state.grain_options.enabled && state.grain_options.type == 0);
    }
    if (scan_grain_) {
        scan_grain_->update(state);
        set_enabled(scan_grain_, state.grain_options.enabled && state.grain_options.type == 1);
    }
    if (film_normalize_) {
        // With the linear print profile, normalization follows the film switch and
        // film.profile.normalize is not read: film off and print on gives false. With another
        // print profile and normalize set, the same switches give true; with normalize clear the
        // result is false.
        bool normalize = false;
        if (print.print_media.profile.id == linear_print_profile_id) {
            normalize = state.film.enabled;
        } else if (state.film.profile.normalize) {
            normalize = state.film.enabled || print.enabled;
        }
        set_enabled(film_normalize_, normalize);
    }
    if (film_profile_) {
        film_profile_->update(state);
        set_enabled(film_profile_, state.film.enabled);
    }
    if (film_print_profile_) {
        film_print_profile_->update(state);
        set_enabled(film_print_profile_, print.print_media.profile.is_exist && print.enabled);
    }
    if (print_log_transform_) {
        set_enabled(print_log_transform_, print.cineon_print_space && print.enabled);
    }
    if (color_head_) {
        color_head_->set_state(state);
        set_enabled(color_head_, print.color_head.enabled || breath);
    }
    if (overscan_) {
        overscan_->update(state);
        set_enabled(overscan_, state.overscan.enabled);
    }
    if (film_damage_) {
        hand_mask(*film_damage_);
        film_damage_->set_state(state);
        set_enabled(film_damage_, state.film_damage.enabled);
    }
    if (film_expand_) {
        film_expand_->set_state(state);
        set_enabled(film_expand_, state.expand.enabled);
    }
    if (output_transform_) {
        // Has its own space_active: with effects active, input.space_active set and
        // output.space_active clear, the input transform is on and this one off.
        set_enabled(output_transform_, state.output.space_active && effects);
    }
}

} // namespace velgrane::processor
