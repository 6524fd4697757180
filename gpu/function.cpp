/*
 * Wraps one named device kernel. The constructor gets it from the backend, and both execute
 * overloads count a launch, then pass the backend function a callback that binds the arguments.
 * The get_compute_size overloads come down to a width, height and depth that the backend function
 * turns into a compute size.
 */
#include "gpu/function.h"

#include "gpu/backend.h"
#include "gpu/device_counters.h"

namespace velgrane {

// The backend function is made from the members because the parameters have been moved from by
// then, so both members must be declared before function_.
Function::Function(const void* command_queue, std::string kernel_name, bool wait_until_completed,
    std::string library_path)
    : Command(command_queue, wait_until_completed),
      kernel_name_(std::move(kernel_name)),
      library_path_(std::move(library_path)),
      function_(backend::make_function(backend_command(), kernel_name_, library_path_))
{
}

Function::~Function() = default;

std::uint64_t Function::get_block_max_size() const { return function_->get_block_max_size(); }

CommandEncoder::ComputeSize Function::get_compute_size(
    const std::shared_ptr<TextureHolder>& texture) const
{
    return get_compute_size(size_of(texture));
}

CommandEncoder::ComputeSize Function::get_compute_size(const CommandEncoder::Size& size) const
{
    return get_compute_size(size.width, size.height, size.depth);
}

CommandEncoder::ComputeSize Function::get_compute_size(
    std::uint64_t width, std::uint64_t height, std::uint64_t depth) const
{
    return function_->get_compute_size(width, height, depth);
}

void Function::execute(const ArgumentCallback& callback)
{
    device_counters::count_launch();
    function_->execute(callback);
}

void Function::execute(const CommandEncoder::Size& extent, const CommandEncoder::Size& block,
    const std::function<void(CommandEncoder&)>& bind)
{
    // Counted before the call, so a launch that throws is counted too.
    device_counters::count_launch();
    function_->execute(function_->get_compute_size(extent, block), bind);
}

void release_shared_programs() { backend::release_programs(); }

} // namespace velgrane
