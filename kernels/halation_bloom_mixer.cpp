#include "kernels/halation_bloom_mixer.h"

#include "gpu/queue_branch.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"
#include "kernels/bloom.h"
#include "kernels/halation.h"

#include <stdexcept>

namespace velgrane {

namespace {

std::shared_ptr<TextureHolder> half_float_like(const TextureHolder& source)
{
    TextureDesc desc = source.get_desc();
    desc.pixel_format = TextureDesc::rgba16float;
    return TexturePool::instance().acquire(source.get_command_queue(), desc);
}

template <typename Pass>
void run_inner(HalationBloomMixer& mixer, const State& state, const std::shared_ptr<TextureHolder>& mask,
    const std::shared_ptr<TextureHolder>& overscan_mask, const std::shared_ptr<TextureHolder>& destination)
{
    Pass pass(mixer.get_command_queue(), state, nullptr, nullptr, mixer.get_wait_completed(),
        mixer.get_library_path());
    pass.set_mask(mask);
    pass.set_overscan_mask(overscan_mask);
    pass.process(mixer.get_source(), destination);
}

} // namespace

HalationBloomMixer::HalationBloomMixer(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : TexelLanesKernel(command_queue, "kernel_halation_bloom_mixer", std::move(source), std::move(destination),
        wait_until_completed, library_path),
      fused_(std::make_shared<Function>(
          command_queue, "kernel_halation_bloom_mixer_fused", wait_until_completed, library_path))
{
    update(state);
}

HalationBloomMixer::~HalationBloomMixer() = default;

void HalationBloomMixer::update(const State& state)
{
    bloom_mask_mode_ = state.bloom_options.mask_view.mode;
    halation_mask_mode_ = state.halation_options.mask_view.mode;
    state_ = state;
    state_.bloom_options.mask_view.mode = true;
    state_.halation_options.mask_view.mode = false;
}

void HalationBloomMixer::set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }

void HalationBloomMixer::setup(CommandEncoder& encoder)
{
    encoder.set_from(film_kernel_first_argument, bloom_result_, halation_result_, state_.bloom_options.enabled,
        state_.halation_options.enabled, bloom_mask_mode_, halation_mask_mode_);
}

void HalationBloomMixer::process()
{
    const auto source = get_source();
    if (source && get_destination() && state_.halation_options.enabled && state_.bloom_options.enabled) {
        process_fused();
        return;
    }
    if (source) {
        bloom_result_ = half_float_like(*source);
        halation_result_ = half_float_like(*source);
    }
    if (state_.halation_options.enabled) {
        run_inner<HalationKernel>(*this, state_, get_mask(), overscan_mask_, halation_result_);
    }
    if (state_.bloom_options.enabled) {
        run_inner<FilmBloomKernel>(*this, state_, get_mask(), overscan_mask_, bloom_result_);
    }
    if (!source) {
        // The launch would bind the destination where the frame is read.
        throw std::runtime_error("get_encoder_size must be defined for kernel: " + get_name());
    }
    TexelLanesKernel::process();
    bloom_result_.reset();
    halation_result_.reset();
}

void HalationBloomMixer::process_fused()
{
    const auto prepared = [this](auto& pass) {
        pass.set_mask(get_mask());
        pass.set_overscan_mask(overscan_mask_);
        pass.set_source(get_source());
    };
    // The bloom reads only the source and the masks, which the halation does not write, so it
    // runs on a queue of its own beside the halation, and the runtime's idle between the two
    // passes' small launches overlaps. Its textures come from both queues' shelves: its work
    // textures from this queue's (they are made like the source), its blurs' from the branch's.
    // The first kind must not go back to this queue's shelf before the join, where a halation
    // launch could be lent them beside the bloom; so every bloom texture is held until the
    // fused launch is enqueued.
    QueueBranch branch(get_command_queue());
    // The bloom's destination is not written: it tells the size the final launch samples at.
    FilmBloomKernel bloom(
        branch.queue(), state_, nullptr, get_destination(), get_wait_completed(), get_library_path());
    prepared(bloom);
    bloom.process_until_glow_blender();
    HalationKernel halation(get_command_queue(), state_, nullptr, nullptr, get_wait_completed(), get_library_path());
    prepared(halation);
    halation.process_until_layer();
    branch.join();
    fused_->execute([&](CommandEncoder& encoder) {
        const auto& destination = get_destination();
        encoder.set_from(0, get_source(), destination);
        const int next = bloom.set_glow_blender_inputs(encoder, halation.set_layer_inputs(encoder, 2));
        encoder.set_from(next, bloom_mask_mode_, halation_mask_mode_);
        CommandEncoder::Size size = size_of(destination);
        size.width = (size.width + texel_lanes - 1) / texel_lanes;
        return size;
    });
    halation.release_work_textures();
    // Those of the bloom's textures that go back to the branch queue's shelf are read by the
    // launch just enqueued here; end() orders that queue's next user after it.
    bloom.release_work_textures();
    branch.end();
}

} // namespace velgrane
