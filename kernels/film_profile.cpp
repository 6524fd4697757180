/*
 * Takes a stock's three cubes from the shared cache and binds them to a device kernel with the
 * opacity, ISO index and compression settings. The lookup happens on construction and on each
 * update, not per run; a run only checks that the three textures are there and copies the frame if
 * one is missing. Both stock kernels pass their section of the state through update_profile, the
 * print one with compression switched off. The normalizing kernel is separate and binds a single
 * direction flag.
 */
#include "kernels/film_profile.h"

#include "kernels/profile_payload_key.h"
#include "src/film/film_profile_cache.h"

#include <cmath>

namespace velgrane {

namespace {

// The print profile never applies the compression steps.
states::FilmProfile uncompressed(states::FilmProfile part)
{
    // The part is taken by value, so the caller's state keeps its own flag.
    part.compression_enabled = false;
    return part;
}

constexpr int profile_mode = 2;

} // namespace

FilmBaseProfileKernel::FilmBaseProfileKernel(const void* command_queue,
    const states::FilmProfile& profile_part, const StreamSpace& stream_space, int mode,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_velgrane_film_profile", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path))
{
    update_profile(profile_part, stream_space, mode);
}

void FilmBaseProfileKernel::update_profile(
    const states::FilmProfile& profile_part, const StreamSpace& stream_space, int mode)
{
    profile_part_ = profile_part;
    stream_space_ = stream_space;
    mode_ = mode;
    profile_ = FilmProfileCache::instance().get(
        get_command_queue(), profile_part_.profile, profile_payload_key(), stream_space_, mode_);
    // Every slot is written, with null where there is no cube, so a failed lookup cannot leave a
    // texture of the previous profile behind.
    for (std::size_t i = 0; i < luts_.size(); ++i) {
        const auto* transform = profile_ ? profile_->get_transform(i).get() : nullptr;
        luts_[i] = transform ? transform->get_texture() : nullptr;
    }
}

void FilmBaseProfileKernel::process()
{
    if (!luts_[0] || !luts_[1] || !luts_[2]) {
        pass_through(*this);
        return;
    }
    Kernel::process();
}

void FilmBaseProfileKernel::setup(CommandEncoder& encoder)
{
    // The exponential is a bell-shaped weight of the index, the same for either sign: 1 at 0,
    // about 0.61 at 0.5 and about 0.14 at 1.
    const float iso_index = profile_part_.iso_index;
    encoder.set_from(film_kernel_first_argument, luts_[0], luts_[1], luts_[2],
        map_value(profile_part_.opacity), iso_index, std::exp(-2.0f * iso_index * iso_index),
        profile_part_.compression_enabled, map_value(profile_part_.compression_impact),
        profile_part_.compensate_paper);
}

FilmProfileKernel::FilmProfileKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : FilmBaseProfileKernel(command_queue, state.film, state.input.space, profile_mode,
        std::move(source), std::move(destination), wait_until_completed, std::move(library_path))
{
}

void FilmProfileKernel::update(const State& state)
{
    update_profile(state.film, state.input.space, profile_mode);
}

FilmPrintProfileKernel::FilmPrintProfileKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : FilmBaseProfileKernel(command_queue, state.print_options.print_media, state.input.space,
        profile_mode, std::move(source), std::move(destination), wait_until_completed,
        std::move(library_path))
{
    // The base constructor stored the section with its compression flag as given; this call stores
    // it again with the flag cleared, at the cost of a second cache lookup.
    update(state);
}

void FilmPrintProfileKernel::update(const State& state)
{
    update_profile(uncompressed(state.print_options.print_media), state.input.space, profile_mode);
}

FilmNormalizeKernel::FilmNormalizeKernel(const void* command_queue,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool direction, bool wait_until_completed, std::string library_path)
    : TexelLanesKernel(command_queue, "kernel_velgrane_clut_normalize", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      direction_(direction)
{
}

void FilmNormalizeKernel::setup(CommandEncoder& encoder)
{
    encoder.set_from(film_kernel_first_argument, direction_);
}

} // namespace velgrane
