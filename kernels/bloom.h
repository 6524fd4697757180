#pragma once

#include "gpu/function.h"
#include "gpu/kernel.h"
#include "gpu/overscan_mask.h"
#include "gpu/resample_kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// The complement of an image, blurred: where the emitter's light is absent.
class FilmBloomInverseMask : public Kernel {
public:
    FilmBloomInverseMask(const void* command_queue, float radius,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {});

    using Kernel::process;
    void process() override;
    void setup(CommandEncoder& encoder) override;

    // process() without the blur's last step, for a reader that samples the blurred mask at the
    // destination's size itself: returns the texture holding the blur (the destination when the
    // blur does not shrink it). Where the blur works on a shrunk copy, the complement is taken in
    // the launch that shrinks it, each tap rounded as the destination would have stored it.
    std::shared_ptr<TextureHolder> process_unenlarged();

private:
    float radius_;
    std::shared_ptr<Function> reversed_shrink_;
};

// The light that bright areas emit: pixels below the upper luma threshold are darkened by the
// falloff, the rest spread by a blur, raised by the brightness and weighted by the blurred
// complement of the thresholded image.
class FilmBloomEmitterKernel : public Kernel {
public:
    struct Options {
        float upper = 0.0f;
        float radius = 0.0f;
        // Stops divided by 2.5.
        float brightness = 0.0f;
        float inverse_radius = 0.0f;
        float falloff = 0.0f;
    };

    FilmBloomEmitterKernel(const void* command_queue, const Options& options,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~FilmBloomEmitterKernel() override;
    FilmBloomEmitterKernel(const FilmBloomEmitterKernel&) = delete;
    FilmBloomEmitterKernel& operator=(const FilmBloomEmitterKernel&) = delete;

    using Kernel::process;
    void process() override;
    void setup(CommandEncoder& encoder) override;

    // process() in two parts for a caller that blends the glow with a mask right after it (the
    // bloom's mask blender): the steps up to the glow's blur, then in one launch the brightness,
    // the inverse mask's weighting and that blender, which writes the glow times the larger of
    // red and green of `edges` into `blended`.
    // Without `blended` (empty) the launch writes the glow alone. The inverse mask is read as
    // its blur left it (inverse_mask_->process_unenlarged()).
    void process_until_brightness();
    void brightness_and_mask_blend(const std::shared_ptr<TextureHolder>& edges,
        const std::shared_ptr<TextureHolder>& blended);

private:
    Options options_;
    std::shared_ptr<TextureHolder> inverse_mask_texture_;
    // The inverse mask's blur before its enlargement to inverse_mask_texture_'s size.
    std::shared_ptr<TextureHolder> inverse_blurred_;
    // The glow's blur, which the brightness reads: a texture of the destination's descriptor, as
    // the blur into another texture takes one launch where in place it takes two.
    std::shared_ptr<TextureHolder> glow_blurred_;
    std::shared_ptr<FilmBloomInverseMask> inverse_mask_;
    std::shared_ptr<Kernel> brightness_;
    std::shared_ptr<Kernel> inverse_blend_;
    std::shared_ptr<Function> brightness_mask_blend_;
};

// The soft glow around highlights: the emitter's light of a reduced working copy, weighted by
// the frame's edges, blurred widely and added to the frame held back where it is already
// bright. The base launch is the box-average resample into the working copy; the frame
// destination is kept apart from it.
class FilmBloomKernel : public ResampleKernel, public OverscanMask {
public:
    FilmBloomKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~FilmBloomKernel() override;
    FilmBloomKernel(const FilmBloomKernel&) = delete;
    FilmBloomKernel& operator=(const FilmBloomKernel&) = delete;

    void set_state(const State& state);
    // Read by the glow blender; the mix-in's own record is not used.
    void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) override;
    // The kernel's own member (empty until set, or the 1 x 1 placeholder of a run without one).
    const std::shared_ptr<TextureHolder>& get_overscan_mask() const override;

    std::shared_ptr<TextureHolder>& get_destination() override;
    void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

    using Kernel::process;
    // Without a source throws the resample's get_encoder_size error.
    void process() override;

    // What the state makes of the emitter and the edge map.
    static FilmBloomEmitterKernel::Options emitter_options(const State& state);

    // For a launch that does the glow blender's work itself (the mixer's): the steps before the
    // glow blender, which need a source and leave the work textures filled; then the blender's
    // inputs after the frame source and destination, from index on (returns the next index):
    // the blurred glow (a shrunk copy to be sampled at the frame's size where that is the
    // working size) and whether its samples are rounded to half-float as the blurred texture
    // would store them, the emitter's glow, mask view, lights mask level, impact, saturation and
    // the overscan mask; then the release of the work textures.
    void process_until_glow_blender();
    int set_glow_blender_inputs(CommandEncoder& encoder, int index);
    void release_work_textures();

private:
    void make_overscan_placeholder();
    // The glow blender's values after its frame source: the emitter's glow to the overscan mask.
    int set_blender_values(CommandEncoder& encoder, int index);
    // The diffusion's shrunk copy resampled to blurred_ (nothing where it is blurred_).
    void enlarge_diffusion();

    State state_;
    std::shared_ptr<TextureHolder> frame_destination_;
    std::shared_ptr<TextureHolder> resampled_;
    std::shared_ptr<TextureHolder> blurred_;
    // The diffusion blur as its last launch left it: blurred_, or the shrunk copy it was blurred
    // on, which the mixer's final launch samples in place of blurred_ where that has the frame's
    // size.
    std::shared_ptr<TextureHolder> diffused_;
    std::shared_ptr<TextureHolder> edges_;
    std::shared_ptr<TextureHolder> glow_;
    std::shared_ptr<TextureHolder> overscan_mask_;
    std::shared_ptr<Kernel> glow_blender_;
    std::shared_ptr<Function> mask_blend_shrink_;
};

} // namespace velgrane
