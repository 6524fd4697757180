#pragma once

#include "assets/patch_image.h"
#include "framework/shaders/shared/film_damage_params.h"
#include "state/patch_state.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace velgrane {

class TextureHolder;

namespace impl {

// Damage patch images as GPU textures, decoded once per command queue, image and index and
// kept until exit. A texture is only ever handed to the queue it was made on.
class patch_cache {
public:
    // queue, bundle key, index, PNG byte count, width, height
    using Key = std::tuple<const void*, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;

    static std::shared_ptr<patch_cache> make();

    // Empty for a missing image, empty bytes or bytes that do not decode (nothing is kept, so
    // the next request tries again); a texture the device cannot make or fill is a
    // std::runtime_error.
    std::shared_ptr<TextureHolder> get(const void* command_queue,
        const std::shared_ptr<states::PatchImage>& image, std::uint64_t index);
    static Key key(const void* command_queue, const states::PatchImage& image, std::uint64_t index);

    std::size_t size() const;

private:
    mutable std::mutex lock_;
    std::map<Key, std::shared_ptr<TextureHolder>> textures_;
};

// What a frozen damage layer keeps from frame to frame: the image index and the placement
// record of each slot, per damage kind and setting of the scale, size-balance and
// negative-balance sliders (the other sliders keep the remembered choices).
class patch_params_cache {
public:
    // id hash, slot, truncated scale, size balance and negative balance values
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;

    static std::shared_ptr<patch_params_cache> make();

    // The index remembered for the slot: the candidate of the first call.
    std::uint64_t get_index(std::uint64_t candidate, const states::PatchState& state, std::uint64_t slot);
    // The record remembered for the slot: a copy of the record of the first call. The reference
    // stays valid for the life of the cache.
    const patch_params_t& get_params(
        const patch_params_t& params, const states::PatchState& state, std::uint64_t slot);
    static Key key(const states::PatchState& state, std::uint64_t slot);

private:
    std::mutex lock_;
    std::map<Key, patch_params_t> params_;
    std::map<Key, std::uint64_t> indices_;
};

} // namespace impl
} // namespace velgrane
