/*
 * Runs an image pass by binding its textures and arguments inside the callback given to execute(),
 * which launches over the extent that callback returns. The textures are stored between launches,
 * so process() can be repeated without passing them again. Subclasses add arguments by overriding
 * setup(), or callers install a setup callback.
 */
#include "gpu/kernel.h"

#include "gpu/texture_holder.h"

#include <stdexcept>

namespace velgrane {

Kernel::Kernel(const void* command_queue, std::string kernel_name,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Function(command_queue, std::move(kernel_name), wait_until_completed, std::move(library_path)),
      textures_(std::make_shared<Textures>(Textures{std::move(source), std::move(destination), {}}))
{
}

Kernel::~Kernel() = default;

void Kernel::process(const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& destination)
{
    // An empty pointer clears its slot, and the arguments after it then move down one index.
    set_source(source);
    set_destination(destination);
    process();
}

void Kernel::process()
{
    execute([this](CommandEncoder& encoder) {
        int index = 0;
        const auto& source = get_source();
        const auto& destination = get_destination();
        if (source) {
            encoder.set(source, index++);
        }
        if (destination) {
            encoder.set(destination, index++);
        }
        // Cleared before setup() so that an extent from an earlier launch cannot be reused when
        // this one supplies none.
        setup_extent_.reset();
        setup(encoder);
        // The destination's size wins over the source's, so a pass that rescales runs once per
        // output texel; the callback's extent counts only without either texture.
        if (destination) {
            return size_of(destination);
        }
        if (source) {
            return size_of(source);
        }
        return get_encoder_size();
    });
}

void Kernel::setup(CommandEncoder& encoder)
{
    if (setup_callback_) {
        setup_extent_ = setup_callback_(encoder);
    }
}

// Returns a reference to the stored pointer, so assigning through it rebinds the source for later
// launches.
std::shared_ptr<TextureHolder>& Kernel::get_source() { return textures_->source; }

std::shared_ptr<TextureHolder>& Kernel::get_destination() { return textures_->destination; }

void Kernel::set_source(const std::shared_ptr<TextureHolder>& source) { textures_->source = source; }

void Kernel::set_destination(const std::shared_ptr<TextureHolder>& destination)
{
    textures_->destination = destination;
}

std::shared_ptr<TextureHolder>& Kernel::get_mask() { return textures_->mask; }

CommandEncoder::Size Kernel::get_encoder_size()
{
    // Filled only by the base setup(); an override that doesn't call it must override this method
    // too if the kernel has no textures.
    if (setup_extent_) {
        return *setup_extent_;
    }
    throw std::runtime_error("get_encoder_size must be defined for kernel: " + get_name());
}

void Kernel::set_mask(const std::shared_ptr<TextureHolder>& mask) { textures_->mask = mask; }

void Kernel::set_setup_callback(SetupCallback callback) { setup_callback_ = std::move(callback); }

PassKernel::PassKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
    std::string library_path)
    : Kernel(command_queue, "kernel_velgrane_pass", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path))
{
}

} // namespace velgrane
