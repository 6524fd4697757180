/*
 * Compares the cache's split counts with the number of gate and perforation images in the state's
 * format; both counts must be reached.
 */
#include "bench/kernels/gate_splits.h"

#include "assets/gate_cache.h"
#include "assets/gate_repo.h"

namespace velgrane::bench {

bool every_gate_split_cached(const State& state)
{
    const auto& options = state.overscan;
    const auto format = gate_repo::instance().get(hash_id(options.id));
    // Without a format there are no images to wait for.
    if (!format) {
        return true;
    }
    const auto& cache = impl::process_gates_cache();
    const auto gates = impl::gates_cache::shape_layer(*format, options).images->size();
    const auto strips = impl::gates_cache::perforation_layer(*format, options).images->size();
    return cache.gate_count() >= gates && cache.perforation_count() >= strips;
}

} // namespace velgrane::bench
