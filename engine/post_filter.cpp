/*
 * Builds the output stage as a chain whose items are chosen once, in the constructor, from the
 * state's include switches. Afterwards update only passes new parameters and turns existing items
 * on or off, so an include switched on later has no effect on a built chain. The constructor does
 * not read the enabled switches, which makes a call to update necessary before they count.
 */
#include "engine/post_filter.h"

#include "gpu/kernels/shared_enums.h"
#include "gpu/stream_transform.h"
#include "kernels/clipping_colors.h"
#include "kernels/false_colors.h"
#include "kernels/gate_weave.h"
#include "kernels/output_blend.h"

namespace velgrane::processor {

// The source is copied into the base class rather than moved, because the two view kernels built
// further down still take it; destination has no later use and can be moved.
Post::Post(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> unprocessed, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Filter(command_queue, source, std::move(destination), wait_until_completed, library_path)
{
    name = "Post Filter";
    const auto& output = state.output;
    if (output.include) {
        output_blend_ = std::make_shared<OutputBlendKernel>(command_queue, state, std::move(unprocessed),
            nullptr, nullptr, wait_until_completed, library_path);
        add(output_blend_, true, true);
    }
    if (state.gate_weave.include) {
        gate_weave_ = std::make_shared<GateWeaveKernel>(
            command_queue, state, nullptr, nullptr, wait_until_completed, library_path);
        add(gate_weave_, true, false);
    }
    // Include decides here, not enabled: a view that is included but disabled is still built, so
    // update can turn it on later without a new chain.
    if (output.false_colors.include || output.clipping_colors.include) {
        // The views work on the working-space values the base filter's effects see.
        if (state.input.camera.include || state.input.include) {
            input_transform_ = std::make_shared<StreamTransform>(command_queue, nullptr, nullptr,
                state.input.space, VLGR_Inverse, 1.0f, wait_until_completed, library_path);
            add(input_transform_, true, true);
            // Made next to its partner, with the same space and the opposite direction, but added
            // only after the views. With both views included the order is inverse transform, false
            // colours, clipping colours, forward transform.
            output_transform_ = std::make_shared<StreamTransform>(command_queue, nullptr, nullptr,
                state.input.space, VLGR_Forward, 1.0f, wait_until_completed, library_path);
        }
        if (output.false_colors.include) {
            false_colors_ = std::make_shared<FalseColorsKernel>(
                command_queue, source, nullptr, wait_until_completed, library_path);
            add(false_colors_, true, false);
        }
        if (output.clipping_colors.include) {
            clipping_colors_ = std::make_shared<ClippingColorsKernel>(
                command_queue, source, nullptr, wait_until_completed, library_path);
            add(clipping_colors_, true, true);
        }
        // Null when neither the camera nor the input is included; the views then work on the
        // values as they arrive.
        if (output_transform_) {
            add(output_transform_, true, true);
        }
    }
}

Post::~Post() = default;

// Only kernels that exist are touched, hence the null tests. A changed input space is not passed
// on to the transforms, which keep the one they were constructed with.
void Post::update(const State& state)
{
    const auto& output = state.output;
    // The output blend's item stays enabled.
    if (output_blend_) {
        output_blend_->set_state(state);
    }
    // The gate weave keeps the state it was built with.
    if (gate_weave_) {
        set_enabled(gate_weave_, state.gate_weave.enabled);
    }
    // The two transforms are switched together, since an inverse without its forward partner would
    // leave the picture in the wrong space for whatever follows.
    const auto switch_transforms = [&](bool enabled) {
        if (input_transform_) {
            set_enabled(input_transform_, enabled);
        }
        if (output_transform_) {
            set_enabled(output_transform_, enabled);
        }
    };
    if (false_colors_) {
        false_colors_->set_scale_enabled(output.false_colors.scale_enabled);
        set_enabled(false_colors_, output.false_colors.enabled);
        switch_transforms(output.false_colors.enabled);
    }
    // Coming last, the clipping view decides the transforms when both views exist.
    if (clipping_colors_) {
        clipping_colors_->set_range({output.clipping_colors.levels.x, output.clipping_colors.levels.y});
        set_enabled(clipping_colors_, output.clipping_colors.enabled);
        switch_transforms(output.clipping_colors.enabled);
    }
}

void Post::set_unprocessed_source(const std::shared_ptr<TextureHolder>& texture)
{
    if (output_blend_) {
        output_blend_->set_unprocessed_source(texture);
    }
}

} // namespace velgrane::processor
