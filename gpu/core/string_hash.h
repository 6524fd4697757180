#pragma once

#include <cstdint>
#include <string_view>

namespace velgrane::hash {

inline constexpr std::uint64_t fnv1a_offset_basis = 14695981039346656037ull;
inline constexpr std::uint64_t fnv1a_prime = 1099511628211ull;

// 64-bit FNV-1a over the bytes of a string: database hash columns, cache keys and cache file
// names rely on exactly this function.
constexpr std::uint64_t fnv1a(std::string_view text) noexcept
{
    std::uint64_t h = fnv1a_offset_basis;
    for (char c : text) {
        h ^= static_cast<std::uint8_t>(c);
        h *= fnv1a_prime;
    }
    return h;
}

// FNV-1a over the eight bytes of a value, least significant first.
constexpr std::uint64_t fnv1a_u64(std::uint64_t value) noexcept
{
    std::uint64_t h = fnv1a_offset_basis;
    for (int i = 0; i < 8; ++i) {
        h ^= (value >> (8 * i)) & 0xffu;
        h *= fnv1a_prime;
    }
    return h;
}

} // namespace velgrane::hash
