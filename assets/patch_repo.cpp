/*
 * Builds one bundle for each damage definition and looks bundles up by state key or by tag. The
 * constructor walks the definitions once and fills a key list and a map side by side; the lookups
 * then only read them, so they take no lock.
 */
#include "assets/patch_repo.h"

#include "assets/damage_kinds.h"
#include "assets/damage_sets.h"

#include <algorithm>

namespace velgrane {

const std::vector<PatchBundleDefinition>& patch_definitions()
{
    static const std::vector<PatchBundleDefinition> definitions{
        {states::DustPatch(), &assets::dust(), 0, {0, 1}},
        {states::HairsPatch(), &assets::hairs(), 0, {0, 1}},
        {states::ScratchesPatch(), &assets::scratches(), 0, {0, 1}},
    };
    return definitions;
}

patch_repo& patch_repo::instance()
{
    static patch_repo repo;
    return repo;
}

patch_repo::patch_repo() : impl_(std::make_shared<impl::patch_repo_impl>())
{
    for (const PatchBundleDefinition& definition : patch_definitions()) {
        const std::uint64_t key = definition.state.get_key();
        impl_->bundles[key] =
            std::make_shared<PatchBundle>(definition.state, *definition.images, definition.kind, definition.tags);
        // The map sorts by key value, so this list is what preserves the definition order.
        impl_->keys.push_back(key);
    }
}

std::vector<std::uint64_t> patch_repo::get_keys(const std::vector<std::int32_t>& tags) const
{
    if (tags.empty())
        return impl_->keys;
    std::vector<std::uint64_t> keys;
    for (const std::uint64_t key : impl_->keys) {
        const std::shared_ptr<PatchBundle>& bundle = get(key);
        if (!bundle)
            continue;
        const std::vector<std::int32_t> held = bundle->get_tags();
        // There is no break after a match, so a key repeats: tags {0, 1} against the three
        // bundles, which each hold both, give six entries, each key twice in a row.
        for (const std::int32_t tag : tags)
            if (std::find(held.begin(), held.end(), tag) != held.end())
                keys.push_back(key);
    }
    return keys;
}

const std::shared_ptr<PatchBundle>& patch_repo::get(std::uint64_t key) const
{
    // The function returns a reference, so the empty result needs an object that outlives the
    // call.
    static const std::shared_ptr<PatchBundle> none;
    const auto found = impl_->bundles.find(key);
    return found == impl_->bundles.end() ? none : found->second;
}

} // namespace velgrane
