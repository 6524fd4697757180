/*
 * Reads, writes and rates one timing record. Both numbers are converted into locals before either
 * member is assigned, so a failure never leaves a half-updated measurement.
 */
#include "network/records/measurement.h"

#include "network/records/json_numbers.h"

namespace velgrane::benchmark {

Error Measurement::from_json(Measurement& measurement, const nlohmann::json& value)
{
    const Error format_error(604, "Measurement json format error");
    if (!value.is_object() || !value.contains("count") || !value.contains("duration")) {
        return format_error;
    }
    const auto& duration_value = value.at("duration");
    if (duration_value.is_boolean()) {
        json_numbers::raise_type_error(duration_value, "number");
    }
    const auto count = json_numbers::count(value.at("count"));
    const auto duration = json_numbers::unsigned_bits(duration_value);
    if (!count || !duration) {
        return format_error;
    }
    measurement.count = *count;
    measurement.duration = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(*duration));
    return {};
}

nlohmann::json Measurement::to_json(const Measurement& measurement)
{
    // The duration is written as unsigned, the form unsigned_bits reads back: -1 ms goes out as
    // 18446744073709551615 and returns as -1.
    return {
        {"count", measurement.count},
        {"duration", static_cast<std::uint64_t>(measurement.duration.count())},
    };
}

float Measurement::fps(const Measurement& measurement)
{
    const auto frames = static_cast<float>(measurement.count);
    const auto milliseconds = static_cast<float>(measurement.duration.count());
    // The factor turns frames per millisecond into frames per second: 120 frames in 2000 ms give
    // 0.06 x 1000 = 60.
    return frames / milliseconds * 1000.0f;
}

} // namespace velgrane::benchmark
