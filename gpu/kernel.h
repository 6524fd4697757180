#pragma once

#include "gpu/function.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velgrane {

class TextureHolder;

// An image pass: a function that reads a source texture and writes a destination texture.
// process() binds the source at 0 and the destination at the next index (each only when
// set), then setup() binds the kernel's own arguments from the next free index on.
class Kernel : public Function {
public:
    // Binds the kernel's own arguments and returns the launch extent (used when the kernel has
    // neither source nor destination).
    using SetupCallback = std::function<CommandEncoder::Size(CommandEncoder&)>;

    Kernel(const void* command_queue, std::string kernel_name,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~Kernel() override;

    virtual void process(const std::shared_ptr<TextureHolder>& source,
        const std::shared_ptr<TextureHolder>& destination);
    virtual void process();
    // The base calls the setup callback when one is installed and binds nothing otherwise.
    virtual void setup(CommandEncoder& encoder);
    virtual std::shared_ptr<TextureHolder>& get_source();
    virtual std::shared_ptr<TextureHolder>& get_destination();
    virtual void set_source(const std::shared_ptr<TextureHolder>& source);
    virtual void set_destination(const std::shared_ptr<TextureHolder>& destination);
    virtual std::shared_ptr<TextureHolder>& get_mask();
    // Extent of a kernel without textures; the base throws unless a setup callback gave one.
    virtual CommandEncoder::Size get_encoder_size();

    // Stored for subclasses; the base never binds it. An empty pointer clears it.
    void set_mask(const std::shared_ptr<TextureHolder>& mask);
    void set_setup_callback(SetupCallback callback);

private:
    struct Textures {
        std::shared_ptr<TextureHolder> source;
        std::shared_ptr<TextureHolder> destination;
        std::shared_ptr<TextureHolder> mask;
    };
    std::shared_ptr<Textures> textures_;
    SetupCallback setup_callback_;
    // Extent the setup callback returned during the current launch.
    std::optional<CommandEncoder::Size> setup_extent_;
};

// Copies the source into the destination: exactly at equal sizes, bilinearly rescaled
// otherwise.
class PassKernel : public Kernel {
public:
    PassKernel(const void* command_queue, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
};

} // namespace velgrane
