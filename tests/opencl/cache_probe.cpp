// Runs one pass kernel with the program-binary cache in the folder given as argument and
// reports how this process built its programs: "source=<n> binary=<m>". Exit status 0 when the
// kernel copied its image exactly.
#include "gpu/device_cache.h"
#include "gpu/kernel.h"
#include "gpu/program_cache_dir.h"
#include "gpu/texture_holder.h"
#include "src/platforms/opencl/program.h"

#include <cstdio>
#include <exception>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CACHE_FOLDER\n", argv[0]);
        return 64;
    }
    try {
        velgrane::opencl::set_cache_dir(argv[1]);
        const void* queue = velgrane::gpu_device_cache::instance().get_default_command_queue();
        velgrane::TextureDesc desc;
        desc.width = 16;
        desc.height = 8;
        std::vector<float> pixels(16 * 8 * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<float>(i) / static_cast<float>(pixels.size());
        }
        auto source = velgrane::TextureHolder::Make(queue, desc, pixels.data());
        auto destination = velgrane::TextureHolder::Make(queue, desc);
        velgrane::PassKernel(queue, source, destination).process();
        std::vector<float> copied;
        if (destination->get_contents(copied) || copied != pixels) {
            std::fprintf(stderr, "the pass kernel did not copy its image\n");
            return 2;
        }
        const auto counts = velgrane::opencl::program_build_counts();
        std::printf("source=%llu binary=%llu\n", static_cast<unsigned long long>(counts.from_source),
            static_cast<unsigned long long>(counts.from_binary));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
