/*
 * Pins which Overscan members take part in operator== and how closely they must agree. Each table
 * row changes one copy of a common base and states whether the two still compare equal, in both
 * directions. A second loop covers NaN, which must break equality even for an object compared with
 * itself.
 */
#include "state/overscan.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace velgrane {
namespace {

using states::Overscan;

TEST(OverscanEqualityTest, ToleranceAndIgnoredMembers)
{
    struct Case {
        const char* what;
        std::function<void(Overscan&)> change;
        bool equal;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Flags are toggled rather than set, so those rows make a change whatever the default is. The
    // tolerance rows sit on both sides of the limit: 0.500001 is about 1e-6 from 0.5 and passes,
    // 0.50002 is about 2e-5 away and fails. An exposure difference equal to the limit already
    // counts as unequal.
    const Case cases[] = {
        {"unchanged", [](Overscan&) {}, true},
        // Members that take no part.
        {"include", [](Overscan& o) { o.include = !o.include; }, true},
        {"enabled", [](Overscan& o) { o.enabled = !o.enabled; }, true},
        {"range bounds", [](Overscan& o) { o.scale.min = -5; o.lens_zoom.max = 7; }, true},
        {"output ranges", [](Overscan& o) { o.offset_x.out_min = 3; o.gate_defocus.out_max = 9; }, true},
        // Values within 1e-5, strictly.
        {"scale 0.5 vs 0.500001", [](Overscan& o) { o.scale.value = 0.500001f; }, true},
        {"scale 0.5 vs 0.50002", [](Overscan& o) { o.scale.value = 0.50002f; }, false},
        {"lens_zoom", [](Overscan& o) { o.lens_zoom.value += 0.001f; }, false},
        {"offset_x", [](Overscan& o) { o.offset_x.value = 0.0001f; }, false},
        {"offset_y", [](Overscan& o) { o.offset_y.value = -0.0001f; }, false},
        {"gate_defocus", [](Overscan& o) { o.gate_defocus.value = 0.0001f; }, false},
        {"offset_y within", [](Overscan& o) { o.offset_y.value = 0.000005f; }, true},
        // Exposure within 0.001, strictly.
        {"exposure 0 vs 0.0005", [](Overscan& o) { o.exposure = 0.0005f; }, true},
        {"exposure 0 vs 0.001", [](Overscan& o) { o.exposure = 0.001f; }, false},
        // Exact members.
        {"id", [](Overscan& o) { o.id += "x"; }, false},
        {"gate_shape_id", [](Overscan& o) { o.gate_shape_id = "film_gate_neat_Sharp"; }, false},
        {"static_gate", [](Overscan& o) { o.static_gate = !o.static_gate; }, false},
        {"perforation_mode", [](Overscan& o) { o.perforation_mode = 1; }, false},
        {"film_orientation", [](Overscan& o) { o.film_orientation = 1; }, false},
        {"flip", [](Overscan& o) { o.flip = !o.flip; }, false},
    };
    for (const auto& c : cases) {
        Overscan base;
        // Set before the copy, so both sides start at 0.5 and only the row's change can separate
        // them.
        base.scale.value = 0.5f;
        Overscan other(base);
        c.change(other);
        EXPECT_EQ(base == other, c.equal) << c.what;
        // Catches a comparison that depends on which side holds the change.
        EXPECT_EQ(other == base, c.equal) << c.what << " (reversed)";
    }

    // A NaN makes a section unequal even to its own copy.
    for (const auto& poison : std::initializer_list<std::function<void(Overscan&)>>{
             [nan](Overscan& o) { o.scale.value = nan; },
             [nan](Overscan& o) { o.exposure = nan; },
         }) {
        Overscan o;
        poison(o);
        const Overscan copy(o);
        EXPECT_FALSE(o == copy);
        // A shortcut that returned true for equal addresses would fail here; a NaN difference is
        // never below a tolerance.
        EXPECT_FALSE(o == o);
    }
}

} // namespace
} // namespace velgrane
