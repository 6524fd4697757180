/*
 * Copies whole frames through a short-lived pass kernel and builds the inner kernels that larger
 * film kernels run on their own queue.
 */
#include "kernels/film_kernel.h"

namespace velgrane {

void copy_frame(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed)
{
    // With the wait flag set, an in-place copy is still launched; two empty textures are equal
    // too, but fail the first test and go on to the pass kernel.
    if (source && source == destination && !wait_until_completed) {
        return;
    }
    PassKernel(command_queue, source, destination, wait_until_completed, {}).process();
}

void pass_through(Kernel& kernel)
{
    copy_frame(kernel.get_command_queue(), kernel.get_source(), kernel.get_destination(), kernel.get_wait_completed());
}

std::shared_ptr<Kernel> make_inner_kernel(Kernel& owner, std::string kernel_name,
    Kernel::SetupCallback callback, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination)
{
    auto kernel = std::make_shared<Kernel>(owner.get_command_queue(), std::move(kernel_name),
        std::move(source), std::move(destination), owner.get_wait_completed(),
        owner.get_library_path());
    kernel->set_setup_callback(std::move(callback));
    return kernel;
}

} // namespace velgrane
