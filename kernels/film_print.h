#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velgrane {

class CLut3DIdentity;
class MemoryHolder;

namespace impl {

// The bits of every value a print cube generation binds, so that equal settings (a NaN one
// included) mean the same cube.
struct PrintCubeSettings {
    std::uint32_t exposure = 0;
    bool print_film_emulation = false;
    std::uint32_t contrast = 0;
    std::uint32_t print_density = 0;
    std::uint32_t color_density = 0;
    std::int32_t model = 0;

    auto operator<=>(const PrintCubeSettings&) const = default;
};

PrintCubeSettings print_cube_settings(const states::Print& print);

// Bakes the print stage of the state (exposure tables, contrast, colour density) into a cube:
// a launch along one axis takes each grid value through the exposure and contrast curves, one
// over the grid combines a point's three channels and applies the colour density.
class FilmPrintKernelProfile : public Kernel {
public:
    static constexpr std::size_t lut_size = 65;

    FilmPrintKernelProfile(const void* command_queue, const State& state,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_state(const State& state);
    // Generates the print cube; the textures given are not used.
    void process(const std::shared_ptr<TextureHolder>& source,
        const std::shared_ptr<TextureHolder>& destination) override;
    void process() override;
    void setup(CommandEncoder& encoder) override;

    // The identity cube until the first generation, then what the last one wrote.
    const std::shared_ptr<TextureHolder>& get_print_lut() const { return print_lut_; }

private:
    State state_;
    // Read only, so one per queue serves every generator.
    std::shared_ptr<CLut3DIdentity> identity_lut_;
    std::shared_ptr<TextureHolder> print_lut_;
    // The curve of every grid value, one float4 each.
    std::shared_ptr<MemoryHolder> curve_;
    Kernel curve_kernel_;
    // What the print cube holds: a generation from the same settings would write it again.
    std::optional<PrintCubeSettings> generated_;
};

} // namespace impl

// How much of the print cube reaches the frame: all of it for film emulation, else rising from
// 0 for neutral settings to 1 once |exposure / 3| + |contrast| + |colour density| reaches
// (e - 1) / 500.
float film_print_opacity(const states::Print& print);

// The print stage, baked into a cube whenever the state changes and applied to the frame.
class FilmPrintKernel : public Kernel {
public:
    FilmPrintKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    // Replaces the state and generates the cube at once.
    void update(const State& state);
    using Kernel::process;
    // Generates the cube first when neither an update nor a run has since construction.
    void process() override;
    void setup(CommandEncoder& encoder) override;

    const std::shared_ptr<impl::FilmPrintKernelProfile>& get_generator() const { return generator_; }

private:
    State state_;
    std::shared_ptr<impl::FilmPrintKernelProfile> generator_;
    bool dirty_ = true;
};

} // namespace velgrane
