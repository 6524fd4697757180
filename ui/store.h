#pragma once

#include "engine/benchmark_store.h"

namespace velgrane::benchmark {

// The interface's way to the process-wide store.
inline state& store()
{
    return state::instance();
}

} // namespace velgrane::benchmark
