/*
 * Chooses the pieces of a film gate and its two perforation strips from a cache, then renders them
 * in one launch into a gate texture and a mask. parts() does the choosing and the assemble()
 * overload that takes GateParts does the drawing, so the same parts can also be handed to another
 * kernel. The parameter record travels by value inside GateParts and reaches a device buffer when
 * the assembling kernel runs. That kernel creates its mask during process(), so the mask has to be
 * fetched afterwards.
 */
#include "kernels/overscan_assembler.h"

#include "gpu/command_encoder.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"
#include "kernels/film_kernel.h"

#include <utility>

namespace velgrane {

OverscanAssembleKernel::OverscanAssembleKernel(const void* command_queue,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    std::shared_ptr<TextureHolder> gate_left, std::shared_ptr<TextureHolder> gate_right,
    std::shared_ptr<TextureHolder> gate_top, std::shared_ptr<TextureHolder> gate_bottom,
    std::shared_ptr<TextureHolder> perforation_left, std::shared_ptr<TextureHolder> perforation_right,
    const overscan_params_t& params, bool wait_until_completed, std::string library_path)
    : TexelLanesKernel(command_queue, "kernel_velgrane_overscan", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      params_(params),
      gate_left_(std::move(gate_left)),
      gate_right_(std::move(gate_right)),
      gate_top_(std::move(gate_top)),
      gate_bottom_(std::move(gate_bottom)),
      perforation_left_(std::move(perforation_left)),
      perforation_right_(std::move(perforation_right))
{
}

overscan_params_t OverscanAssembleKernel::default_params()
{
    overscan_params_t params{};
    params.perforation.left_opacity = 1.0f;
    params.perforation.right_opacity = 1.0f;
    params.opacity = 1.0f;
    return params;
}

void OverscanAssembleKernel::process()
{
    // The buffer and the mask must exist before the base launches, because the launch calls
    // setup(), which binds both.
    params_buffer_ = MemoryHolder::Make(get_command_queue(), &params_, sizeof(params_), 1);
    if (!damage_mask_ && get_destination()) {
        damage_mask_ = TexturePool::instance().acquire(get_command_queue(), get_destination()->get_desc());
    }
    TexelLanesKernel::process();
}

void OverscanAssembleKernel::setup(CommandEncoder& encoder)
{
    // The order here is the device function's parameter order. Source and destination take slots 0
    // and 1 in the base, so these follow from film_kernel_first_argument.
    encoder.set_from(film_kernel_first_argument, gate_left_, gate_right_, gate_top_, gate_bottom_,
        perforation_left_, perforation_right_, damage_mask_, params_buffer_);
}

OverscanAssembler::OverscanAssembler(std::shared_ptr<TextureHolder> picture,
    std::shared_ptr<const OverscanBundleDefinition> gate_format, states::Overscan options)
    : picture_(std::move(picture)), gate_format_(std::move(gate_format)), options_(std::move(options))
{
}

overscan_params_t OverscanAssembler::params_for(const OverscanBundleDefinition& gate_format,
    const states::Overscan& options, std::uint64_t right_strip_width, std::uint64_t gate_width)
{
    overscan_params_t params = OverscanAssembleKernel::default_params();
    // Left edge of the right strip as a fraction of the gate's width: a strip 192 wide on a gate
    // of 1920 starts at 1 - 0.1 = 0.9. gate_width is the divisor and must not be 0.
    params.perforation.r_offset.x =
        1.0f - static_cast<float>(right_strip_width) / static_cast<float>(gate_width);
    bool left = gate_format.perforation_a.left;
    bool right = gate_format.perforation_a.right;
    // Exchanged before the opacities are derived, so a format perforated on the left only, with
    // flip set, ends with left opacity 0 and right opacity 1.
    if (options.flip) {
        std::swap(left, right);
    }
    const float f = options.perforation_mode == 2 ? 0.0f : 1.0f;
    params.perforation.left_opacity = left ? f : 0.0f;
    params.perforation.right_opacity = right ? f : 0.0f;
    params.perforation.exposure = options.exposure + gate_format.exposure_offset;
    return params;
}

std::shared_ptr<OverscanAssembler::GateLayer> OverscanAssembler::assemble()
{
    return assemble(impl::process_gates_cache());
}

std::shared_ptr<OverscanAssembler::GateLayer> OverscanAssembler::assemble(impl::gates_cache& cache)
{
    // A null result from parts() is passed on as a null layer, and nothing is launched.
    const auto drawn = parts(cache);
    return drawn ? assemble(*drawn) : nullptr;
}

std::shared_ptr<OverscanAssembler::GateLayer> OverscanAssembler::assemble(const GateParts& parts)
{
    const void* queue = parts.left->get_command_queue();
    auto out = TexturePool::instance().acquire(queue, parts.desc);
    // The output also stands in as the source: the lane launch takes its own path only when both
    // are set, and this kernel does not read the source. The queue comes from the left piece,
    // which parts() guarantees to be present.
    OverscanAssembleKernel kernel(queue, out, out, parts.left, parts.right, parts.top, parts.bottom, parts.left_strip,
        parts.right_strip, parts.params, default_wait_until_completed, {});
    kernel.process();

    auto layer = std::make_shared<GateLayer>();
    layer->gate = out;
    layer->mask = kernel.get_damage_mask();
    return layer;
}

std::shared_ptr<GateParts> OverscanAssembler::parts() { return parts(impl::process_gates_cache()); }

std::shared_ptr<GateParts> OverscanAssembler::parts(impl::gates_cache& cache)
{
    const void* queue = picture_->get_command_queue();
    // The cache comes from outside and may hold another caller's settings, so the format and
    // options are set before anything is drawn from it.
    cache.set_bundle(gate_format_);
    cache.set_options(options_);
    const auto split = cache.next_gate(queue, picture_->get_desc(), false);
    // A split lacking even one piece counts as no gate, which lets assemble() use the pieces
    // without checking them again.
    if (!split || !split->left || !split->right || !split->top || !split->bottom) {
        return {};
    }
    // In perforation mode 2 the strips are drawn with no weight, but the kernel still needs two
    // images to bind: the cache hands out the second set's.
    const auto left_strip = cache.next_perforation(queue, split->left->get_desc(), true);
    const auto right_strip = cache.next_perforation(queue, split->right->get_desc(), true);
    if (!left_strip || !left_strip->texture || !right_strip || !right_strip->texture) {
        return {};
    }
    auto drawn = std::make_shared<GateParts>();
    drawn->left = split->left;
    drawn->right = split->right;
    drawn->top = split->top;
    drawn->bottom = split->bottom;
    drawn->left_strip = left_strip->texture;
    drawn->right_strip = right_strip->texture;
    // The width is taken from the strip texture actually drawn, not from the side piece whose
    // descriptor was used to request it.
    drawn->params = params_for(*gate_format_, options_, right_strip->texture->get_width(), split->desc.width);
    drawn->desc = split->desc;
    return drawn;
}

} // namespace velgrane
