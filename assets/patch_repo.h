#pragma once

#include "assets/image_set.h"
#include "assets/patch_bundle.h"
#include "state/patch_state.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace velgrane {

// A damage kind and the embedded images its bundle is made from.
struct PatchBundleDefinition {
    states::PatchState state;
    const assets::image_set* images; // not owned; the sets live until exit
    std::int32_t kind;
    std::vector<std::int32_t> tags;
};

// Dust, Hairs and Scratches in that order: the order of the repository's keys and so of a
// default state's damage types. Made on first use.
const std::vector<PatchBundleDefinition>& patch_definitions();

namespace impl {

struct patch_repo_impl {
    std::vector<std::uint64_t> keys; // in definition order
    std::map<std::uint64_t, std::shared_ptr<PatchBundle>> bundles;
};

} // namespace impl

// One bundle per damage kind, found by the kind's key (PatchState::get_key). Building it decodes
// every damage image once; afterwards it is only read, from any thread.
class patch_repo {
public:
    // The process's repository, built on the first call.
    static patch_repo& instance();

    patch_repo();

    // With no tags, every key in definition order. With tags, a key is listed once for each
    // requested tag that its bundle holds, in the order requested.
    std::vector<std::uint64_t> get_keys(const std::vector<std::int32_t>& tags) const;

    // The bundle of the key, or an empty pointer for a key no definition produced.
    const std::shared_ptr<PatchBundle>& get(std::uint64_t key) const;

private:
    std::shared_ptr<impl::patch_repo_impl> impl_;
};

} // namespace velgrane
