#include "kernels/film_profile.h"

namespace velgrane {

namespace {

// The print profile never applies the compression steps.
states::FilmProfile uncompressed(states::FilmProfile part)
{
    part.compression_enabled = false;
    return part;
}

constexpr int profile_mode = 2;

} // namespace

FilmBaseProfileKernel::FilmBaseProfileKernel(const void* command_queue,
    const states::FilmProfile& profile_part, const StreamSpace& stream_space, int mode,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_velgrane_pass", std::move(source), std::move(destination),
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
}

void FilmBaseProfileKernel::process() { pass_through(*this); }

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
    update(state);
}

void FilmPrintProfileKernel::update(const State& state)
{
    update_profile(uncompressed(state.print_options.print_media), state.input.space, profile_mode);
}

FilmNormalizeKernel::FilmNormalizeKernel(const void* command_queue,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool direction, bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_velgrane_pass", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      direction_(direction)
{
}

void FilmNormalizeKernel::process() { pass_through(*this); }

} // namespace velgrane
