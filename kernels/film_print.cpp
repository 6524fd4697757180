/*
 * Bakes the print settings of a state into a colour cube on the GPU and applies that cube to a
 * frame. A generation is two launches in a fixed order: the curve kernel fills a buffer from the
 * identity cube, then the cube kernel reads both and writes the print cube. The generator skips
 * this when the bits of its settings match those of the last finished generation. The frame kernel
 * asks for the cube on an update, or else on its first run, and binds it with an opacity computed
 * from the same state.
 */
#include "kernels/film_print.h"

#include "gpu/clut_identity.h"
#include "gpu/command_encoder.h"
#include "gpu/memory_holder.h"
#include "gpu/kernels/shared_enums.h"
#include "gpu/texture_holder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>

namespace velgrane {

// The model is bound as a plain integer, so the state's enum and the device constants must keep
// equal values.
static_assert(static_cast<int>(states::PrintExposureModel::ContrastPrintModel) == VLGR_ContrastPrintModel);
static_assert(static_cast<int>(states::PrintExposureModel::NormalPrintModel) == VLGR_NormalPrintModel);

namespace impl {

namespace {

// The identity cube of a queue, made on first use with the GPU layer's wait flag and the
// embedded library. The film filter is rebuilt every frame; the cube is never written, so it
// outlives the filters instead of being made again for each.
std::shared_ptr<CLut3DIdentity> identity_cube(const void* command_queue)
{
    static std::mutex mutex;
    static std::map<const void*, std::shared_ptr<CLut3DIdentity>> cubes;
    // The lock covers both the lookup and the creation, so two threads asking for the same queue
    // get one cube.
    std::lock_guard lock(mutex);
    auto& cube = cubes[command_queue];
    if (!cube) {
        cube = std::make_shared<CLut3DIdentity>(command_queue, FilmPrintKernelProfile::lut_size);
    }
    return cube;
}

} // namespace

PrintCubeSettings print_cube_settings(const states::Print& print)
{
    PrintCubeSettings settings;
    // Comparing bits also means that 0.0 and -0.0 count as different settings and cause a new
    // generation.
    settings.exposure = std::bit_cast<std::uint32_t>(print.exposure);
    settings.print_film_emulation = print.print_film_emulation;
    settings.contrast = std::bit_cast<std::uint32_t>(map_value(print.tonal_contrast));
    settings.print_density = std::bit_cast<std::uint32_t>(print.print_density);
    settings.color_density = std::bit_cast<std::uint32_t>(map_value(print.color_density));
    settings.model = static_cast<std::int32_t>(print.print_model);
    return settings;
}

FilmPrintKernelProfile::FilmPrintKernelProfile(
    const void* command_queue, const State& state, bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_film_print_lut", nullptr, nullptr, wait_until_completed,
        std::move(library_path)),
      state_(state),
      identity_lut_(identity_cube(get_command_queue())),
      curve_kernel_(get_command_queue(), "kernel_film_print_curve", nullptr, nullptr, wait_until_completed,
          get_library_path())
{
    // Holding the identity texture here doubles as the sign that no print cube has been allocated
    // yet; process tests for it.
    print_lut_ = identity_lut_->get_texture();
    const TextureDesc& desc = print_lut_->get_desc();
    const std::uint64_t points = std::max({desc.width, desc.height, desc.depth});
    // The callback captures this and reads state_ and curve_ at launch, so it sees a later
    // set_state, but the generator must stay at its address.
    curve_kernel_.set_setup_callback([this, points](CommandEncoder& encoder) {
        const auto& print = state_.print_options;
        encoder.set_from(0, identity_lut_->get_texture(), curve_, print.exposure, print.print_film_emulation,
            map_value(print.tonal_contrast), print.print_density, static_cast<std::int32_t>(print.print_model));
        return CommandEncoder::Size{points, 1, 1};
    });
}

void FilmPrintKernelProfile::set_state(const State& state) { state_ = state; }

void FilmPrintKernelProfile::process(
    const std::shared_ptr<TextureHolder>&, const std::shared_ptr<TextureHolder>&)
{
    process();
}

void FilmPrintKernelProfile::process()
{
    // The filter of a frame is updated before its first run; a second generation from the same
    // settings would write the same cube again.
    const PrintCubeSettings settings = print_cube_settings(state_.print_options);
    if (generated_ == settings) {
        return;
    }
    const TextureDesc& desc = identity_lut_->get_texture()->get_desc();
    // The first generation switches to a texture of its own, because writing to the shared
    // identity cube would spoil it for the other generators on the queue. The buffer takes 16
    // bytes per point, 1040 for a 65-point cube.
    if (print_lut_ == identity_lut_->get_texture()) {
        print_lut_ = TextureHolder::Make(get_command_queue(), desc);
        const std::uint64_t points = std::max({desc.width, desc.height, desc.depth});
        curve_ = MemoryHolder::Make(get_command_queue(), nullptr, points * 4 * sizeof(float), 1);
    }
    // Cleared before the launches, so that if one throws, no settings are recorded and the next
    // call generates again.
    generated_.reset();
    curve_kernel_.process();
    set_source(identity_lut_->get_texture());
    set_destination(print_lut_);
    Kernel::process();
    generated_ = settings;
}

void FilmPrintKernelProfile::setup(CommandEncoder& encoder)
{
    encoder.set_from(film_kernel_first_argument, map_value(state_.print_options.color_density), curve_);
}

} // namespace impl

float film_print_opacity(const states::Print& print)
{
    if (print.print_film_emulation) {
        return 1.0f;
    }
    // A total of 0.001 gives log(1.5), about 0.41, while 0.01 gives log(6), about 1.79, which is
    // capped at 1. The absolute values keep opposite adjustments from cancelling out.
    const float total = std::fabs(print.exposure / 3.0f) + std::fabs(map_value(print.tonal_contrast))
        + std::fabs(map_value(print.color_density));
    return std::min(std::log(500.0f * total + 1.0f), 1.0f);
}

FilmPrintKernel::FilmPrintKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_film_print", std::move(source), std::move(destination),
        wait_until_completed, library_path),
      state_(state),
      generator_(std::make_shared<impl::FilmPrintKernelProfile>(
          command_queue, state, wait_until_completed, std::move(library_path)))
{
}

void FilmPrintKernel::update(const State& state)
{
    state_ = state;
    generator_->set_state(state);
    generator_->process();
    dirty_ = false;
}

void FilmPrintKernel::process()
{
    if (dirty_) {
        generator_->process();
        dirty_ = false;
    }
    Kernel::process();
}

void FilmPrintKernel::setup(CommandEncoder& encoder)
{
    // The cube is fetched at each launch, since the first generation replaces the texture the
    // generator started with.
    encoder.set_from(film_kernel_first_argument, generator_->get_print_lut(), film_print_opacity(state_.print_options));
}

} // namespace velgrane
