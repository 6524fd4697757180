/*
 * Checks that copying film damage, overscan and whole-state objects carries their values over and
 * leaves each copy independent of its source. Small builders fill objects with chosen values, a
 * helper compares two film damage objects field by field, and the tests copy, assign, self-assign
 * or change them. Where independence is tested, the copy is taken first and the source changed
 * afterwards, so the order of those steps carries the test.
 */
#include "state/state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velgrane {
namespace {

using states::FilmDamage;
using states::Overscan;
using states::PatchState;

// Derives the name from the id, so patch("dust", 3) is named "dust layer", which later tests
// compare against. Only amount.value is replaced; the bounds of the amount and the members not
// assigned here keep their defaults.
PatchState patch(const std::string& id, float amount)
{
    PatchState p;
    p.enabled = true;
    p.id = id;
    p.name = id + " layer";
    p.amount.value = amount;
    p.amount_factor = 0.5f;
    p.reference_size = 1920;
    p.random_warp = false;
    return p;
}

std::vector<std::string> ids(const std::vector<PatchState>& list)
{
    std::vector<std::string> out;
    for (const auto& p : list) {
        out.push_back(p.id);
    }
    return out;
}

// The scalar members get values that differ from a new object's, so a copy that skipped one shows
// up as a mismatch: period is 7 here, while the default is 1.
FilmDamage damage_with(std::vector<PatchState> list)
{
    FilmDamage d;
    d.enabled = true;
    d.period = 7;
    d.length = 33;
    d.period_jitter = false;
    d.amount_jitter = false;
    d.freeze = true;
    d.opacity.value = 12;
    d.chromaticity.value = 34;
    d.total_amount.value = -20;
    d.include = false;
    d.damage_types = std::move(list);
    return d;
}

void expect_same_damage(const FilmDamage& a, const FilmDamage& b)
{
    EXPECT_EQ(a.include, b.include);
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.period, b.period);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.period_jitter, b.period_jitter);
    EXPECT_EQ(a.amount_jitter, b.amount_jitter);
    EXPECT_EQ(a.freeze, b.freeze);
    EXPECT_EQ(a.opacity.value, b.opacity.value);
    EXPECT_EQ(a.chromaticity.value, b.chromaticity.value);
    EXPECT_EQ(a.total_amount.value, b.total_amount.value);
    // Fatal on a mismatch, because the loop below indexes both lists by the size of the first and
    // would read past the end of a shorter second one. It returns from this helper only; the
    // calling test goes on.
    ASSERT_EQ(ids(a.damage_types), ids(b.damage_types));
    for (std::size_t k = 0; k < a.damage_types.size(); ++k) {
        const auto& p = a.damage_types[k];
        const auto& q = b.damage_types[k];
        EXPECT_EQ(p.name, q.name);
        EXPECT_EQ(p.amount.value, q.amount.value);
        EXPECT_EQ(p.amount_factor, q.amount_factor);
        EXPECT_EQ(p.reference_size, q.reference_size);
        EXPECT_EQ(p.random_warp, q.random_warp);
    }
}

TEST(FilmDamageCopyTest, CopyAndAssignmentTakeEveryFieldAndTheWholeList)
{
    const FilmDamage source = damage_with({patch("dust", 3), patch("hairs", 9)});
    {
        SCOPED_TRACE("copy construction");
        const FilmDamage copy(source);
        expect_same_damage(copy, source);
    }
    {
        SCOPED_TRACE("assignment over a longer list");
        // The target starts with three entries and the source has two, so the assignment must drop
        // the third as well as overwrite the others.
        FilmDamage target = damage_with({patch("a", 1), patch("b", 1), patch("c", 1)});
        target = source;
        expect_same_damage(target, source);
    }
}

TEST(FilmDamageCopyTest, CopyOfAnEmptyListStaysEmpty)
{
    FilmDamage source;
    // A new object already lists the damage kinds of the asset defaults, so the list is emptied by
    // hand. A copy that filled it again from the defaults would fail here.
    source.damage_types.clear();
    const FilmDamage copy(source);
    EXPECT_TRUE(copy.damage_types.empty());
}

TEST(FilmDamageCopyTest, SelfAssignmentKeepsTheList)
{
    FilmDamage d = damage_with({patch("dust", 3), patch("hairs", 9)});
    // The snapshot has to be taken before the self-assignment; comparing d with itself afterwards
    // would pass even if its list had been lost.
    const FilmDamage before(d);
    const FilmDamage& alias = d;
    d = alias;
    expect_same_damage(d, before);
}

TEST(FilmDamageCopyTest, GetterReturnsAnIndependentCopy)
{
    FilmDamage d = damage_with({patch("dust", 3)});
    auto list = d.get_damage_types();
    // Changes an existing entry and also grows the list, so both sharing of elements and sharing
    // of the container would be noticed in the list fetched earlier.
    d.damage_types[0].name = "changed";
    d.damage_types.push_back(patch("late", 1));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "dust layer");
}

TEST(OverscanCopyTest, CopyAssignmentAndSelfAssignmentTakeEveryField)
{
    Overscan source;
    source.include = false;
    source.enabled = true;
    source.id = "film_gates_super_8mm_133";
    source.gate_shape_id = "film_gate_neat_rounded";
    source.scale = {10, 0, 100, 1, 2};
    source.gate_defocus.value = 20;
    source.lens_zoom.value = 30;
    source.offset_x.value = -40;
    source.offset_y.value = 50;
    source.exposure = 0.75f;
    source.static_gate = false;
    source.perforation_mode = 2;
    source.film_orientation = 1;
    source.flip = true;

    const auto expect_same = [&source](const Overscan& o) {
        EXPECT_EQ(o.include, source.include);
        EXPECT_EQ(o.enabled, source.enabled);
        EXPECT_EQ(o.id, source.id);
        EXPECT_EQ(o.gate_shape_id, source.gate_shape_id);
        EXPECT_EQ(o.scale.value, source.scale.value);
        EXPECT_EQ(o.gate_defocus.value, source.gate_defocus.value);
        EXPECT_EQ(o.lens_zoom.value, source.lens_zoom.value);
        EXPECT_EQ(o.offset_x.value, source.offset_x.value);
        EXPECT_EQ(o.offset_y.value, source.offset_y.value);
        EXPECT_EQ(o.exposure, source.exposure);
        EXPECT_EQ(o.static_gate, source.static_gate);
        EXPECT_EQ(o.perforation_mode, source.perforation_mode);
        EXPECT_EQ(o.film_orientation, source.film_orientation);
        EXPECT_EQ(o.flip, source.flip);
    };
    const Overscan copy(source);
    expect_same(copy);
    Overscan assigned;
    assigned = source;
    expect_same(assigned);
    const Overscan& alias = source;
    source = alias;
    // The copy made before the self-assignment serves as the witness: the lambda reads source by
    // reference, so this compares its present values with the earlier ones.
    expect_same(copy);
    EXPECT_TRUE(copy == source);
}

// Copies share nothing: changing every kind of member of the source afterwards leaves both
// a copy-constructed and an assigned state unchanged.
TEST(StateCopyTest, CopiesAreDeep)
{
    State source;
    source.film_damage.damage_types = {patch("dust", 3)};
    source.input.space.id = "space-a";
    source.film.profile.local_path = "/LUTs/film/a.cube";

    const State copied(source);
    State assigned;
    assigned = source;

    source.enabled = false;
    source.input.space.id = "space-b";
    source.input.default_space.name = "changed";
    source.film.profile.local_path = "/LUTs/film/b.cube";
    source.film_damage.damage_types[0].name = "changed";
    source.film_damage.damage_types.push_back(patch("hairs", 1));
    source.overscan.id = "changed";
    source.grain_options.amount.value = 99;
    source.vignette_options.position.coord.x = 0.25f;
    source.output.clipping_colors.levels.y = 0.5f;

    // The cast gives both pointers the type const State*, since the element type of a braced list
    // cannot be deduced from a mix of const and non-const pointers.
    for (const State* s : {&copied, static_cast<const State*>(&assigned)}) {
        EXPECT_TRUE(s->enabled);
        EXPECT_EQ(s->input.space.id, "space-a");
        EXPECT_EQ(s->input.default_space.name, "Rec.709");
        EXPECT_EQ(s->film.profile.local_path, "/LUTs/film/a.cube");
        ASSERT_EQ(s->film_damage.damage_types.size(), 1u);
        EXPECT_EQ(s->film_damage.damage_types[0].name, "dust layer");
        // Only inequality is checked, because the default gate id depends on what the asset
        // defaults supply.
        EXPECT_NE(s->overscan.id, "changed");
        EXPECT_EQ(s->grain_options.amount.value, 20.0f);
        EXPECT_EQ(s->vignette_options.position.coord.x.get(), 0.0f);
        EXPECT_EQ(s->output.clipping_colors.levels.y.get(), 250.0f / 255.0f);
    }
}

TEST(StateCopyTest, SelfAssignmentKeepsEverySection)
{
    State s;
    s.film_damage.damage_types = {patch("dust", 3), patch("hairs", 9)};
    s.overscan.id = "gate";
    s.film.profile.id = "film-a";
    const State& alias = s;
    s = alias;
    EXPECT_EQ(ids(s.film_damage.damage_types), (std::vector<std::string>{"dust", "hairs"}));
    EXPECT_EQ(s.overscan.id, "gate");
    EXPECT_EQ(s.film.profile.id, "film-a");
}

} // namespace
} // namespace velgrane
