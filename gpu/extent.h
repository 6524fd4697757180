#pragma once

#include <cstdint>

namespace velgrane {

// Width, height and depth of a piece of GPU work or of an image limit.
struct Extent {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t depth = 0;

    friend bool operator==(const Extent&, const Extent&) = default;
};

} // namespace velgrane
