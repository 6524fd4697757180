/*
 * Copies the catalogue into a map keyed by hashed id in the constructor; lookups then read it
 * without a lock, since nothing here writes to it later.
 */
#include "assets/gate_repo.h"

namespace velgrane {

gate_repo& gate_repo::instance()
{
    static gate_repo repo;
    return repo;
}

std::uint64_t gate_repo::default_key() { return hash_id("film_gates_academy_super_35mm_137"); }

gate_repo::gate_repo() : impl_(std::make_shared<impl::gate_repo_impl>())
{
    for (const OverscanBundleDefinition& definition : gate_definitions()) {
        const std::uint64_t key = hash_id(definition.id);
        // Image sets are copied as pointers, so no image bytes are duplicated.
        impl_->bundles[key] = std::make_shared<const OverscanBundleDefinition>(definition);
        impl_->keys.push_back(key);
    }
}

std::shared_ptr<const OverscanBundleDefinition> gate_repo::get(std::uint64_t key) const
{
    const auto found = impl_->bundles.find(key);
    return found == impl_->bundles.end() ? nullptr : found->second;
}

const std::vector<std::uint64_t>& gate_repo::get_keys() const { return impl_->keys; }

} // namespace velgrane
