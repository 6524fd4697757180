#pragma once

#include "gpu/core/string_hash.h"
#include "state/stream_space.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velgrane {

// Everything that makes one loaded profile differ from another, compared in full: two requests
// share an entry only when they are equal in every field.
struct ProfileCacheKey {
    const void* command_queue = nullptr;
    std::string path;
    std::string space_id;
    std::int32_t space_type = 0;
    std::int32_t profile_mode = 0;

    bool operator==(const ProfileCacheKey&) const = default;
};

inline ProfileCacheKey profile_cache_key(const void* command_queue, const std::string& path,
                                         const StreamSpace& space, std::int32_t profile_mode)
{
    return {command_queue, path, space.id, static_cast<std::int32_t>(space.type), profile_mode};
}

// Spreads keys over buckets only; equality decides.
struct ProfileCacheKeyHash {
    std::size_t operator()(const ProfileCacheKey& key) const noexcept
    {
        std::uint64_t h = hash::fnv1a(key.path);
        const auto mix = [&h](std::uint64_t value) { h = (h ^ hash::fnv1a_u64(value)) * hash::fnv1a_prime; };
        mix(hash::fnv1a(key.space_id));
        mix(reinterpret_cast<std::uintptr_t>(key.command_queue));
        mix(static_cast<std::uint32_t>(key.space_type));
        mix(static_cast<std::uint32_t>(key.profile_mode));
        return static_cast<std::size_t>(h);
    }
};

} // namespace velgrane
