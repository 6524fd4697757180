/*
 * Turns JSON numbers into fixed-width integers for the record readers. Each reader tests the
 * unsigned kind before the general integer kind, because the library reports unsigned values as
 * integers too. Fractions are truncated and range-checked before the cast, and a value that
 * matches no branch ends in raise_type_error, which does not return.
 */
#include "network/records/json_numbers.h"

#include <cmath>
#include <limits>

namespace velgrane::benchmark::json_numbers {
namespace {

// Exact as a double, whereas the largest 64-bit integer would round up to it; hence the strict
// comparisons below.
constexpr double two_to_64 = 18446744073709551616.0;

} // namespace

void raise_type_error(const nlohmann::json& value, const char* expected)
{
    // 302 is the id the library itself uses for a type mismatch, so a handler sees the same kind
    // of exception as from a failed get.
    throw nlohmann::json::type_error::create(
        302, std::string("type must be ") + expected + ", but is " + value.type_name(), &value);
}

std::optional<std::uint64_t> positive_size(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return n >= 1 ? std::optional(n) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return n >= 1 ? std::optional(static_cast<std::uint64_t>(n)) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // The test must precede the cast, since converting an out-of-range double is undefined.
        // NaN fails the comparison and gives no value; 0.9 has become 0 and is refused, 1.9 gives
        // 1.
        return d >= 1.0 && d < two_to_64 ? std::optional(static_cast<std::uint64_t>(d)) : std::nullopt;
    }
    raise_type_error(value, "number");
}

std::optional<std::int32_t> count(const nlohmann::json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_unsigned()) {
        return static_cast<std::int32_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return static_cast<std::int32_t>(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // Both 32-bit limits are exact in a double, so inclusive bounds work: 2147483647.9
        // truncates to the maximum and passes, 2147483648.0 gives no value.
        constexpr double low = std::numeric_limits<std::int32_t>::min();
        constexpr double high = std::numeric_limits<std::int32_t>::max();
        return d >= low && d <= high ? std::optional(static_cast<std::int32_t>(d)) : std::nullopt;
    }
    raise_type_error(value, "number");
}

std::optional<std::uint64_t> unsigned_bits(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer()) {
        // Wraps modulo 2^64: -1 becomes 18446744073709551615, and a cast back to a signed 64-bit
        // type restores -1.
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        return d >= 0.0 && d < two_to_64 ? std::optional(static_cast<std::uint64_t>(d)) : std::nullopt;
    }
    raise_type_error(value, "number");
}

} // namespace velgrane::benchmark::json_numbers
