#pragma once

#include <cstdint>

namespace velgrane::images {

// Random draws of the image generators. They come from our own integer arithmetic, not from the
// standard library's distributions, whose results differ between library versions: a given
// seed must give the same images on every machine.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : state_(seed) {}

    // SplitMix64 step.
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // Uniform integer in [lo, hi], by rejection so that no value is favoured.
    std::int64_t between(std::int64_t lo, std::int64_t hi)
    {
        const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1u;
        if (span == 0)
            return static_cast<std::int64_t>(next());
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
        std::uint64_t value;
        do {
            value = next();
        } while (value >= limit);
        return lo + static_cast<std::int64_t>(value % span);
    }

    // Uniform in [0, 1) with 24 bits: exact in float and in double.
    double unit() { return static_cast<double>(next() >> 40) * (1.0 / 16777216.0); }

    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }

    // True with the given probability.
    bool chance(double probability) { return unit() < probability; }

private:
    std::uint64_t state_;
};

// A seed of its own for every image, so that images do not depend on the order in which they
// are made and a set can be cut into parallel jobs.
inline std::uint64_t image_seed(std::uint64_t family, std::uint64_t index)
{
    Draws mix(family * 0x100000001b3ull + index);
    return mix.next();
}

} // namespace velgrane::images
