#include "kernels/film_kernel.h"

namespace velgrane {

void pass_through(Kernel& kernel)
{
    PassKernel(kernel.get_command_queue(), kernel.get_source(), kernel.get_destination(),
        kernel.get_wait_completed(), {})
        .process();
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
