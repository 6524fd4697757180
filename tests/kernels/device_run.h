#pragma once

// Runs one device kernel of the library over a float RGBA image on this machine's device and
// reads the result back: the kernel's source at argument 0, its destination at 1, then what
// the bind callback sets from index 2.

#include "gpu/command_encoder.h"
#include "gpu/kernel.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/support/gpu_test.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velgrane::test {

struct Frame {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<float> rgba;
};

inline std::vector<float> run_device_kernel(const std::string& kernel_name, const Frame& in,
    const std::function<void(CommandEncoder&)>& bind)
{
    auto source = make_image(gpu_queue(), in.width, in.height, in.rgba);
    auto destination = make_image(gpu_queue(), in.width, in.height, std::vector<float>(in.rgba.size(), -7.0f));
    Kernel kernel(gpu_queue(), kernel_name, source, destination, true);
    kernel.set_setup_callback([&](CommandEncoder& encoder) {
        bind(encoder);
        return size_of(destination);
    });
    kernel.process();
    return read_image(*destination);
}

} // namespace velgrane::test
