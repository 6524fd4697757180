#pragma once

#include "assets/gate_geometry.h"
#include "gpu/kernel.h"
#include "gpu/overscan_mask.h"
#include "kernels/film_kernel.h"
#include "kernels/overscan_assembler.h"
#include "kernels/texel_lanes.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

class OverscanKernel;

namespace impl {

struct OverscanKernelImpl {
    OverscanKernel* kernel = nullptr; // not owned: the kernel owns this part
    State state;
};

} // namespace impl

// Lays the overlay centred over the source; rows above and below the overlay repeat the
// picture one overlay height away, as the neighbouring frames of a strip of film.
class OverscanOverlayKernel : public TexelLanesKernel {
public:
    struct Options {
        float opacity = 1.0f;
        bool is_h_flipped = false;
        bool is_v_flipped = false;
        // The source is not read: the overlay goes onto transparent black (a mask onto a
        // texture of unknown content).
        bool base_cleared = false;
    };

    OverscanOverlayKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> overlay,
        const Options& options, bool wait_until_completed = default_wait_until_completed,
        std::string library_path = {});

    void setup(CommandEncoder& encoder) override;

    void set_overlay(const std::shared_ptr<TextureHolder>& overlay) { overlay_ = overlay; }
    // In pixels; recomputed before each launch. Signed: an overlay may be wider than the
    // destination.
    const math::float2& get_offset() const { return offset_; }

private:
    std::shared_ptr<TextureHolder> overlay_;
    Options options_;
    math::float2 offset_{0.0f, 0.0f};
};

// The two overlays of the gate layer in one launch: the gate over the source into the
// destination, as OverscanOverlayKernel with its default options lays it, and the mask of the
// same size onto a cleared base into the mask destination, as with base_cleared.
class OverscanGateAndMaskKernel : public TexelLanesKernel {
public:
    OverscanGateAndMaskKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> gate,
        std::shared_ptr<TextureHolder> mask, std::shared_ptr<TextureHolder> mask_destination,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void setup(CommandEncoder& encoder) override;

private:
    std::shared_ptr<TextureHolder> gate_;
    std::shared_ptr<TextureHolder> mask_;
    std::shared_ptr<TextureHolder> mask_destination_;
};

// The gate layer assembled texel by texel where the gate overlay reads it, laid over the
// source into the destination, and its mask onto a cleared base into the mask destination, in
// one launch: the texels OverscanAssembleKernel and OverscanGateAndMaskKernel give, without the
// two layers in between. The layer is centred on the destination and must not exceed it.
class OverscanFrameKernel : public TexelLanesKernel {
public:
    OverscanFrameKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, std::shared_ptr<const GateParts> parts,
        std::shared_ptr<TextureHolder> mask_destination, bool wait_until_completed = default_wait_until_completed,
        std::string library_path = {});

    using TexelLanesKernel::process;
    // In blocks of overscan_run_block runs (kernels/overscan_runs.h).
    void process() override;
    void setup(CommandEncoder& encoder) override;

private:
    std::shared_ptr<const GateParts> parts_;
    std::shared_ptr<TextureHolder> mask_destination_;
};

// Shows the picture as one frame of a strip of film seen through a camera gate: shifts and
// zooms it onto the gate's picture window, applies the vignette in that geometry, lays the gate
// over it and publishes the perforation mask to its listeners, in the order they were added.
// Without a gate (switched off, unknown format, a shape the format lacks) it applies the
// vignette, or copies, and leaves the published mask as it was.
class OverscanKernel : public PassKernel, public OverscanMask {
public:
    OverscanKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void update(const State& state);
    using PassKernel::process;
    void process() override;

    // Where the picture goes for a frame of size `frame` (already turned for orientation 1).
    struct Placement {
        float g = 1.0f; // fit scale of the gate window
        float s = 1.0f; // gate scale
        float z = 1.0f; // lens zoom
        float ox = 0.0f;
        float oy = 0.0f;
        float cx = 0.0f; // window centre from the gate image's centre, normalised
        float cy = 0.0f;
        float x = 0.0f; // shift of the picture, normalised
        float y = 0.0f;
    };
    static Placement placement(
        const states::Overscan& options, const GateGeometry& geometry, const TextureDesc& frame);

private:
    void fall_back();

    std::shared_ptr<impl::OverscanKernelImpl> impl_;
};

} // namespace velgrane
