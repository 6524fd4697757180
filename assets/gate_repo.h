#pragma once

#include "assets/gate_definitions.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace velgrane {

namespace impl {

struct gate_repo_impl {
    std::vector<std::uint64_t> keys; // in catalogue order
    std::map<std::uint64_t, std::shared_ptr<const OverscanBundleDefinition>> bundles;
};

} // namespace impl

// The built-in gate formats, found by hash_id of their id. Built on first use, read-only after.
class gate_repo {
public:
    static gate_repo& instance();

    // hash_id("film_gates_academy_super_35mm_137").
    static std::uint64_t default_key();

    gate_repo();

    // The format of the key (a private copy of its catalogue entry, which stays valid while held),
    // or an empty pointer for an unknown key.
    std::shared_ptr<const OverscanBundleDefinition> get(std::uint64_t key) const;

    // Format keys in catalogue order.
    const std::vector<std::uint64_t>& get_keys() const;

private:
    std::shared_ptr<impl::gate_repo_impl> impl_;
};

} // namespace velgrane
