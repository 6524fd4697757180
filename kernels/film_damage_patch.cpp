/*
 * Chooses the patch textures for one damage type and draws them over the frame in passes of up to
 * six. PatchKernel::process() fixes how many slots to draw and makes one PatchNxKernel per batch;
 * making a batch fills the shared texture list, and its setup binds a texture and a record for
 * each slot. The PatchKernelImpl they share by pointer carries the textures, the records and the
 * countdown of negative patches from batch to batch. Batches have to run in slot order, since each
 * reads the frame the one before it wrote.
 */
#include "kernels/film_damage_patch.h"

#include "assets/patch_cache.h"
#include "gpu/backend.h"
#include "gpu/command_encoder.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "kernels/film_damage.h"
#include "kernels/film_damage_record.h"
#include "kernels/film_kernel.h"
#include "state/value_types.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velgrane {

namespace impl {

namespace {

PatchNxKernel::CreationObserver& creation_observer()
{
    static PatchNxKernel::CreationObserver observer;
    return observer;
}

std::shared_ptr<TextureHolder> one_texel(const void* command_queue, TextureDesc desc, const void* pixels)
{
    desc.width = 1;
    desc.height = 1;
    desc.depth = 1;
    return TextureHolder::Make(command_queue, desc, pixels);
}

} // namespace

std::uint64_t PatchKernelImpl::patch_count() const
{
    const float f = options.freeze ? 1.0f : state.amount_factor;
    // Rounds down, so an amount of 25 with a factor of 0.5 gives 12, but 25 when frozen. Anything
    // under 1, negative or NaN fails the comparison below and gives 0, which also keeps the cast
    // to unsigned defined.
    const float count = std::floor(state.amount.value * f);
    return count >= 1.0f ? static_cast<std::uint64_t>(count) : 0;
}

void select_patches(const std::vector<PatchGroup>& groups, const states::PatchState& state,
    std::uint64_t n, std::uint64_t held, bool jitter, bool freeze, std::mt19937_64& engine,
    const std::function<bool(const PatchGroup& group, std::uint64_t index)>& take)
{
    const float balance = map_value(state.size_balance);
    std::vector<float> weights;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // The weight falls linearly with the group's position and stops at 0. A balance of 0.5
        // over three groups gives 1, 0.5 and 0; with n = 10 the sum is 10 + 5 + 0 = 15.
        weights.push_back(std::max(0.0f, 1.0f - (1.0f - balance) * static_cast<float>(i)));
        sum += static_cast<std::uint64_t>(std::floor(weights.back() * static_cast<float>(n)));
    }
    if (sum == 0) {
        return;
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const PatchGroup& group = groups[i];
        std::uint64_t h = n;
        if (jitter && !freeze) {
            h = std::uniform_int_distribution<std::uint64_t>(n / 2, n)(engine);
        }
        // Continuing that example without jitter, the shares are floor(100 / 15) = 6, floor(50 /
        // 15) = 3 and 0, so one call can fill fewer than n slots. The cap at group.count gives an
        // empty group no tries, so count - 1 below cannot wrap.
        const double share = std::floor(double(weights[i]) * double(h) * double(n) / double(sum));
        const std::uint64_t m = std::min(static_cast<std::uint64_t>(share), group.count);
        for (std::uint64_t r = 0; r < m && held < n; ++r) {
            std::uint64_t index = std::uniform_int_distribution<std::uint64_t>(0, group.count - 1)(engine);
            if (freeze) {
                index = patch_params_cache::make()->get_index(index, state, held);
            }
            if (take(group, index)) {
                ++held;
            }
        }
    }
}

PatchNxKernel::PatchNxKernel(const void* command_queue, std::string kernel_name, std::uint64_t offset,
    std::uint64_t n, std::shared_ptr<PatchKernelImpl> shared, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, std::move(kernel_name), std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      shared_(std::move(shared)),
      offset_(offset),
      n_(n)
{
    top_up();
    if (const auto& observer = creation_observer()) {
        observer(*this);
    }
}

void PatchNxKernel::set_creation_observer(CreationObserver observer)
{
    creation_observer() = std::move(observer);
}

void PatchNxKernel::top_up()
{
    PatchKernelImpl& s = *shared_;
    const std::uint64_t n = s.patch_count();
    // The list outlives a batch and a run: a full one is kept as it is, and one left short gets
    // another try with the next batch. Its target is the count before jitter, so jitter changes
    // how many slots are drawn, not how many textures are wanted.
    if (!s.bundle || s.patches.size() >= n) {
        return;
    }
    std::vector<PatchGroup> groups;
    for (const std::uint64_t size : s.bundle->get_sizes()) {
        groups.push_back({size, s.bundle->get_count(size)});
    }
    const auto cache = patch_cache::make();
    const void* queue = get_command_queue();
    select_patches(groups, s.state, n, s.patches.size(), s.options.amount_jitter, s.options.freeze,
        film_damage_random().selection, [&](const PatchGroup& group, std::uint64_t index) {
            auto texture = cache->get(queue, s.bundle->get_image(group.size, index), index);
            if (!texture) {
                return false;
            }
            s.patches.push_back(std::move(texture));
            return true;
        });
}

void PatchNxKernel::setup(CommandEncoder& encoder)
{
    PatchKernelImpl& s = *shared_;
    const void* queue = get_command_queue();
    const CommandEncoder::Size frame = size_of(get_source());
    const std::uint64_t reference = reference_width(s.state);
    FilmDamageRandom& random = film_damage_random();
    const std::size_t flag_size = backend::record_flag_size();
    if (s.patches.empty() && !s.empty_patch) {
        TextureDesc desc;
        desc.pixel_format = TextureDesc::rgba32float;
        const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        s.empty_patch = one_texel(queue, desc, transparent);
    }
    if (!s.options.damage_mask) {
        s.options.damage_mask = one_texel(queue, get_source()->get_desc(), nullptr);
    }
    int index = film_kernel_first_argument;
    for (std::uint64_t k = 0; k < n_; ++k) {
        const std::uint64_t slot = offset_ + k;
        // Slots past the end of the list reuse its textures: with 9 of them, slot 10 takes number
        // 1.
        const std::uint64_t j = s.patches.empty() ? 0 : slot % s.patches.size();
        encoder.set(s.patches.empty() ? s.empty_patch : s.patches[j], index++);

        patch_params_t record = random_patch_params(s.state, s.remaining, random.selection, random.distributions);
        // Opacity and chromaticity are set again from the current state, so a frozen record still
        // follows those sliders. Frame scaling comes after the cache, which is therefore handed a
        // record not yet tied to a frame size.
        if (s.options.freeze) {
            record = patch_params_cache::make()->get_params(record, s.state, j);
            record.opacity = map_value(s.state.opacity);
            record.chromaticity = map_value(s.state.chromaticity);
        }
        apply_frame_scale(record, frame.width, frame.height, reference);
        const std::vector<std::uint8_t> bytes = device_record(record, flag_size);
        s.params.push_back(MemoryHolder::Make(queue, bytes.data(), bytes.size(), 1));
        encoder.set(s.params.back(), index++);
    }
    // Each slot took two arguments, so the mask lands 2 * n_ after the first one, 12 further on
    // for a full batch.
    encoder.set(s.options.damage_mask, index);
}

} // namespace impl

PatchKernel::PatchKernel(const void* command_queue, const states::PatchState& state,
    std::shared_ptr<PatchBundle> bundle, PatchKernelOptions options, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, bool wait_until_completed, std::string library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed,
        std::move(library_path)),
      impl_(std::make_shared<impl::PatchKernelImpl>())
{
    impl_->state = state;
    impl_->bundle = std::move(bundle);
    impl_->options = std::move(options);
    // patch_count() reads the state and the options, so both must be stored before this. The
    // countdown is set once here and runs on through all batches.
    impl_->remaining = static_cast<std::int32_t>(
        map_value(state.negative_balance) * static_cast<float>(impl_->patch_count()));
}

const std::vector<std::shared_ptr<MemoryHolder>>& PatchKernel::get_params() const { return impl_->params; }

const std::vector<std::shared_ptr<TextureHolder>>& PatchKernel::get_patches() const { return impl_->patches; }

void PatchKernel::process()
{
    impl::PatchKernelImpl& s = *impl_;
    const std::uint64_t n = s.patch_count();
    std::uint64_t c = n;
    if (s.options.amount_jitter && !s.options.freeze) {
        // Up to ten patches drop out: 25 gives 15 to 25, while 8 gives 0 to 8. A draw of 0 leads
        // to the plain copy below.
        c = std::uniform_int_distribution<std::uint64_t>(n > 10 ? n - 10 : 0, n)(impl::film_damage_random().count);
    }
    if (c == 0 || n == 0 || !s.bundle || s.bundle->get_sizes().empty()) {
        copy_frame(get_command_queue(), get_source(), get_destination(), default_wait_until_completed);
        return;
    }
    s.params.clear();
    std::shared_ptr<TextureHolder> source = get_source();
    const auto launch = [&](std::uint64_t offset, std::uint64_t size) {
        impl::PatchNxKernel batch(get_command_queue(), patch_batch_kernel_name(size), offset, size, impl_,
            source, get_destination(), get_wait_completed(), get_library_path());
        batch.set_mask(get_mask());
        batch.process();
        source = get_destination();
    };
    std::uint64_t offset = 0;
    // 14 patches become batches of 6, 6 and 2 at offsets 0, 6 and 12.
    for (std::uint64_t b = 0; b < c / 6; ++b, offset += 6) {
        launch(offset, 6);
    }
    if (c % 6 > 0) {
        launch(offset, c % 6);
    }
}

} // namespace velgrane
