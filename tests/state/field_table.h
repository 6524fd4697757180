/*
 * Gives the default-value tests one table format for members of unlike types. Both columns are
 * stored as variants, same() decides whether a pair agrees, describe() turns each side into text
 * for the failure message, and expect_rows() ties them together for a whole table. The shorthands
 * at the end build the expected column.
 */
#pragma once

// Rows of (field name, value in the object under test, value the defaults table gives), compared
// kind by kind so that a table of mixed members reads like the table it is checked against.

#include "state/value_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace velgrane::test {

using Field = std::variant<bool, std::int64_t, std::uint64_t, float, std::string,
    states::MappedRange, states::RangeValue, states::Cut>;

struct Row {
    std::string name;
    Field actual;
    Field expected;
};

// Picks the output format from the type held at run time. A mapped range prints as "75 [100, 0] ->
// [0.1, 16]", one without outputs stops after the first bracket, and strings are quoted so that an
// empty one is visible.
inline std::string describe(const Field& field)
{
    std::ostringstream out;
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, states::MappedRange>) {
                out << v.value << " [" << v.min << ", " << v.max << "] -> [" << v.out_min << ", "
                    << v.out_max << "]";
            } else if constexpr (std::is_same_v<T, states::RangeValue> || std::is_same_v<T, states::Cut>) {
                out << v.value << " [" << v.min << ", " << v.max << "]";
            } else if constexpr (std::is_same_v<T, std::string>) {
                out << '"' << v << '"';
            } else {
                out << std::boolalpha << v;
            }
        },
        field);
    return out.str();
}

inline bool same(const Field& a, const Field& b)
{
    // Different kinds are unequal whatever they contain, so a signed 1 does not match an unsigned
    // 1. This check also has to come first because std::get below throws when the other side holds
    // a different type.
    if (a.index() != b.index()) {
        return false;
    }
    return std::visit(
        [&b](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            const T& w = std::get<T>(b);
            if constexpr (std::is_same_v<T, states::MappedRange>) {
                // Floats are compared exactly, bounds included, so an expected value must round to
                // the same float as the default.
                return v.value == w.value && v.min == w.min && v.max == w.max
                    && v.out_min == w.out_min && v.out_max == w.out_max;
            } else if constexpr (std::is_same_v<T, states::RangeValue> || std::is_same_v<T, states::Cut>) {
                return v.value == w.value && v.min == w.min && v.max == w.max;
            } else {
                return v == w;
            }
        },
        a);
}

inline void expect_rows(const std::vector<Row>& rows)
{
    for (const auto& row : rows) {
        // Not fatal, so one run reports all the rows of the table that differ.
        EXPECT_TRUE(same(row.actual, row.expected))
            << row.name << ": " << describe(row.actual) << ", expected " << describe(row.expected);
    }
}

// Shorthands for the expected column.
inline Field range(float value, float min, float max, float out_min, float out_max)
{
    return states::MappedRange{value, min, max, out_min, out_max};
}
inline Field unit(float value, float min, float max) { return states::RangeValue{value, min, max}; }
inline Field cut(float value, float min, float max) { return states::Cut{value, min, max}; }
// Widens to the signed 64-bit alternative, which lets enumerations and smaller integers share one
// kind.
inline Field i(std::int64_t value) { return value; }

} // namespace velgrane::test
