#pragma once

#include "gpu/core/error.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>

namespace velgrane::benchmark {

// The timing of one resolution: frames timed and their total time.
struct Measurement {
    std::int32_t count = 0;
    std::chrono::milliseconds duration{0};

    // 604 "Measurement json format error" for a missing member or a fraction outside the
    // member's range; the measurement is then unchanged.
    static Error from_json(Measurement& measurement, const nlohmann::json& value);
    static nlohmann::json to_json(const Measurement& measurement);

    // count / duration x 1000 in single precision; a zero duration gives an infinite (or, with no
    // frames, not-a-number) rate.
    static float fps(const Measurement& measurement);

    friend bool operator==(const Measurement&, const Measurement&) = default;
};

} // namespace velgrane::benchmark
