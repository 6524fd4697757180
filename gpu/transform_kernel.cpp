#include "gpu/transform_kernel.h"

#include "gpu/texture_holder.h"

namespace velgrane {

TransformKernel::TransformKernel(const void* command_queue, const Options& options,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
    std::string library_path)
    : Kernel(command_queue, "kernel_transformation", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      options_(options)
{
}

void TransformKernel::process()
{
    const auto source = get_source();
    const auto destination = get_destination();
    if (!destination) {
        return;
    }
    const auto rendered = TextureHolder::Make(get_command_queue(), destination->get_desc());
    execute([&](CommandEncoder& encoder) {
        encoder.set(source, 0);
        encoder.set(rendered, 1);
        encoder.set(options_.scale_x, 2);
        encoder.set(options_.scale_y, 3);
        encoder.set(options_.x, 4);
        encoder.set(options_.y, 5);
        encoder.set(options_.angle, 6);
        return size_of(rendered);
    });
    PassKernel(get_command_queue(), rendered, destination, get_wait_completed(), get_library_path()).process();
}

} // namespace velgrane
