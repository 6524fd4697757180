/*
 * The soft glow around highlights is built from a box-averaged working copy of the frame, and each
 * step reads what an earlier one left in a texture. The emitter thresholds the copy, blurs both
 * the result and its complement, then raises the glow and weights it. The edge map weights that
 * glow before the wide diffusion blur, and a last blend adds it to the frame. Where a blur works
 * on a shrunk copy, its enlargement is put off: inverse_blurred_ and diffused_ then point at that
 * copy, and comparing them with the full-size texture tells which case holds.
 */
#include "kernels/bloom.h"

#include "gpu/edges_detector.h"
#include "gpu/fast_blur.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"
#include "kernels/texel_lanes.h"
#include "kernels/working_copy.h"

namespace velgrane {

namespace {

// Takes a pooled texture with the source's descriptor on the source's own queue. An empty source
// gives an empty result, which lets an emitter be built before its textures are known.
std::shared_ptr<TextureHolder> texture_like(const std::shared_ptr<TextureHolder>& source)
{
    if (!source) {
        return {};
    }
    return TexturePool::instance().acquire(source->get_command_queue(), source->get_desc());
}

// A launch that samples a texture's input in place of reading the texture stands in for it
// only where the texture would have kept the value (float) or rounded it to half-float (then
// rounds it so itself).
bool stored_as_float(const TextureHolder& texture)
{
    const auto format = texture.get_pixel_format();
    return format == TextureDesc::rgba32float || format == TextureDesc::rgba16float;
}

bool stored_as_half(const TextureHolder& texture) { return texture.get_pixel_format() == TextureDesc::rgba16float; }

bool has_size_of(const TextureDesc& desc, const TextureHolder& texture)
{
    return desc.width == texture.get_width() && desc.height == texture.get_height();
}

} // namespace

FilmBloomInverseMask::FilmBloomInverseMask(const void* command_queue, float radius,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination)
    : Kernel(command_queue, "kernel_glowReveresedEdges", std::move(source), std::move(destination)),
      radius_(radius),
      reversed_shrink_(std::make_shared<Function>(
          command_queue, "kernel_bloom_reversed_shrink", get_wait_completed(), get_library_path()))
{
}

std::shared_ptr<TextureHolder> FilmBloomInverseMask::process_unenlarged()
{
    const auto source = get_source();
    const auto destination = get_destination();
    // Built without textures, since it serves only to give the working size and to blur the copy
    // filled below.
    FastBlur blur(get_command_queue(), nullptr, nullptr, radius_, get_wait_completed(), get_library_path());
    // The fold pays only where the blur shrinks its input, and holds only for the float formats
    // whose storage the shrinking launch can imitate. The null tests stand first because the later
    // ones dereference the destination.
    if (!source || !destination || !stored_as_float(*destination)
        || has_size_of(blur.working_desc(*destination), *destination)) {
        process();
        return destination;
    }
    const auto shrunk = TexturePool::instance().acquire(get_command_queue(), blur.working_desc(*destination));
    reversed_shrink_->execute([&](CommandEncoder& encoder) {
        encoder.set_from(0, source, shrunk, stored_as_half(*destination));
        return size_of(shrunk);
    });
    return blur.blur_working_copy(shrunk, destination);
}

void FilmBloomInverseMask::process()
{
    // The complement has to be in the destination before the blur, which then works on that
    // texture in place.
    Kernel::process();
    const auto destination = get_destination();
    FastBlur(get_command_queue(), destination, destination, radius_, get_wait_completed(), get_library_path())
        .process();
}

void FilmBloomInverseMask::setup(CommandEncoder& encoder) { encoder.set_from(film_kernel_first_argument, true); }

// Source and destination are copied into the base, not moved, because later initializers and the
// body read them again. inverse_mask_texture_ is declared before inverse_mask_, so it is already
// filled when the mask kernel receives it.
FilmBloomEmitterKernel::FilmBloomEmitterKernel(const void* command_queue, const Options& options,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_glowUpperThreshold", source, destination, wait_until_completed, library_path),
      options_(options), inverse_mask_texture_(texture_like(source)),
      inverse_mask_(std::make_shared<FilmBloomInverseMask>(
          command_queue, options.inverse_radius, destination, inverse_mask_texture_))
{
    brightness_ = make_inner_kernel(*this, "kernel_glowBrightness", [this](CommandEncoder& encoder) {
        // The option holds stops divided by 2.5, so this restores stops: 0.4 becomes 1.
        encoder.set_from(film_kernel_first_argument, options_.brightness * 2.5f);
        return size_of(brightness_->get_destination());
    }, destination, destination);
    inverse_blend_ = make_inner_kernel(*this, "kernel_glowBlendInverseMask", [this](CommandEncoder& encoder) {
        // The member is read at launch time, so a mask texture replaced by
        // process_until_brightness() is the one bound here.
        encoder.set_from(film_kernel_first_argument, inverse_mask_texture_);
        return size_of(inverse_blend_->get_destination());
    }, destination, destination);
    brightness_mask_blend_ = std::make_shared<Function>(
        command_queue, "kernel_bloom_brightness_mask_blend", wait_until_completed, get_library_path());
}

FilmBloomEmitterKernel::~FilmBloomEmitterKernel() = default;

void FilmBloomEmitterKernel::setup(CommandEncoder& encoder)
{
    encoder.set_from(film_kernel_first_argument, options_.upper, options_.falloff);
}

void FilmBloomEmitterKernel::process()
{
    process_until_brightness();
    const auto destination = get_destination();
    // The separate blend kernel reads inverse_mask_texture_, so a blur left on a shrunk copy is
    // first enlarged into it. When the pointers are equal the blur is already there.
    if (inverse_blurred_ != inverse_mask_texture_) {
        ResampleKernel(get_command_queue(), inverse_blurred_, inverse_mask_texture_, VLGR_Bilinear,
            get_wait_completed(), get_library_path())
            .process();
        inverse_blurred_ = inverse_mask_texture_;
    }
    // The blurred glow is read from its own texture and written over the thresholded image in the
    // destination. That image is no longer needed, as both blurs have read it by now.
    brightness_->process(glow_blurred_, destination);
    glow_blurred_.reset();
    inverse_blend_->process(destination, destination);
}

// Leaves the thresholded image in the destination, its blur in glow_blurred_ and the blurred
// complement in inverse_blurred_. One of the two finishing paths, the rest of process() or
// brightness_and_mask_blend(), has to follow, since each of them consumes glow_blurred_.
void FilmBloomEmitterKernel::process_until_brightness()
{
    const auto source = get_source();
    const auto destination = get_destination();
    // A source of another size or format since the last run makes the old mask texture unfit, so
    // it is replaced.
    if (!inverse_mask_texture_ || !source || !(inverse_mask_texture_->get_desc() == source->get_desc())) {
        inverse_mask_texture_ = texture_like(source);
    }
    Kernel::process();
    // Bound anew at each run, because the destination may have been set after construction and the
    // mask texture may just have been replaced.
    inverse_mask_->set_source(destination);
    inverse_mask_->set_destination(inverse_mask_texture_);
    inverse_blurred_ = inverse_mask_->process_unenlarged();
    glow_blurred_ = destination ? TexturePool::instance().acquire(get_command_queue(), destination->get_desc())
                                : nullptr;
    FastBlur(get_command_queue(), destination, glow_blurred_, options_.radius, get_wait_completed(),
        get_library_path())
        .process();
}

void FilmBloomEmitterKernel::brightness_and_mask_blend(const std::shared_ptr<TextureHolder>& edges,
    const std::shared_ptr<TextureHolder>& blended)
{
    const auto glow = get_destination();
    // Without a blend its arguments repeat the glow and write nothing there.
    const bool blend = blended != nullptr;
    // Rounding is asked for only when the launch samples the shrunk copy in place of a half-float
    // mask texture. A mask already stored there has been rounded by the write.
    const bool inverse_half = inverse_blurred_ != inverse_mask_texture_ && stored_as_half(*inverse_mask_texture_);
    brightness_mask_blend_->execute([&](CommandEncoder& encoder) {
        encoder.set_from(0, glow_blurred_, glow, inverse_blurred_, blend ? edges : glow, blend ? blended : glow,
            options_.brightness * 2.5f, inverse_half, blend);
        CommandEncoder::Size runs = size_of(glow);
        // One work item covers a run of texels, so the width is rounded up to keep the last
        // partial run: with 16 lanes, 100 texels give 115 / 16 = 7 runs.
        runs.width = (runs.width + TexelLanesKernel::texel_lanes - 1) / TexelLanesKernel::texel_lanes;
        return runs;
    });
    // Drops the blur once it is used, so another call needs process_until_brightness() before it.
    glow_blurred_.reset();
}

// The base gets no destination, as its target is the working copy chosen at each run. The wait
// flag and library path are kept by glow_blender_, from which the later steps read them; it is
// declared before mask_blend_shrink_, whose initializer already does so.
FilmBloomKernel::FilmBloomKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : ResampleKernel(command_queue, std::move(source), {}, VLGR_BoxAverage),
      frame_destination_(std::move(destination)),
      glow_blender_(std::make_shared<TexelLanesKernel>(
          command_queue, "kernel_glowBlender", nullptr, nullptr, wait_until_completed, library_path)),
      mask_blend_shrink_(std::make_shared<Function>(
          command_queue, "kernel_bloom_mask_blend_shrink", wait_until_completed, glow_blender_->get_library_path()))
{
    set_state(state);
    glow_blender_->set_setup_callback([this](CommandEncoder& encoder) {
        // The blender's own source is the blurred glow, so the frame itself is bound as an extra
        // argument.
        encoder.set(get_source(), film_kernel_first_argument);
        set_blender_values(encoder, film_kernel_first_argument + 1);
        return size_of(glow_blender_->get_destination());
    });
}

FilmBloomKernel::~FilmBloomKernel() = default;

void FilmBloomKernel::set_state(const State& state) { state_ = state; }

void FilmBloomKernel::set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }

const std::shared_ptr<TextureHolder>& FilmBloomKernel::get_overscan_mask() const { return overscan_mask_; }

// Callers see the frame's destination here, while the working copy is set only through
// ResampleKernel::set_destination().
std::shared_ptr<TextureHolder>& FilmBloomKernel::get_destination() { return frame_destination_; }

void FilmBloomKernel::set_destination(const std::shared_ptr<TextureHolder>& destination)
{
    frame_destination_ = destination;
}

FilmBloomEmitterKernel::Options FilmBloomKernel::emitter_options(const State& state)
{
    const auto& bloom = state.bloom_options.bloom;
    // Position of the upper threshold within its range, whose ends must differ because their
    // difference is the divisor.
    const float t = (bloom.thresholds.upper_value - bloom.thresholds.min)
        / (bloom.thresholds.max - bloom.thresholds.min);
    const float radius = states::get_bloom_diffusion_radius(bloom);
    // The fields are filled by position and must follow the order of Options. The threshold runs
    // from 1 at the range's minimum down to 0.5 at its maximum: t = 0.25 gives 0.75 * 0.5 + 0.5 =
    // 0.875. The inverse mask's radius is a multiple of the glow's: an edge radius of 0.5 with a
    // radius of 20 gives 10.
    return {(1.0f - t) * 0.5f + 0.5f, radius, map_value(bloom.brightness_amplify),
        bloom.inverse_mask.edge_radius * radius, map_value(state.bloom_options.falloff)};
}

void FilmBloomKernel::release_work_textures()
{
    resampled_.reset();
    blurred_.reset();
    diffused_.reset();
    edges_.reset();
    glow_.reset();
    // resampled_ is empty by now, so this makes the base let go of the working copy too.
    ResampleKernel::set_destination(resampled_);
}

void FilmBloomKernel::make_overscan_placeholder()
{
    // The blender's argument list has a place for a mask in every run, so a 1 x 1 texture fills
    // it. It needs a source for its descriptor and stays until another mask is set.
    if (!overscan_mask_) {
        TextureDesc desc = get_source()->get_desc();
        desc.width = 1;
        desc.height = 1;
        overscan_mask_ = TextureHolder::Make(get_command_queue(), desc);
    }
}

int FilmBloomKernel::set_glow_blender_inputs(CommandEncoder& encoder, int index)
{
    // Reads diffused_, blurred_ and, further on, glow_, so it belongs between
    // process_until_glow_blender() and release_work_textures(). The flag is set only when a shrunk
    // copy stands in for a half-float blurred_.
    const int next = encoder.set_from(index, diffused_, diffused_ != blurred_ && stored_as_half(*blurred_));
    return set_blender_values(encoder, next);
}

int FilmBloomKernel::set_blender_values(CommandEncoder& encoder, int index)
{
    const auto& options = state_.bloom_options;
    make_overscan_placeholder();
    return encoder.set_from(index, glow_, options.mask_view.mode, map_value(options.lights_mask_level),
        map_value(options.impact), map_value(options.saturation), overscan_mask_);
}

void FilmBloomKernel::process()
{
    if (!get_source()) {
        release_work_textures();
        // With nothing to read, this call is made for the error it raises.
        resample_to_own_destination();
        return;
    }
    process_until_glow_blender();
    // This kernel's own blender reads blurred_, so a diffusion left on the shrunk copy is written
    // out first; nothing happens if that was already done.
    enlarge_diffusion();
    glow_blender_->process(blurred_, frame_destination_);
    release_work_textures();
}

void FilmBloomKernel::process_until_glow_blender()
{
    const auto& options = state_.bloom_options;
    const auto source = get_source();
    const WorkingSize size = working_size(*source, options.basic_size);
    for (auto* texture : {&resampled_, &blurred_}) {
        if (needs_work_texture(*texture, size)) {
            *texture = make_work_texture(*source, size, source->get_pixel_format());
        }
    }
    // The glow is kept in half-float whatever the source's format, unlike the other work textures.
    if (needs_work_texture(glow_, size)) {
        glow_ = make_work_texture(*source, size, TextureDesc::rgba16float);
    }
    ResampleKernel::set_destination(resampled_);

    const void* queue = get_command_queue();
    const bool wait = glow_blender_->get_wait_completed();
    const std::string& library = glow_blender_->get_library_path();
    const EdgesDetector::Options edge_options{map_value(options.edges_mask.details_radius),
        options.edges_mask.edge_radius, options.edges_mask.edge_width, options.edges_mask.edge_strength};
    FastBlur diffusion(queue, nullptr, nullptr, states::get_bloom_diffusion_extent(options), wait, library);
    const TextureDesc working = diffusion.working_desc(*blurred_);
    // The mask blender's result is read only by the diffusion's shrink where the diffusion
    // shrinks: blended tap by tap there, as resampled_ would have stored it, from the edge map
    // before its resize to the working size, and neither is written at that size.
    const bool blend_in_shrink = !has_size_of(working, *blurred_) && stored_as_float(*resampled_);

    // Fills resampled_, which both the edge map and the emitter read.
    resample_to_own_destination();
    std::shared_ptr<TextureHolder> edge_map;
    if (blend_in_shrink) {
        edge_map = EdgesDetector(queue, edge_options, resampled_, nullptr, wait, library).process_before_resample();
    } else {
        if (needs_work_texture(edges_, size)) {
            edges_ = make_work_texture(*source, size, source->get_pixel_format());
        }
        EdgesDetector(queue, edge_options, resampled_, edges_, wait, library).process();
    }
    // The emitter's last steps and the mask blender in one launch.
    FilmBloomEmitterKernel emitter(queue, emitter_options(state_), nullptr, nullptr, wait, library);
    emitter.set_source(resampled_);
    emitter.set_destination(glow_);
    emitter.process_until_brightness();
    if (blend_in_shrink) {
        // Here the glow is written alone, as the weighting by edges happens in the shrink below.
        emitter.brightness_and_mask_blend(nullptr, nullptr);
        const auto shrunk = TexturePool::instance().acquire(queue, working);
        mask_blend_shrink_->execute([&](CommandEncoder& encoder) {
            // The edge map is passed at the size it had before its resize, and the flag asks for
            // the rounding that a half-float resampled_ would have applied.
            encoder.set_from(0, glow_, shrunk, edge_map, stored_as_half(*resampled_));
            return size_of(shrunk);
        });
        diffused_ = diffusion.blur_working_copy(shrunk, blurred_);
    } else {
        // The blend overwrites the working copy, which is possible only because the edge map and
        // the emitter have finished reading it.
        emitter.brightness_and_mask_blend(edges_, resampled_);
        diffused_ = diffusion.blur_working_copy(diffusion.shrink(resampled_, *blurred_), blurred_);
    }
    // The mixer's final launch samples the diffusion's shrunk copy itself where blurred_ has
    // the size of the frame it is read at.
    const TextureHolder& frame = frame_destination_ ? *frame_destination_ : *source;
    // The shrunk copy may stand in only when sampling it at the frame's size gives the texels
    // blurred_ would hold, which takes equal sizes and a float format. Without a frame destination
    // the source's size decides.
    if (!has_size_of(frame.get_desc(), *blurred_) || !stored_as_float(*blurred_)) {
        enlarge_diffusion();
    }
}

void FilmBloomKernel::enlarge_diffusion()
{
    if (diffused_ != blurred_) {
        const auto wait = glow_blender_->get_wait_completed();
        ResampleKernel(get_command_queue(), diffused_, blurred_, VLGR_Bilinear, wait, glow_blender_->get_library_path())
            .process();
        // Marks the enlargement as done, so a second call does nothing and the rounding flag for
        // the blender turns off.
        diffused_ = blurred_;
    }
}

} // namespace velgrane
