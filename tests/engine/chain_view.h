#pragma once

// A test-only view of the film filter's chains: each item's kernel by the member that holds it,
// and whether the item is enabled.

#include "engine/base_filter.h"
#include "engine/film_filter.h"
#include "engine/post_filter.h"
#include "gpu/kernel.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velgrane::processor {

struct ChainItem {
    std::string kind;
    bool enabled = false;

    friend bool operator==(const ChainItem&, const ChainItem&) = default;
};

struct ChainView {
    static std::vector<ChainItem> items(const Base& base);
    static std::vector<ChainItem> items(const Post& post);
    // Sub-filter items: "base" and "post".
    static std::vector<ChainItem> items(const Film& film);

    static std::shared_ptr<OverscanKernel> overscan(const Base& base) { return base.overscan_; }
    static std::shared_ptr<HalationKernel> halation(const Base& base) { return base.halation_; }
    static std::shared_ptr<FilmGrainKernel> film_grain(const Base& base) { return base.film_grain_; }
    static std::shared_ptr<SourceBoost> source_boost(const Base& base) { return base.source_boost_; }
    static std::shared_ptr<Base> base(const Film& film) { return film.base_; }
    static std::shared_ptr<Post> post(const Film& film) { return film.post_; }
};

} // namespace velgrane::processor
