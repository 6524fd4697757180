#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "kernels/texel_lanes.h"
#include "state/state.h"

#include <array>
#include <memory>
#include <string>

namespace velgrane {

class FilmProfile;

namespace test {
struct ProfileKernelSeam;
}

// A film or print stock applied through its under-, normal- and over-exposure cubes, taken
// from the process-wide film profile cache; the two profile kernels share it and differ only
// in the section of the state they read. Without a profile of three cubes the frame passes
// through.
class FilmBaseProfileKernel : public Kernel {
public:
    FilmBaseProfileKernel(const void* command_queue, const states::FilmProfile& profile_part,
        const StreamSpace& stream_space, int mode, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    // Replaces the section, the stream space and the mode and asks the cache for the profile.
    void update_profile(const states::FilmProfile& profile_part, const StreamSpace& stream_space, int mode);

    using Kernel::process;
    void process() override;
    void setup(CommandEncoder& encoder) override;

private:
    friend struct test::ProfileKernelSeam;

    states::FilmProfile profile_part_;
    StreamSpace stream_space_;
    int mode_ = 0;
    std::shared_ptr<FilmProfile> profile_;
    // Under, normal and over: the textures of the profile's first three cubes, each empty when
    // its cube is missing.
    std::array<std::shared_ptr<TextureHolder>, 3> luts_;
};

// The negative stock: the `film` section.
class FilmProfileKernel : public FilmBaseProfileKernel {
public:
    FilmProfileKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void update(const State& state);
};

// The print stock: `print_options.print_media`, never compressed.
class FilmPrintProfileKernel : public FilmBaseProfileKernel {
public:
    FilmPrintProfileKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void update(const State& state);
};

// Rec.709-encoded to sRGB-encoded ahead of the film profile (direction false), or back.
class FilmNormalizeKernel : public TexelLanesKernel {
public:
    FilmNormalizeKernel(const void* command_queue, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {}, bool direction = false,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void setup(CommandEncoder& encoder) override;

private:
    bool direction_;
};

} // namespace velgrane
