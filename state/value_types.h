#pragma once

namespace velgrane::states {

// A slider: the value the user sees together with the output range its consumer needs. Nothing
// clamps `value` into [min, max]; consumers extrapolate.
struct MappedRange {
    float value = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    float out_min = 0.0f;
    float out_max = 0.0f;
};

// A parameter with a fixed interpretation and no output range.
struct RangeValue {
    float value = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
};

// A percentage point; kernels read it as value / 100.
struct Cut {
    float value = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
};

} // namespace velgrane::states

namespace velgrane {

// The consumer's value of a slider. Single precision in this order, so that kernels and the
// interface agree bit for bit; min == max is left to yield an infinity or NaN.
inline float map_value(const states::MappedRange& range, bool inverted = false)
{
    const float d = range.out_max - range.out_min;
    const float offset = inverted ? range.max - range.value : range.value - range.min;
    return range.out_min + d * offset / (range.max - range.min);
}

inline float raw_value(const states::MappedRange& range) { return range.value; }

// The normalised position with the lower bound added back; every RangeValue of the state has
// min 0, where this is the plain normalised position. The grain kernels apply it to a slider's
// value, min and max as well.
inline float map_unit(const states::RangeValue& range)
{
    return (range.value - range.min) / (range.max - range.min) + range.min;
}

inline float map_unit(const states::MappedRange& range)
{
    return map_unit(states::RangeValue{range.value, range.min, range.max});
}

} // namespace velgrane
