#pragma once

// What every film kernel shares. A film kernel is a Kernel (or a PassKernel or ResampleKernel)
// built from (command_queue, state, source, destination, wait_until_completed, library_path);
// it keeps its own copy of the state, replaced by one non-virtual setter (`set_state`, or
// `update` when it also recomputes), binds its own arguments from index 2 in `setup` with
// `encoder.set_from(2, ...)` in the order of the device signature, and catches nothing: a
// GPU error leaves `process` as it was thrown.

#include "gpu/kernel.h"

#include <memory>
#include <string>

namespace velgrane {

class TextureHolder;

// The first index a film kernel binds in `setup`: 0 and 1 are the source and the destination.
inline constexpr int film_kernel_first_argument = 2;

// Copies the source into the destination (rescaled when the sizes differ) with a temporary pass
// kernel on the queue with the wait flag and the embedded library. In place and without a wait
// nothing is launched: that copy would rewrite each texel with itself.
void copy_frame(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed);

// What a kernel with nothing to apply does, so the destination always receives the frame:
// copy_frame on the kernel's queue with its wait flag. Reads the textures through the kernel's
// own accessors, so overridden ones are honoured.
void pass_through(Kernel& kernel);

// An inner kernel of a film kernel: a plain Kernel named after one of the owner's device
// kernels, on the owner's queue with its wait flag and library path, whose `setup` is the
// callback (it binds from index 2 and returns the launch extent for a kernel without
// textures).
std::shared_ptr<Kernel> make_inner_kernel(Kernel& owner, std::string kernel_name,
    Kernel::SetupCallback callback, std::shared_ptr<TextureHolder> source = {},
    std::shared_ptr<TextureHolder> destination = {});

} // namespace velgrane
