#pragma once

#include "network/records/hardware.h"

#include <memory>
#include <vector>

namespace velgrane::network {

// The measurement list after a retrieval: the local measurement first, as the very record
// given, then the service's records in the order received. A service record whose id was met
// before among the service's records replaces that entry's name, publish flag and measurements.
// Another machine's record never changes the local measurement, so the result file
// and an upload always carry what this machine measured. A service record with the local id
// and the very same measurements is this run as uploaded: it is not listed a second time, and
// the local record takes its name and publish flag.
std::vector<std::shared_ptr<benchmark::Hardware>> merge_benchmarks(
    const std::shared_ptr<benchmark::Hardware>& local, const std::vector<benchmark::Hardware>& received);

} // namespace velgrane::network
