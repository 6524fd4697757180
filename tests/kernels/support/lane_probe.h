#pragma once

// A probe kernel of a source of its own that maps runs of sixteen floats, one per lane, to a
// few results each.

#include <cstddef>
#include <string>
#include <vector>

namespace velgrane::test {

// Runs `kernel` of `library` (arguments: the values, the results, their count) over the values,
// padded with 1 to whole runs of sixteen, and returns its `results` parts: part f holds the
// f-th result of every value.
std::vector<std::vector<float>> run_lane_probe(
    const std::string& library, const std::string& kernel, std::vector<float> values, std::size_t results);

} // namespace velgrane::test
