/*
 * Pads the values to whole runs of sixteen, runs the kernel with one work item per run, then cuts
 * the read-back buffer into one vector per result, leaving the padding out.
 */
#include "tests/kernels/support/lane_probe.h"

#include "gpu/kernel.h"
#include "gpu/memory_holder.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velgrane::test {

std::vector<std::vector<float>> run_lane_probe(
    const std::string& library, const std::string& kernel, std::vector<float> values, std::size_t results)
{
    const std::size_t size = values.size();
    // Rounds up to a multiple of sixteen: 17 values become 32 and 16 stay 16, so count / 16 below
    // leaves no remainder.
    values.resize((size + 15) / 16 * 16, 1.0f);
    const auto count = static_cast<std::uint32_t>(values.size());
    const void* queue = gpu_queue();
    auto in = MemoryHolder::Make(queue, values.data(), values.size() * sizeof(float), 1);
    auto out = MemoryHolder::Make(queue, nullptr, results * values.size() * sizeof(float), 1);
    Kernel probe(queue, kernel, {}, {}, true, library);
    probe.set_setup_callback([&](CommandEncoder& encoder) {
        encoder.set(in, 0);
        encoder.set(out, 1);
        encoder.set(count, 2);
        return CommandEncoder::Size{count / 16, 1, 1};
    });
    probe.process();
    std::vector<float> all(results * values.size());
    EXPECT_FALSE(out->get_contents(all.data(), all.size() * sizeof(float)));
    std::vector<std::vector<float>> parts;
    for (std::size_t f = 0; f < results; ++f) {
        // Blocks are spaced by the padded count, not by size: with 17 values, part 1 starts at 32
        // and ends before 49.
        const auto begin = all.begin() + static_cast<std::ptrdiff_t>(f * values.size());
        parts.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(size));
    }
    return parts;
}

} // namespace velgrane::test
