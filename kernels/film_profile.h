#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// A film or print stock applied through its three exposure LUTs; the two profile kernels share
// it and differ only in the section of the state they read.
// Stub: copies its source into its destination until the effect is built (README, "What it
// does not do").
class FilmBaseProfileKernel : public Kernel {
public:
    FilmBaseProfileKernel(const void* command_queue, const states::FilmProfile& profile_part,
        const StreamSpace& stream_space, int mode, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void update_profile(const states::FilmProfile& profile_part, const StreamSpace& stream_space, int mode);

    using Kernel::process;
    void process() override;

private:
    states::FilmProfile profile_part_;
    StreamSpace stream_space_;
    int mode_ = 0;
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

// Rec.709 gamma to the sRGB curve ahead of the film profile (direction false), or back.
// Stub: copies its source into its destination until the effect is built.
class FilmNormalizeKernel : public Kernel {
public:
    FilmNormalizeKernel(const void* command_queue, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {}, bool direction = false,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    using Kernel::process;
    void process() override;

private:
    bool direction_;
};

} // namespace velgrane
