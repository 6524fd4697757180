#pragma once

// One damage type's patches: the choice of its patch textures and their launch in batches of up
// to six patches a pass.

#include "assets/patch_bundle.h"
#include "gpu/kernel.h"
#include "state/patch_state.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace velgrane {

class MemoryHolder;
class TextureHolder;

struct PatchKernelOptions {
    bool amount_jitter = false;
    bool freeze = false;
    // Keeps the patches out of the perforation holes; a 1 x 1 texture (or none) masks nothing.
    std::shared_ptr<TextureHolder> damage_mask;
};

namespace impl {

// What a PatchKernel shares with its batches.
struct PatchKernelImpl {
    states::PatchState state;
    std::shared_ptr<PatchBundle> bundle;
    PatchKernelOptions options;
    std::vector<std::shared_ptr<TextureHolder>> patches;
    // The records of this run's patches; the launches read them.
    std::vector<std::shared_ptr<MemoryHolder>> params;
    std::shared_ptr<TextureHolder> empty_patch;
    // Negative patches still to hand out.
    std::int32_t remaining = 0;

    // The patch count the sliders ask for, before any jitter.
    std::uint64_t patch_count() const;
};

// One group of a bundle's images of equal pixel count.
struct PatchGroup {
    std::uint64_t size = 0;
    std::uint64_t count = 0;
};

// Chooses patches for a list that already holds `held` of the n wanted: for each group in
// ascending size, a number weighted by the size balance, each an index drawn from the engine
// (the remembered one per slot when frozen). take(group, index) appends the patch and returns
// false when it has none for the pair, which leaves the slot to the next choice.
void select_patches(const std::vector<PatchGroup>& groups, const states::PatchState& state,
    std::uint64_t n, std::uint64_t held, bool jitter, bool freeze, std::mt19937_64& engine,
    const std::function<bool(const PatchGroup& group, std::uint64_t index)>& take);

// One launch drawing N = 1..6 patches from slot `offset` on. Making it tops up the shared patch
// list; its setup draws and uploads the records.
class PatchNxKernel : public Kernel {
public:
    PatchNxKernel(const void* command_queue, std::string kernel_name, std::uint64_t offset,
        std::uint64_t n, std::shared_ptr<PatchKernelImpl> shared, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, bool wait_until_completed, std::string library_path);

    void setup(CommandEncoder& encoder) override;

    std::uint64_t get_offset() const { return offset_; }
    std::uint64_t get_batch_size() const { return n_; }

    // Called with every batch when it has been made (tests observe the batching with it); an
    // empty function removes the observer.
    using CreationObserver = std::function<void(const PatchNxKernel&)>;
    static void set_creation_observer(CreationObserver observer);

private:
    void top_up();

    std::shared_ptr<PatchKernelImpl> shared_;
    std::uint64_t offset_;
    std::uint64_t n_;
};

} // namespace impl

// The patches of one damage type over the frame, in batches of six and one of the rest.
class PatchKernel : public PassKernel {
public:
    PatchKernel(const void* command_queue, const states::PatchState& state,
        std::shared_ptr<PatchBundle> bundle, PatchKernelOptions options,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    using PassKernel::process;
    void process() override;

    // The device buffers of the records the last run uploaded, one per patch in slot order.
    const std::vector<std::shared_ptr<MemoryHolder>>& get_params() const;
    // The patch textures chosen; slot s drew the one at s modulo their count.
    const std::vector<std::shared_ptr<TextureHolder>>& get_patches() const;

private:
    std::shared_ptr<impl::PatchKernelImpl> impl_;
};

} // namespace velgrane
