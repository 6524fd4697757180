#pragma once

// The device's view of a record the host passes as bytes: a probe kernel compiled after the
// whole kernel library (so every device type is known) reads the record and writes floats.

#include <cstddef>
#include <string>
#include <vector>

namespace velgrane::test {

// Builds the kernel library followed by probe_source, which must define
//   __kernel void kernel_probe_record(__global float* out, <record type> record)
// runs it once with the record's bytes and returns out[0 .. outputs).
std::vector<float> probe_record(
    const std::string& probe_source, const void* record, std::size_t size, std::size_t outputs);

} // namespace velgrane::test
