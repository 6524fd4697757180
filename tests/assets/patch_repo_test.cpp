// The damage kinds, the patch repository and the defaults a state takes from them.

#include "assets/damage_kinds.h"
#include "assets/damage_sets.h"
#include "assets/patch_repo.h"
#include "state/asset_defaults.h"
#include "state/state.h"
#include "tests/assets/patch_state_compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using velgrane::patch_repo;
using velgrane::test::patch_state;

// The keys are written out as literals, so a change to an id or to the hash function fails here
// instead of passing unnoticed on both sides.
constexpr std::uint64_t dust_key = 0x1c997666f511dce5ull;
constexpr std::uint64_t hairs_key = 0x7a9c51692cbc38beull;
constexpr std::uint64_t scratches_key = 0x268f5d18f2b42459ull;

// The three kinds as the damage table gives them.
const std::vector<velgrane::states::PatchState>& expected_kinds()
{
    // Built on the first call and kept, so the returned reference stays valid. After the id come
    // the warp and rotation flags, then amount, size balance and scale. Scratches differs from the
    // other two in all five.
    static const std::vector<velgrane::states::PatchState> kinds{
        patch_state(true, "Dust", "dust", true, true, {4, 0, 128, 0, 128}, {50, 0, 100, 0, 1}, {50, 0, 100, 0, 2}),
        patch_state(true, "Hairs", "hairs", true, true, {4, 0, 128, 0, 128}, {50, 0, 100, 0, 1}, {50, 0, 100, 0, 2}),
        patch_state(true, "Scratches", "scratches", false, false, {2, 0, 128, 0, 128}, {25, 0, 100, 0, 1},
                    {20, 0, 100, 0, 1}),
    };
    return kinds;
}

TEST(DamageKinds, RecordsHoldTheirDefaults)
{
    velgrane::test::expect_patch_state(velgrane::states::DustPatch(), expected_kinds()[0]);
    velgrane::test::expect_patch_state(velgrane::states::HairsPatch(), expected_kinds()[1]);
    velgrane::test::expect_patch_state(velgrane::states::ScratchesPatch(), expected_kinds()[2]);
}

TEST(PatchDefinitions, PairEachKindWithItsImagesInRepositoryOrder)
{
    const auto& definitions = velgrane::patch_definitions();
    // The loop below indexes up to 2, so a wrong count has to stop the test here.
    ASSERT_EQ(definitions.size(), 3u);
    const velgrane::assets::image_set* sets[] = {&velgrane::assets::dust(), &velgrane::assets::hairs(),
                                                 &velgrane::assets::scratches()};
    for (std::size_t i = 0; i < 3; ++i) {
        velgrane::test::expect_patch_state(definitions[i].state, expected_kinds()[i]);
        // Compares addresses: a definition must point at the shared image set itself, not at an
        // equal copy.
        EXPECT_EQ(definitions[i].images, sets[i]);
        EXPECT_EQ(definitions[i].kind, 0);
        EXPECT_EQ(definitions[i].tags, (std::vector<std::int32_t>{0, 1}));
    }
}

TEST(PatchRepo, KeysAreTheHashesOfTheIdsInDefinitionOrder)
{
    const patch_repo& repo = patch_repo::instance();
    EXPECT_EQ(&repo, &patch_repo::instance());
    // An empty tag list means no filter. The order is that of the definitions, which lets the
    // other tests use one index for keys and expected kinds.
    EXPECT_EQ(repo.get_keys({}), (std::vector<std::uint64_t>{dust_key, hairs_key, scratches_key}));
    // A state computes the same key by itself, so a bundle can be looked up from a state.
    EXPECT_EQ(velgrane::states::DustPatch().get_key(), dust_key);
}

TEST(PatchRepo, FindsEveryBundleAndNothingForAnUnknownKey)
{
    const patch_repo& repo = patch_repo::instance();
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint64_t key = repo.get_keys({})[i];
        const auto& bundle = repo.get(key);
        ASSERT_TRUE(bundle);
        velgrane::test::expect_patch_state(bundle->get_state(), expected_kinds()[i]);
        EXPECT_EQ(bundle->get_tags(), (std::vector<std::int32_t>{0, 1}));
        EXPECT_EQ(repo.get(key).get(), bundle.get()) << "a lookup finds the one bundle";
    }
    EXPECT_FALSE(repo.get(0));
    // A key next to a real one must miss as well; the lookup is exact.
    EXPECT_FALSE(repo.get(dust_key + 1));
    // Guards against a lookup that inserts an entry for a key it does not find.
    EXPECT_EQ(repo.get_keys({}).size(), 3u) << "lookups leave the repository as it was";
}

TEST(PatchRepo, TagFilterListsAKeyOncePerRequestedTagItsBundleHolds)
{
    const patch_repo& repo = patch_repo::instance();
    EXPECT_EQ(repo.get_keys({1}), (std::vector<std::uint64_t>{dust_key, hairs_key, scratches_key}));
    // Each bundle holds both tags, so its key appears twice: 3 bundles times 2 tags gives 6. The
    // repeats stand together because the result is ordered by bundle first and by tag second.
    // Callers that need distinct keys must remove the repeats.
    EXPECT_EQ(repo.get_keys({0, 1}),
              (std::vector<std::uint64_t>{dust_key, dust_key, hairs_key, hairs_key, scratches_key, scratches_key}));
    // No bundle holds tag 7, and an unmatched tag gives an empty list, not the unfiltered one.
    EXPECT_TRUE(repo.get_keys({7}).empty());
}

TEST(DefaultState, CarriesTheDamageKindsAndTheDefaultGateFormat)
{
    // Nothing is set here, so whatever the checks find comes from the defaults of State.
    const velgrane::State state{};
    const auto types = state.film_damage.get_damage_types();
    // Stops before the loop would read past the end of a shorter list.
    ASSERT_EQ(types.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        velgrane::test::expect_patch_state(types[i], expected_kinds()[i]);
    EXPECT_EQ(state.overscan.id, "film_gates_academy_super_35mm_137");
    // The id comes from the gate repository, not from the section's own literal.
    EXPECT_EQ(velgrane::states::asset_defaults::gate_format_id(), "film_gates_academy_super_35mm_137");
}

} // namespace
