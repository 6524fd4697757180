/*
 * Turns damage patch images into float GPU textures on demand, and remembers the first image index
 * and placement record offered for each slot. Each make() hands out one shared instance, so all
 * its callers see the same maps, which grow and drop nothing. A texture request looks up under the
 * lock, decodes and uploads without it, then locks again to store; the parameter lookups find or
 * insert under a single lock.
 */
#include "assets/patch_cache.h"

#include "gpu/texture_holder.h"
#include "gpu/texture_input.h"

#include <stdexcept>
#include <vector>

namespace velgrane::impl {

namespace {

// Slider values enter the key truncated towards zero, as whole slider steps.
std::uint64_t slider_step(float value)
{
    // The test also sends negative values and NaN to 0, as converting -1 or less to unsigned is
    // undefined. 2.0 and 2.9 both give 2 and so share a key.
    return value > 0.0f ? static_cast<std::uint64_t>(value) : 0;
}

} // namespace

std::shared_ptr<patch_cache> patch_cache::make()
{
    static const std::shared_ptr<patch_cache> cache = std::make_shared<patch_cache>();
    return cache;
}

patch_cache::Key patch_cache::key(
    const void* command_queue, const states::PatchImage& image, std::uint64_t index)
{
    return {command_queue, image.bundle_key, index, image.bytes.size(), image.width, image.height};
}

std::size_t patch_cache::size() const
{
    std::lock_guard guard(lock_);
    return textures_.size();
}

std::shared_ptr<TextureHolder> patch_cache::get(const void* command_queue,
    const std::shared_ptr<states::PatchImage>& image, std::uint64_t index)
{
    if (!image || image->bytes.empty()) {
        return {};
    }
    const Key k = key(command_queue, *image, index);
    {
        // The inner scope frees the lock before the slow decode, so requests for other textures
        // need not wait for it.
        std::lock_guard guard(lock_);
        if (const auto found = textures_.find(k); found != textures_.end()) {
            return found->second;
        }
    }
    // Decoded and uploaded unlocked. Bytes that do not decode drop the patch; a texture the
    // device cannot make is a GPU failure and reaches the frame.
    std::vector<std::uint8_t> pixels;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t channels = 0;
    if (velgrane::TextureInput::decode_image(image->bytes, TextureDesc::rgba32float, pixels, width, height, channels)) {
        return {};
    }
    velgrane::TextureInput input(command_queue, TextureDesc::rgba32float);
    if (const Error error = input.load_from_data(reinterpret_cast<const float*>(pixels.data()), width, height)) {
        throw std::runtime_error(error.message());
    }
    std::lock_guard guard(lock_);
    // Threads that miss the same key together each decode; the later store replaces the earlier
    // texture, which lives on with its holders.
    auto& stored = textures_[k];
    stored = input.get_texture();
    return stored;
}

std::shared_ptr<patch_params_cache> patch_params_cache::make()
{
    static const std::shared_ptr<patch_params_cache> cache = std::make_shared<patch_params_cache>();
    return cache;
}

patch_params_cache::Key patch_params_cache::key(const states::PatchState& state, std::uint64_t slot)
{
    return {state.get_key(), slot, slider_step(state.scale.value), slider_step(state.size_balance.value),
        slider_step(state.negative_balance.value)};
}

std::uint64_t patch_params_cache::get_index(
    std::uint64_t candidate, const states::PatchState& state, std::uint64_t slot)
{
    std::lock_guard guard(lock_);
    // An existing entry is left alone: candidate 7, then 12 under the same key, gives 7 both
    // times.
    return indices_.try_emplace(key(state, slot), candidate).first->second;
}

const patch_params_t& patch_params_cache::get_params(
    const patch_params_t& params, const states::PatchState& state, std::uint64_t slot)
{
    std::lock_guard guard(lock_);
    // Map insertions do not move other entries and records are not changed once stored, so the
    // reference can be read after the lock is released.
    return params_.try_emplace(key(state, slot), params).first->second;
}

} // namespace velgrane::impl
