/*
 * Builds expected patch states and checks actual ones against them. patch_state takes the values
 * in which the tested damage kinds differ and fixes the rest, and expect_patch_state compares two
 * records, handing the six slider ranges to expect_range. The checks are EXPECT and not ASSERT, so
 * one run reports every field that differs.
 */
#pragma once

// Field-by-field comparison of patch states, so that a failure names the field that differs.

#include "state/patch_state.h"

#include <gtest/gtest.h>

namespace velgrane::test {

// The failure text shows the same expressions for every slider, so the field name is added to tell
// them apart.
inline void expect_range(const states::MappedRange& actual, const states::MappedRange& expected, const char* field)
{
    EXPECT_EQ(actual.value, expected.value) << field;
    EXPECT_EQ(actual.min, expected.min) << field;
    EXPECT_EQ(actual.max, expected.max) << field;
    EXPECT_EQ(actual.out_min, expected.out_min) << field;
    EXPECT_EQ(actual.out_max, expected.out_max) << field;
}

inline void expect_patch_state(const states::PatchState& a, const states::PatchState& e)
{
    // Adds the expected id to each failure below, which shows the damage kind when a caller
    // compares several in a loop.
    SCOPED_TRACE(e.id);
    EXPECT_EQ(a.enabled, e.enabled);
    EXPECT_EQ(a.name, e.name);
    EXPECT_EQ(a.id, e.id);
    EXPECT_EQ(a.amount_factor, e.amount_factor);
    EXPECT_EQ(a.reference_size, e.reference_size);
    EXPECT_EQ(a.random_scale_y, e.random_scale_y);
    EXPECT_EQ(a.random_scale_x, e.random_scale_x);
    EXPECT_EQ(a.random_warp, e.random_warp);
    EXPECT_EQ(a.random_rotation, e.random_rotation);
    expect_range(a.amount, e.amount, "amount");
    expect_range(a.negative_balance, e.negative_balance, "negative_balance");
    expect_range(a.size_balance, e.size_balance, "size_balance");
    expect_range(a.opacity, e.opacity, "opacity");
    expect_range(a.scale, e.scale, "scale");
    expect_range(a.chromaticity, e.chromaticity, "chromaticity");
}

// A record with every field given, in the record's field order.
inline states::PatchState patch_state(bool enabled, const char* name, const char* id, bool warp, bool rotation,
                                      states::MappedRange amount, states::MappedRange size_balance,
                                      states::MappedRange scale)
{
    states::PatchState s;
    s.enabled = enabled;
    s.name = name;
    s.id = id;
    // From here on, values that are not parameters are the same for all the tested kinds. A kind
    // that departs from them needs a new parameter.
    s.amount_factor = 1.0f;
    s.reference_size = 3840;
    s.random_scale_y = true;
    s.random_scale_x = true;
    s.random_warp = warp;
    s.random_rotation = rotation;
    s.amount = amount;
    s.negative_balance = {0, 0, 100, 0, 1};
    s.size_balance = size_balance;
    s.opacity = {100, 0, 100, 0, 1};
    s.scale = scale;
    s.chromaticity = {100, 0, 100, 0, 1};
    return s;
}

} // namespace velgrane::test
