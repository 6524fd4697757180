#pragma once

#include "assets/gate_cache.h"
#include "assets/gate_definitions.h"
#include "framework/shaders/shared/overscan_params.h"
#include "gpu/kernel.h"
#include "kernels/texel_lanes.h"
#include "gpu/texture_desc.h"
#include "state/overscan.h"

#include <memory>
#include <string>

namespace velgrane {

class MemoryHolder;
class TextureHolder;

// Composes the four gate pieces and the two perforation strips into the gate layer in one
// pass, and writes the mask of the perforation holes beside it. The source is bound but not
// read; the mask is made at the first run with the destination's descriptor and kept.
class OverscanAssembleKernel : public TexelLanesKernel {
public:
    OverscanAssembleKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> gate_left,
        std::shared_ptr<TextureHolder> gate_right, std::shared_ptr<TextureHolder> gate_top,
        std::shared_ptr<TextureHolder> gate_bottom, std::shared_ptr<TextureHolder> perforation_left,
        std::shared_ptr<TextureHolder> perforation_right, const overscan_params_t& params,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    using Kernel::process;
    void process() override;
    void setup(CommandEncoder& encoder) override;

    const std::shared_ptr<TextureHolder>& get_damage_mask() const { return damage_mask_; }

    // Every field 0 except the two strip opacities and the piece opacity, which are 1.
    static overscan_params_t default_params();

private:
    overscan_params_t params_;
    std::shared_ptr<TextureHolder> gate_left_;
    std::shared_ptr<TextureHolder> gate_right_;
    std::shared_ptr<TextureHolder> gate_top_;
    std::shared_ptr<TextureHolder> gate_bottom_;
    std::shared_ptr<TextureHolder> perforation_left_;
    std::shared_ptr<TextureHolder> perforation_right_;
    std::shared_ptr<TextureHolder> damage_mask_;
    std::shared_ptr<MemoryHolder> params_buffer_;
};

// What the gate layer of one frame is made of: the split pieces and the strips drawn for it
// from the cache, the record of the assembly, and the layer's descriptor.
struct GateParts {
    std::shared_ptr<TextureHolder> left;
    std::shared_ptr<TextureHolder> right;
    std::shared_ptr<TextureHolder> top;
    std::shared_ptr<TextureHolder> bottom;
    std::shared_ptr<TextureHolder> left_strip;
    std::shared_ptr<TextureHolder> right_strip;
    overscan_params_t params{};
    TextureDesc desc;
};

// The gate layer of one frame: the gate frame of the chosen format fitted to the picture, with
// its perforation strips, and the mask that is white except where light shows through the
// perforation holes. Both textures have the fitted gate's size, which may exceed the picture.
class OverscanAssembler {
public:
    struct GateLayer {
        std::shared_ptr<TextureHolder> gate;
        std::shared_ptr<TextureHolder> mask;
    };

    OverscanAssembler(std::shared_ptr<TextureHolder> picture,
        std::shared_ptr<const OverscanBundleDefinition> gate_format, states::Overscan options);

    // Empty when the cache has no gate or strip for the frame (a shape the format lacks).
    std::shared_ptr<GateLayer> assemble();
    // The same with another cache than the process's (tests).
    std::shared_ptr<GateLayer> assemble(impl::gates_cache& cache);
    // The layer assembled from parts drawn before.
    static std::shared_ptr<GateLayer> assemble(const GateParts& parts);

    // The parts of the next gate layer, drawn from the cache as assemble() draws them; empty
    // when it has none.
    std::shared_ptr<GateParts> parts();
    std::shared_ptr<GateParts> parts(impl::gates_cache& cache);

    // The record for strips of the given widths on a gate frame of gate_width: perforation
    // sides from the format (exchanged by flip), no strips in perforation mode 2, and the
    // exposure with the format's offset.
    static overscan_params_t params_for(const OverscanBundleDefinition& gate_format,
        const states::Overscan& options, std::uint64_t right_strip_width, std::uint64_t gate_width);

private:
    std::shared_ptr<TextureHolder> picture_;
    std::shared_ptr<const OverscanBundleDefinition> gate_format_;
    states::Overscan options_;
};

} // namespace velgrane
